// One-instruction decoder for 32-bit x86 code, driven by the opcode templates of DisAsmTables.
// It works on a bounded byte buffer: it never reads a byte at or beyond `avail`, so callers copy
// foreign memory through a reader first and hand over only what was readable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace scryer {

// Receives an operand's value and text; may replace or extend the text. `user` is the value set
// beside the callback.
using DisAsmCallback = void (*)(void* user, uint32_t value, std::string& text);

struct DisAsmHook {
    DisAsmCallback call = nullptr;
    void* user = nullptr;
};

struct DisAsmResult {
    std::string text;    // Intel syntax, mnemonic padded to 8 characters, no trailing blanks
    size_t length = 0;   // bytes the instruction takes (within `avail`); 0 only for an empty buffer
    bool defined = true; // false when the bytes were listed as "DB ..."
};

class TDisAsm {
public:
    DisAsmHook JumpTarget;       // relative jump targets (value: absolute target)
    DisAsmHook CallTarget;       // relative call targets (value: absolute target)
    DisAsmHook AddressName;      // absolute addresses in memory operands and direct offsets
    DisAsmHook DirectOffset;     // whole direct-offset operand "[$offset]" (value: the offset)
    DisAsmHook ImmediateComment; // unsigned immediates (value: the immediate)

    // Decodes the instruction at `bytes` (at most `avail` bytes, at most 15 used), which stands
    // at address `va`.
    DisAsmResult Disassemble(const uint8_t* bytes, size_t avail, uint32_t va) const;
    // The same into `result`, whose text's room is used again: a caller decoding many
    // instructions keeps one result.
    void Disassemble(const uint8_t* bytes, size_t avail, uint32_t va, DisAsmResult& result) const;
};

} // namespace scryer
