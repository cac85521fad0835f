// Lengths of x86 (32-bit) instructions and of whole functions, over a bounded byte buffer: used to
// move a procedure's first instructions aside when hooking it, and to size exported functions for
// address lookup.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scryer {

struct InstructionSize {
    size_t Length = 0;    // bytes the instruction takes (1 for an undecodable byte)
    bool Decoded = false; // false when the bytes are no instruction
};

// The instruction at bytes; never reads at or beyond avail. An instruction cut off by avail
// reports the bytes available, so callers that move code keep a margin after it.
InstructionSize InstructionLength(const uint8_t* bytes, size_t avail);

// The length of the code that starts at bytes, up to and including its first return (C2, C3, CA,
// CB, after any prefixes), walking whole instructions. 0 when bound is 0; 1 when no return lies
// within bound bytes.
size_t FunctionLength(const uint8_t* bytes, size_t bound);

} // namespace scryer
