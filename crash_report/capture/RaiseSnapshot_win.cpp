#include "crash_report/capture/RaiseSnapshot_win.h"

#include "crash_report/capture/RawStackSnapshot.h"

namespace scryer {

// The exception address is the raising instruction itself (a fault's, or the call of the throw):
// nothing is subtracted. The stack is copied from the raiser's stack pointer in the context.
void TakeRaiseSnapshot(const EXCEPTION_RECORD& record, const CONTEXT& context)
{
    SnapshotRawStack(uint32_t(uintptr_t(record.ExceptionAddress)), false, context.Esp);
}

} // namespace scryer
