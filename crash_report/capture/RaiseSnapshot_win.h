// The raw-stack snapshot of the raising thread, taken where an exception is first seen (the throw
// wrap, the first-chance handler) while the raiser's frames are still on the stack.
#pragma once

#include <windows.h>

namespace scryer {

// Runs inside fault and throw handlers: it must not fault out, take a lock or allocate.
void TakeRaiseSnapshot(const EXCEPTION_RECORD& record, const CONTEXT& context);

} // namespace scryer
