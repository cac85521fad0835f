/*
 * Gives the dialogs' default font character set straight from SystemAnsiCharset.
 */
#include "crash_report/base/DefaultCharset.h"

#include "crash_report/base/SystemCharset.h"

namespace scryer {

uint8_t DefaultCharset() { return SystemAnsiCharset(); }

} // namespace scryer
