// A thread's scheduling priority read through its handle.
#pragma once

#include <cstdint>
#include <optional>

namespace scryer {

// None when the handle does not name a thread whose priority can be read.
std::optional<int32_t> ReadThreadPriority(uint32_t handle);

} // namespace scryer
