// The stand-in application server: routes "LIBRARY.GROUP.METHOD" to the library's service module
// with fresh contexts, one transaction per call (committed on 0, rolled back on 100).
#pragma once

#include "outside/appserver/orvAppConfig.h"
#include "outside/appserver/orvAppContexts.h"
#include "outside/appserver/orvOdbcPool.h"
#include "outside/appserver/orvPackServer.h"
#include "outside/appserver/orvServiceModule.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orv {

class AppServer {
public:
    // Module files are taken relative to baseFolder unless absolute.
    AppServer(AppConfig config, std::string baseFolder);
    ~AppServer();

    struct CallResult {
        int32_t code = 0;
        std::string text;
    };
    // Thread-safe: every call has its own contexts and connections.
    CallResult Call(const std::string& command, const InputValues& values);

private:
    AppConfig config_;
    std::string baseFolder_;
    std::mutex lock_;
    std::map<std::string, std::unique_ptr<ServiceModule>> modules_;
    OdbcPool connections_;

    ServiceModule& Module(const std::string& library);
};

// Requests for the configured libraries, routed to their modules: the first row's values as the
// method's inputs; result 0 replies kind 3, any other kind 2 with the module's text.
class AppServerHandler : public IPackHandler {
public:
    explicit AppServerHandler(AppServer& server) : server_(server) {}
    PackReply Handle(PackRequest& request) override;

private:
    AppServer& server_;
};

// The folder of the running program, with its trailing separator (the client units have their
// own ProgramFolder, without one).
std::string ServerProgramFolder();

} // namespace orv
