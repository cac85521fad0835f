// Whether a word found on a stack is a return address: the bytes just before it must form a call
// instruction. Which encodings count is a table; the compact one accepts what hand-written and
// older compilers' code calls with, the default one adds the forms GCC emits for our own modules
// (virtual calls after a `mov ecx,this`, calls through indexed tables).
#pragma once

#include "crash_report/capture/AddressSpace.h"

#include <cstdint>

namespace scryer {

enum class CallFormTable {
    Compact, // the nine classic forms, each with its extra condition
    WithGcc, // plus FF 50-57 d8 without the load test and the SIB forms FF 14/54/94 with any SIB byte
    Relaxed, // WithGcc, and FF 90-97 d32 with any displacement (leak reports: the words are call sites)
};

struct CallSite {
    uint32_t call = 0;   // address of the call instruction
    uint32_t target = 0; // for a direct call (E8): its target; else 0
};

// Tests the word `w` (a value read from the stack) against the table. The 7 bytes before it must
// be readable. True with `site` filled when a form matches and its extra condition holds.
bool MatchCallForm(IAddressSpace& memory, uint32_t w, CallFormTable table, CallSite& site);

// The target of a direct call, past one `jmp [pointer]` thunk (FF 25 through a readable pointer).
uint32_t FollowCallThunk(IAddressSpace& memory, uint32_t target);

} // namespace scryer
