// The marker that opens a module's options block.
#pragma once

#include <cstdint>

namespace scryer {

constexpr uint32_t kOptionsMagic = 0x100FAB10;
constexpr uint32_t kOptionsMagicOld = 0x000FAB10;

inline bool IsOptionsMagic(uint32_t value) { return value == kOptionsMagic || value == kOptionsMagicOld; }

} // namespace scryer
