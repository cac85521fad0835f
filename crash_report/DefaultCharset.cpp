/*
 * The default charset is the system's ANSI charset.
 */
#include "crash_report/DefaultCharset.h"

#include "crash_report/SystemCharset.h"

namespace scryer {

uint8_t DefaultCharset() { return SystemAnsiCharset(); }

} // namespace scryer
