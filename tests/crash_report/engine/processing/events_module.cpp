// A library that carries its own copy of the crash-report library and an options block: its
// subscribers write into the program's log, one of them vetoes sending by e-mail, one adds a file
// and one answers the password with more than fits.
#include "crash_report/events/ScryerEvents.h"

#include <windows.h>

#include <string>

namespace {

void (*g_log)(const char*) = nullptr;

void Log(const std::string& text)
{
    if (g_log)
        g_log(("dll:" + text).c_str());
}

scryer::TScryerLogHandler g_a, g_b;

void GlobalFlag(const scryer::TScryerExceptionRecord&, bool&) { Log("global"); }
void GlobalAction(const scryer::TScryerExceptionRecord&, int32_t action, bool& execute)
{
    Log("global " + std::to_string(action) + " " + std::to_string(execute));
}

void Subscribe(scryer::TScryerLogHandler& handler, const std::string& name)
{
    handler.ExceptionNotify = [name](const scryer::TScryerExceptionRecord& record, bool& flag) {
        Log(name + (record.message ? std::string(" ") + record.message : std::string()));
        if (name == "A")
            flag = false;
    };
    handler.ExceptionAction = [name](const scryer::TScryerExceptionRecord&, int32_t action, bool& execute) {
        Log(name + " " + std::to_string(action) + " " + std::to_string(execute));
        if (name == "B" && action == 4)
            execute = false; // no e-mail
    };
    handler.AttachedFilesRequest = [name](const scryer::TScryerExceptionRecord&, std::vector<std::string>& files) {
        if (name == "A")
            files.push_back("dll-file");
    };
    handler.PasswordRequest = [name](const scryer::TScryerExceptionRecord&, std::string& password) {
        if (name == "A")
            password = std::string(300, 'x');
    };
}

} // namespace

extern "C" {

int EventsModuleStart(void (*log)(const char*))
{
    g_log = log;
    scryer::StartScryerEvents();
    Subscribe(g_a, "A");
    Subscribe(g_b, "B");
    scryer::RegisterScryerLogHandler(&g_a);
    scryer::RegisterScryerLogHandler(&g_b);
    scryer::ScryerGlobalHandlers().ExceptionNotify = GlobalFlag;
    scryer::ScryerGlobalHandlers().ExceptionAction = GlobalAction;
    return 1;
}

// An address of this library's code.
uint32_t EventsModuleAddress() { return uint32_t(uintptr_t(&EventsModuleStart)); }

// An exception at `address` as this library's processing raises it; the notify flag afterwards.
int EventsModuleRaiseNotify(uint32_t address)
{
    scryer::TScryerExceptionRecord record;
    record.address = address;
    record.message = "raised in the library";
    scryer::SetCurrentExceptionRecord(record);
    bool flag = true;
    scryer::RaiseExceptionNotify(flag);
    scryer::ClearCurrentExceptionRecord();
    return flag ? 1 : 0;
}

} // extern "C"
