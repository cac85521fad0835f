// Native builds have no ANSI code page: the texts are Windows-1252, whose character set is 0.
#include "crash_report/base/SystemCharset.h"

namespace scryer {

uint8_t SystemAnsiCharset() { return 0; }
unsigned TextCodePage() { return 1252; }

} // namespace scryer
