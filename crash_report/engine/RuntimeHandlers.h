// The C++ run time's own exception routines and the library's wraps around them, found once at
// the start: address lookup tells their frames from the program's.
#pragma once

namespace scryer {

struct RuntimeHandlerAddresses {
    void* Throw = nullptr; // __cxa_throw
    void* Rethrow = nullptr;
    void* BeginCatch = nullptr;
    void* EndCatch = nullptr;
    void* RaiseException = nullptr; // _Unwind_RaiseException
    void* Terminate = nullptr;      // std::terminate
    void* ThrowWrap = nullptr;      // the library's wraps
    void* EndCatchWrap = nullptr;
};

const RuntimeHandlerAddresses& RuntimeHandlers();
RuntimeHandlerAddresses& RuntimeHandlersFound();

// Records them (in the modules linked with the wraps).
void FindRuntimeHandlers();

} // namespace scryer
