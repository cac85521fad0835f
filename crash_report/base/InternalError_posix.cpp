// Natively no program file stands beside a bug file and no developer is asked: the one line alone.
#include "crash_report/base/InternalError.h"

namespace scryer {

void platform::ReportToDeveloper(const std::string&, const InternalFailure&) {}

} // namespace scryer
