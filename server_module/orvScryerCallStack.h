// The call-stack log's stacks come from the crash-report library: the raising thread's snapshot,
// named and laid out as the library's call-stack table. Where the library is inactive (Ralvento as
// shipped) there is no snapshot and so no line.
#pragma once

#include "server_module/orvCallStack.h"

namespace orv {

class ScryerCallStackProvider : public CallStackProvider {
public:
    std::vector<std::string> CurrentExceptionStack() override;
};

} // namespace orv
