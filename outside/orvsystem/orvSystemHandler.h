// The stand-in server's ORVSYSTEM library: FILES.FILEINFO and FILES.READFILE over a served
// folder; every other command goes on to the next handler.
#pragma once

#include "outside/appserver/orvPackServer.h"
#include "outside/orvsystem/orvSystemFiles.h"

namespace orv {

class SystemFilesHandler : public IPackHandler {
public:
    SystemFilesHandler(std::string folder, IPackHandler& next) : folder_(std::move(folder)), next_(next) {}
    PackReply Handle(PackRequest& request) override;

private:
    ServedFolder folder_;
    IPackHandler& next_;
};

} // namespace orv
