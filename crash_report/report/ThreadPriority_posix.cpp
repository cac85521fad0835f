// Natively there are no thread handles to read: priorities stay as the threads list knows them.
#include "crash_report/report/ThreadPriority.h"

namespace scryer {

std::optional<int32_t> ReadThreadPriority(uint32_t) { return std::nullopt; }

} // namespace scryer
