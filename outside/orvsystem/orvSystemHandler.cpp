/*
 * Answers FILES.FILEINFO and FILES.READFILE from the served folder, matching the command name
 * case-insensitively; other commands and requests without parameter rows pass unchanged to the
 * next handler.
 */
#include "outside/orvsystem/orvSystemHandler.h"

#include "holm/server/common/runtime/orvSysUtils.h"

namespace orv {

PackReply SystemFilesHandler::Handle(PackRequest& request)
{
    const std::string command = AnsiUpperCase(request.header.CommandName());
    const bool info = command == "ORVSYSTEM.FILES.FILEINFO";
    if ((!info && command != "ORVSYSTEM.FILES.READFILE") || !request.params || request.params->RecordCount() == 0)
        return next_.Handle(request);
    PackReply reply;
    reply.kind = 1;
    reply.rows = info ? folder_.FileInfo(*request.params) : folder_.ReadFile(*request.params);
    return reply;
}

} // namespace orv
