/*
 * Load wraps Image() in a TD32ImageLocator; success means it yields a scanner.
 */
#include "crash_report/modules/debuginfo/TSLDebugInfoTD32.h"

namespace scryer {

bool TSLDebugInfoTD32::Load()
{
    locator_ = std::make_unique<TD32ImageLocator>(Image());
    return IsLoaded();
}

} // namespace scryer
