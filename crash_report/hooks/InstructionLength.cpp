/*
 * Measures x86 instructions with one shared decoder, and measures whole functions on top of it.
 * FunctionLength steps through the buffer one instruction at a time and stops after the first
 * instruction whose opcode, past any prefixes, is a return.
 */
#include "crash_report/hooks/InstructionLength.h"

#include "crash_report/disasm/TDisAsm.h"

namespace scryer {

InstructionSize InstructionLength(const uint8_t* bytes, size_t avail)
{
    if (avail == 0)
        return {};
    // Built once on first use and shared by every call. Only the defined flag and the length of
    // the result are used, so the address of 0 passed to Disassemble does not matter.
    static const TDisAsm decoder;
    const DisAsmResult result = decoder.Disassemble(bytes, avail, 0);
    if (!result.defined || result.length == 0)
        return {1, false};
    return {result.length, true};
}

namespace {

bool IsPrefix(uint8_t b)
{
    switch (b) {
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
    case 0xF0:
    case 0xF2:
    case 0xF3: return true;
    default: return false;
    }
}

// Only the returns end a function: C4..C9 (LES, LDS, MOV r/m imm, ENTER, LEAVE) appear inside
// functions all the time.
bool IsReturn(uint8_t b) { return b == 0xC2 || b == 0xC3 || b == 0xCA || b == 0xCB; }

} // namespace

size_t FunctionLength(const uint8_t* bytes, size_t bound)
{
    if (bound == 0)
        return 0;
    size_t p = 0;
    while (p < bound) {
        const InstructionSize size = InstructionLength(bytes + p, bound - p);
        if (size.Decoded) {
            size_t q = p;
            while (q < bound && IsPrefix(bytes[q]))
                ++q;
            if (q < bound && IsReturn(bytes[q]))
                return p + size.Length;
        }
        // An undecodable byte reports Length 1, so the walk always moves forward and picks up
        // again at the next byte.
        p += size.Length;
    }
    return 1;
}

} // namespace scryer
