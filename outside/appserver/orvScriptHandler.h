// Replies from a script, for the client's protocol tests. One line per request, in order (the
// last line serves every request after it); actions are separated by ";":
//   delay MS     the method runs this long (keep-alives go out meanwhile)
//   orvf N       N keep-alive requests before the reply, each answered before the next
//   orft | orvc  that signature before the reply
// and the reply, the last action:
//   done         kind 3 (nothing follows)
//   echo         kind 1 with the request's own rows
//   error TEXT   kind 2 with the text
//   close        the connection is dropped instead
//   malformed    "ORV1" and a 1003 where a header belongs
//   raw HEX      these bytes instead of a reply
// Lines starting with "#" and empty lines are skipped.
#pragma once

#include "outside/appserver/orvPackServer.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class ScriptHandler : public IPackHandler {
public:
    // Raises on a line it cannot read, naming the line.
    explicit ScriptHandler(std::string_view script);
    PackReply Handle(PackRequest& request) override;

private:
    struct Action {
        std::string verb;
        std::string argument;
    };
    std::vector<std::vector<Action>> lines_;
    std::mutex lock_;
    size_t next_ = 0;
};

} // namespace orv
