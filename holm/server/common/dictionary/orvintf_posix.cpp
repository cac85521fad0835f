#include "holm/server/common/dictionary/orvintf.h"

namespace orv {

// No debugger channel natively.
void platform::DebugOutput(const std::string&) {}

} // namespace orv
