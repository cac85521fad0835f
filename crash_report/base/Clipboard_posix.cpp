#include "crash_report/base/Clipboard.h"

namespace scryer {

// No clipboard the library could reach.
bool CopyTextToClipboard(const std::string&) { return false; }

} // namespace scryer
