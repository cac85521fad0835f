// The stand-in application server (orvappserver.exe beside the test program) as a child process
// under Wine, serving until its ready file goes. Once it listens, the client finds it through
// FORCEADDRESS on its loopback locator port, whatever server name a command carries.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"
#include "middleware_client/orvClientCfg.h"
#include "middleware_client/orvlocatorclient.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace rttest {

class StandInProcess {
public:
    // config: what goes before "serve" (e.g. "--config FILE", or ""); options: what follows it
    // besides the ready file and the log (e.g. "--files \"dir\"").
    StandInProcess(const std::string& name, const std::string& config, const std::string& options)
        : folder_(orv::ProgramFolder() + "\\"), ready_(folder_ + name + "-ready.txt"), log_(folder_ + name + ".log")
    {
        std::remove(ready_.c_str());
        std::remove(log_.c_str());
        std::string command = "\"" + folder_ + "orvappserver.exe\" " + config + " serve --ready \"" + ready_ +
                              "\" --log \"" + log_ + "\" " + options;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &startup,
                            &process_))
            return;
        std::string ports;
        for (int i = 0; i < 200 && ports.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ports = ReadText(ready_);
        }
        if (std::sscanf(ports.c_str(), "%d %d", &servicePort_, &locatorPort_) != 2)
            return;
        orv::ClientSettings settings;
        settings.forceAddress = "127.0.0.1:" + std::to_string(locatorPort_);
        orv::TorvClientCfg::Set(settings);
        orv::SetLocalNames({"LOCALHOST", "127.0.0.1"});
        orv::ClearLocatorCache();
        started_ = true;
    }
    ~StandInProcess()
    {
        std::remove(ready_.c_str());
        if (process_.hProcess) {
            if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
                TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
    }
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    bool Started() const { return started_; }
    int ServicePort() const { return servicePort_; }
    unsigned long ProcessId() const { return process_.dwProcessId; }
    std::string Log() const { return ReadText(log_); }

    static std::string ReadText(const std::string& file)
    {
        try {
            return orv::ReadFileBytes(file);
        } catch (const orv::Exception&) {
            return "";
        }
    }

private:
    std::string folder_, ready_, log_;
    PROCESS_INFORMATION process_{};
    int servicePort_ = 0, locatorPort_ = 0;
    bool started_ = false;
};

} // namespace rttest
