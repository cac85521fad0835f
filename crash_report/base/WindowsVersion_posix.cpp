// No Windows here: an empty version ("Microsoft Windows ").
#include "crash_report/base/WindowsVersion.h"

namespace scryer {

OsVersion CurrentOsVersion() { return {}; }

} // namespace scryer
