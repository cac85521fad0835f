#include "crash_report/DefaultCharset.h"

namespace scryer {

uint8_t DefaultCharset()
{
    return 0; // ANSI_CHARSET
}

} // namespace scryer
