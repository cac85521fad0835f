// The calling thread's information block (Windows units only). Read straight from fs:[0x18]:
// the headers' inline reader trips the compiler's array-bounds check.
#pragma once

#include <windows.h>

namespace scryer {

inline NT_TIB* CurrentTib()
{
    NT_TIB* tib;
    asm volatile("movl %%fs:0x18, %0" : "=r"(tib));
    return tib;
}

} // namespace scryer
