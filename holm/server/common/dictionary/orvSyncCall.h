// A call handed to the main thread, shared by the platform halves of orvSync.
#pragma once

#include <exception>
#include <functional>

namespace orv::sync {

struct Call {
    const std::function<void()>* fn;
    std::exception_ptr error;
    bool done = false;
};

inline void Run(Call& call)
{
    try {
        (*call.fn)();
    } catch (...) {
        call.error = std::current_exception();
    }
}

} // namespace orv::sync
