/*
 * Takes no snapshot: the exception record and context are ignored.
 */
#include "crash_report/RaiseSnapshot_win.h"

namespace scryer {

void TakeRaiseSnapshot(const EXCEPTION_RECORD&, const CONTEXT&) {}

} // namespace scryer
