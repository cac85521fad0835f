// Instruction decoding: byte sequences with their expected texts and lengths, worked out by hand
// from the instruction encodings.
#include "crash_report/disasm/TDisAsm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace scryer;

namespace {

// One decoding expectation: the instruction bytes, the exact text the decoder must produce and how
// many bytes it must report as consumed. The bytes vector is the whole input, so a case whose
// bytes stop short tests the truncation rules rather than describing a longer instruction.
struct Case {
    std::vector<uint8_t> bytes;
    const char* text;
    size_t length;
};

// Decodes from a heap buffer of exactly the given size, so any read past it is a sanitizer error.
DisAsmResult Decode(const TDisAsm& d, const std::vector<uint8_t>& bytes, uint32_t va = 0x401000)
{
    std::vector<uint8_t> exact(bytes);
    // The virtual address defaults to 0x401000, and the callback cases depend on it: there a
    // relative target is this address plus the instruction length plus the displacement.
    return d.Disassemble(exact.data(), exact.size(), va);
}

// Formats the bytes as upper-case hex pairs, each followed by a space; e.g. {0x8B, 0x45} gives "8B
// 45 ". It serves as the failure message, so a broken case can be found by its encoding.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    // Four chars hold the two hex digits, the space and the terminator exactly.
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    return s;
}

// Runs every case through one decoder instance, so state left behind by one decode would show up
// as a failure in a later case. Text and length are checked separately, so a right text with a
// wrong length still fails.
void CheckAll(const std::vector<Case>& cases)
{
    TDisAsm d;
    for (const Case& c : cases) {
        const DisAsmResult r = Decode(d, c.bytes);
        EXPECT_EQ(r.text, c.text) << Hex(c.bytes);
        EXPECT_EQ(r.length, c.length) << Hex(c.bytes);
    }
}

TEST(TDisAsm, OneByteMapArithmeticAndMoves)
{
    CheckAll({
        {{0x00, 0xC8}, "add     al, cl", 2},
        {{0x01, 0xD8}, "add     eax, ebx", 2},
        {{0x03, 0x45, 0x08}, "add     eax, [ebp+$08]", 3},
        {{0x04, 0x7F}, "add     al, $7F", 2},
        {{0x05, 0x10, 0x00, 0x00, 0x00}, "add     eax, +$00000010", 5},
        {{0x2D, 0xFF, 0xFF, 0xFF, 0xFF}, "sub     eax, -$00000001", 5},
        {{0x25, 0xFF, 0x00, 0x00, 0x00}, "and     eax, $000000FF", 5},
        {{0x31, 0xC0}, "xor     eax, eax", 2},
        {{0x3A, 0x0E}, "cmp     cl, [esi]", 2},
        {{0x06}, "push    es", 1},
        {{0x1F}, "pop     ds", 1},
        {{0x27}, "daa", 1},
        {{0x40}, "inc     eax", 1},
        {{0x4F}, "dec     edi", 1},
        {{0x55}, "push    ebp", 1},
        {{0x5C}, "pop     esp", 1},
        {{0x89, 0xE5}, "mov     ebp, esp", 2},
        {{0x8A, 0x45, 0xFF}, "mov     al, [ebp-$01]", 3},
        {{0x8C, 0xD8}, "mov     ax, ds", 2},
        {{0x8E, 0xFF}, "mov     ???, di", 2},
        {{0x8D, 0x04, 0x40}, "lea     eax, [eax+eax*2]", 3},
        {{0x8D, 0xC0}, "lea     eax, ???", 2},
        {{0x84, 0xC0}, "test    al, al", 2},
        {{0x87, 0x0B}, "xchg    [ebx], ecx", 2},
        {{0x90}, "nop", 1},
        {{0x93}, "xchg    eax, ebx", 1},
        {{0x98}, "cwde", 1},
        {{0x99}, "cdq", 1},
        {{0x60}, "pushad", 1},
        {{0x9C}, "pushfd", 1},
        {{0xCF}, "iretd", 1},
        {{0xA8, 0x01}, "test    al, $01", 2},
        {{0xB1, 0x20}, "mov     cl, $20", 2},
        {{0xBE, 0x78, 0x56, 0x34, 0x12}, "mov     esi, $12345678", 5},
        {{0x69, 0xC0, 0xE8, 0x03, 0x00, 0x00}, "imul    eax, eax, $000003E8", 6},
        {{0x6B, 0xC0, 0xF0}, "imul    eax, eax, -$10", 3},
        {{0x68, 0x00, 0x20, 0x40, 0x00}, "push    $00402000", 5},
        {{0x6A, 0xFF}, "push    -$01", 2},
        {{0xC2, 0x08, 0x00}, "ret     $0008", 3},
        {{0xC3}, "ret", 1},
        {{0xC8, 0x10, 0x00, 0x01}, "enter   $0010, $01", 4},
        {{0xC9}, "leave", 1},
        {{0xCC}, "int3", 1},
        {{0xCD, 0x2E}, "int     $2E", 2},
        {{0xD4, 0x0A}, "aam     $0A", 2},
        {{0xD7}, "xlatb", 1},
        {{0xE4, 0x60}, "in      al, $60", 2},
        {{0xE7, 0x80}, "out     $80, eax", 2},
        {{0xEC}, "in      al, dx", 1},
        {{0xEF}, "out     dx, eax", 1},
        {{0xA5}, "movsd", 1},
        {{0xAA}, "stosb", 1},
        {{0x6D}, "insd", 1},
        {{0x9A, 0x78, 0x56, 0x34, 0x12, 0x00, 0x10}, "call    $1000:$12345678", 7},
        {{0xC4, 0x06}, "les     eax, [esi]", 2},
    });
}

TEST(TDisAsm, ModRMAndSibForms)
{
    // Mod 01 adds a signed byte shown as ±$XX, and mod 10 a signed dword shown with eight digits.
    // Base 5 with mod 00 means no base and a bare dword: in 8B 04 8D ..., SIB 8D is scale 4, index
    // ecx, base 5, which gives "[ecx*4+$00402000]".
    CheckAll({
        {{0x8B, 0x00}, "mov     eax, [eax]", 2},
        {{0x8B, 0x04, 0x24}, "mov     eax, [esp]", 3},
        {{0x8B, 0x44, 0x24, 0x04}, "mov     eax, [esp+$04]", 4},
        {{0x8B, 0x4D, 0xFC}, "mov     ecx, [ebp-$04]", 3},
        {{0x8B, 0x05, 0x00, 0x20, 0x40, 0x00}, "mov     eax, [$00402000]", 6},
        {{0x8B, 0x04, 0x8D, 0x00, 0x20, 0x40, 0x00}, "mov     eax, [ecx*4+$00402000]", 7},
        {{0x8B, 0x84, 0xB3, 0xF0, 0xFF, 0xFF, 0xFF}, "mov     eax, [ebx+esi*4-$00000010]", 7},
        {{0x8B, 0x80, 0x00, 0x01, 0x00, 0x00}, "mov     eax, [eax+$00000100]", 6},
        {{0x8B, 0x0C, 0xC5, 0x00, 0x00, 0x00, 0x00}, "mov     ecx, [eax*8+$00000000]", 7},
        {{0x8B, 0x44, 0x20, 0x08}, "mov     eax, [eax+$08]", 4}, // index 4: none
        {{0x8B, 0x45, 0x80}, "mov     eax, [ebp-$80]", 3},
        {{0x8B, 0x6C, 0x24, 0x7F}, "mov     ebp, [esp+$7F]", 4},
    });
}

TEST(TDisAsm, GroupsCarrySizeKeywordsOnMemory)
{
    // Group opcodes take the operation from the ModRM reg field. They print a size keyword only
    // for a memory operand, since a register already implies the size: 80 38 00 reads "byte ptr
    // [eax]", but 80 F9 41 reads plain "cl". Undefined group slots such as FF with reg 7 are
    // covered by the data test below.
    CheckAll({
        {{0x80, 0x38, 0x00}, "cmp     byte ptr [eax], $00", 3},
        {{0x80, 0xF9, 0x41}, "cmp     cl, $41", 3},
        {{0x83, 0xC4, 0x10}, "add     esp, +$10", 3},
        {{0x83, 0x7D, 0x08, 0xFF}, "cmp     dword ptr [ebp+$08], -$01", 4},
        {{0x81, 0xEC, 0x00, 0x01, 0x00, 0x00}, "sub     esp, $00000100", 6},
        {{0xC7, 0x45, 0xF8, 0x00, 0x00, 0x00, 0x00}, "mov     dword ptr [ebp-$08], $00000000", 7},
        {{0xC6, 0x00, 0x41}, "mov     byte ptr [eax], $41", 3},
        {{0xF7, 0xD8}, "neg     eax", 2},
        {{0xF7, 0x45, 0x08, 0x01, 0x00, 0x00, 0x00}, "test    dword ptr [ebp+$08], $00000001", 7},
        {{0xF6, 0xC1, 0x01}, "test    cl, $01", 3},
        {{0xF7, 0x3E}, "idiv    dword ptr [esi]", 2},
        {{0xFF, 0x15, 0x00, 0x30, 0x40, 0x00}, "call    dword ptr [$00403000]", 6},
        {{0xFF, 0xE0}, "jmp     eax", 2},
        {{0xFF, 0x30}, "push    dword ptr [eax]", 2},
        {{0xFF, 0x2D, 0x00, 0x30, 0x40, 0x00}, "jmp     far [$00403000]", 6},
        {{0xFE, 0xC0}, "inc     al", 2},
        {{0xFE, 0x08}, "dec     byte ptr [eax]", 2},
        {{0xD1, 0xE0}, "shl     eax, 1", 2},
        {{0xD0, 0x20}, "shl     byte ptr [eax], 1", 2},
        {{0xC1, 0xF8, 0x1F}, "sar     eax, $1F", 3},
        {{0xD3, 0xE2}, "shl     edx, cl", 2},
        {{0x8F, 0xC0}, "pop     eax", 2},
        {{0x8F, 0x06}, "pop     dword ptr [esi]", 2},
    });
}

TEST(TDisAsm, PrefixesAndOperandAndAddressSize)
{
    // 66 switches registers and immediates to 16 bits and renames string and stack forms (cbw,
    // movsw, pushaw). 67 switches to 16-bit addressing with bx/bp/si/di combinations and word
    // displacements. Segment overrides print before the bracket, and rep, repne and lock print
    // before the mnemonic. Every prefix byte counts in the length.
    CheckAll({
        {{0x66, 0x89, 0xC8}, "mov     ax, cx", 3},
        {{0x66, 0xB8, 0x34, 0x12}, "mov     ax, $1234", 4},
        {{0x66, 0x05, 0x01, 0x00}, "add     ax, +$0001", 4},
        {{0x66, 0xC7, 0x00, 0x01, 0x00}, "mov     word ptr [eax], $0001", 5},
        {{0x66, 0x98}, "cbw", 2},
        {{0x66, 0xA5}, "movsw", 2},
        {{0x66, 0x60}, "pushaw", 2},
        {{0x66, 0x40}, "inc     ax", 2},
        {{0x67, 0x8B, 0x07}, "mov     eax, [bx]", 3},
        {{0x67, 0x8B, 0x00}, "mov     eax, [bx+si]", 3},
        {{0x67, 0x8B, 0x46, 0xFE}, "mov     eax, [bp-$02]", 4},
        {{0x67, 0x8B, 0x06, 0x34, 0x12}, "mov     eax, [$1234]", 5},
        {{0x67, 0x8B, 0x81, 0x00, 0x10}, "mov     eax, [bx+di+$1000]", 5},
        {{0x67, 0xA1, 0x34, 0x12}, "mov     eax, [$1234]", 4},
        {{0x64, 0xA1, 0x00, 0x00, 0x00, 0x00}, "mov     eax, fs:[$00000000]", 6},
        {{0x64, 0x8B, 0x0D, 0x00, 0x00, 0x00, 0x00}, "mov     ecx, fs:[$00000000]", 7},
        {{0x2E, 0x8B, 0x00}, "mov     eax, cs:[eax]", 3},
        {{0x26, 0x80, 0x3F, 0x00}, "cmp     byte ptr es:[edi], $00", 4},
        {{0x3E, 0x90}, "nop", 2}, // no memory operand: the override shows nowhere
        {{0xF3, 0xA5}, "rep movsd", 2},
        {{0xF3, 0xA4}, "rep movsb", 2},
        {{0xF2, 0xAE}, "repne scasb", 2},
        {{0xF3, 0x66, 0xAB}, "rep stosw", 3},
        {{0xF0, 0x0F, 0xB1, 0x0A}, "lock cmpxchg [edx], ecx", 4},
        {{0xF0, 0xFF, 0x00}, "lock inc dword ptr [eax]", 3},
        {{0xF0, 0x83, 0x00, 0x01}, "lock add dword ptr [eax], +$01", 4},
    });
}

TEST(TDisAsm, RelativeTargetsWithoutNamesAreDisplacements)
{
    // With no callbacks set, a branch operand shows the raw signed displacement, not the target;
    // e.g. EB FE is -2, a jump to itself. 67 E3 renames jecxz to jcxz, and 66 E9 takes a 16-bit
    // displacement.
    CheckAll({
        {{0x70, 0x05}, "jo      +$05", 2},
        {{0x74, 0xFE}, "je      -$02", 2},
        {{0x7F, 0x80}, "jg      -$80", 2},
        {{0xEB, 0xFE}, "jmp     -$02", 2},
        {{0xE8, 0x00, 0x00, 0x00, 0x00}, "call    +$00000000", 5},
        {{0xE9, 0xFB, 0xFF, 0xFF, 0xFF}, "jmp     -$00000005", 5},
        {{0x0F, 0x84, 0x10, 0x00, 0x00, 0x00}, "je      +$00000010", 6},
        {{0x0F, 0x8C, 0xF0, 0xFF, 0xFF, 0xFF}, "jl      -$00000010", 6},
        {{0x66, 0xE9, 0x34, 0x12}, "jmp     +$1234", 4},
        {{0xE3, 0x05}, "jecxz   +$05", 2},
        {{0x67, 0xE3, 0x05}, "jcxz    +$05", 3},
        {{0xE2, 0xFC}, "loop    -$04", 2},
    });
}

TEST(TDisAsm, TwoByteMap)
{
    // Control, debug and test register moves print as C, D or T followed by the ModRM reg field;
    // e.g. 0F 22 D8 has reg 3 and gives C3. The multi-byte nop and the hint and ud forms read a
    // full ModRM with SIB and displacement, so 0F 1F 84 ... consumes eight bytes.
    CheckAll({
        {{0x0F, 0x0B}, "ud2", 2},
        {{0x0F, 0xA2}, "cpuid", 2},
        {{0x0F, 0x31}, "rdtsc", 2},
        {{0x0F, 0x44, 0xC1}, "cmove   eax, ecx", 3},
        {{0x0F, 0x4F, 0x45, 0x08}, "cmovg   eax, [ebp+$08]", 4},
        {{0x0F, 0x42, 0x06}, "cmovb   eax, [esi]", 3},
        {{0x0F, 0xB6, 0x45, 0xFF}, "movzx   eax, byte ptr [ebp-$01]", 4},
        {{0x0F, 0xB6, 0xC0}, "movzx   eax, al", 3},
        {{0x0F, 0xBF, 0x08}, "movsx   ecx, word ptr [eax]", 3},
        {{0x0F, 0x94, 0xC0}, "sete    al", 3},
        {{0x0F, 0x95, 0x00}, "setne   byte ptr [eax]", 3},
        {{0x0F, 0xC8}, "bswap   eax", 2},
        {{0x0F, 0xCB}, "bswap   ebx", 2},
        {{0x0F, 0xC1, 0x02}, "xadd    [edx], eax", 3},
        {{0x0F, 0xC7, 0x0E}, "cmpxchg8b qword ptr [esi]", 3},
        {{0x0F, 0xC7, 0xC8}, "cmpxchg8b ???", 3}, // memory only
        {{0x0F, 0xBA, 0xE0, 0x05}, "bt      eax, $05", 4},
        {{0x0F, 0xBA, 0x20, 0x05}, "bt      dword ptr [eax], $05", 4},
        {{0x0F, 0xA3, 0xC8}, "bt      eax, ecx", 3},
        {{0x0F, 0xA4, 0xC2, 0x04}, "shld    edx, eax, $04", 4},
        {{0x0F, 0xAD, 0xC2}, "shrd    edx, eax, cl", 3},
        {{0x0F, 0xAF, 0xC1}, "imul    eax, ecx", 3},
        {{0x0F, 0xA0}, "push    fs", 2},
        {{0x0F, 0x20, 0xC0}, "mov     eax, C0", 3},
        {{0x0F, 0x22, 0xD8}, "mov     C3, eax", 3},
        {{0x0F, 0x21, 0xF8}, "mov     eax, D7", 3},
        {{0x0F, 0x24, 0xF0}, "mov     eax, T6", 3},
        {{0x0F, 0x00, 0xC8}, "str     ax", 3},
        {{0x0F, 0x01, 0x10}, "lgdt    [eax]", 3},
        {{0x0F, 0x01, 0xE0}, "smsw    ax", 3},
        {{0x0F, 0x01, 0x38}, "invlpg  [eax]", 3},
        {{0x0F, 0x02, 0xC1}, "lar     eax, cx", 3},
        {{0x0F, 0x1F, 0x44, 0x00, 0x00}, "nop     dword ptr [eax+eax+$00]", 5},
        {{0x0F, 0x1F, 0x00}, "nop     dword ptr [eax]", 3},
        {{0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00}, "nop     dword ptr [eax+eax+$00000000]", 8},
        {{0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00}, "nop     word ptr [eax+eax+$00]", 6},
        // the reserved hint NOPs 0F 19-1E and the ModRM forms of ud0/ud1, which objdump also
        // reads with their ModRM byte, so a listing stays in step after them
        {{0x0F, 0x19, 0x00}, "nop     dword ptr [eax]", 3},
        {{0xF3, 0x0F, 0x1E, 0xFB}, "rep nop ebx", 4},
        {{0x0F, 0x1C, 0x44, 0x24, 0x08}, "nop     dword ptr [esp+$08]", 5},
        {{0x0F, 0xB9, 0xC8}, "ud1     ecx, eax", 3},
        {{0x0F, 0xFF, 0x40, 0x04}, "ud0     eax, [eax+$04]", 4},
    });
}

TEST(TDisAsm, MmxRegisters)
{
    // MMX registers print as MM0 to MM7, while movd keeps a general register on its other side. 0F
    // 71 and 0F 73 are groups whose reg field picks the shift and which take a byte immediate.
    CheckAll({
        {{0x0F, 0x6F, 0xC1}, "movq    MM0, MM1", 3},
        {{0x0F, 0x6E, 0xC0}, "movd    MM0, eax", 3},
        {{0x0F, 0x7E, 0xC8}, "movd    eax, MM1", 3},
        {{0x0F, 0x7F, 0x07}, "movq    [edi], MM0", 3},
        {{0x0F, 0xEF, 0xC0}, "pxor    MM0, MM0", 3},
        {{0x0F, 0xFE, 0x4E, 0x08}, "paddd   MM1, [esi+$08]", 4},
        {{0x0F, 0x71, 0xD0, 0x04}, "psrlw   MM0, $04", 4},
        {{0x0F, 0x73, 0xF1, 0x08}, "psllq   MM1, $08", 4},
        {{0x0F, 0x77}, "emms", 2},
    });
}

TEST(TDisAsm, FloatingPointEscapes)
{
    // For the x87 escapes D8 to DF, register forms (mod 11) map either to st(i) operands or to
    // instructions with no operands such as fld1. Memory forms take their size keyword from the
    // opcode and reg field: D9 /0 is dword, DD /0 qword and DB /5 tbyte. Environment and save
    // areas print without a size.
    CheckAll({
        {{0xD9, 0xE8}, "fld1", 2},
        {{0xD9, 0xEE}, "fldz", 2},
        {{0xD9, 0xC9}, "fxch    st(1)", 2},
        {{0xD9, 0xC0}, "fld     st(0)", 2},
        {{0xD9, 0xFA}, "fsqrt", 2},
        {{0xD9, 0x45, 0x08}, "fld     dword ptr [ebp+$08]", 3},
        {{0xDD, 0x45, 0xF8}, "fld     qword ptr [ebp-$08]", 3},
        {{0xDB, 0x2D, 0x00, 0x20, 0x40, 0x00}, "fld     tbyte ptr [$00402000]", 6},
        {{0xD9, 0x7D, 0xFE}, "fnstcw  word ptr [ebp-$02]", 3},
        {{0xD9, 0x30}, "fnstenv [eax]", 2},
        {{0xDD, 0x30}, "fnsave  [eax]", 2},
        {{0xDF, 0x3C, 0x24}, "fistp   qword ptr [esp]", 3},
        {{0xDE, 0x0D, 0x00, 0x20, 0x40, 0x00}, "fimul   word ptr [$00402000]", 6},
        {{0xDA, 0x44, 0x24, 0x04}, "fiadd   dword ptr [esp+$04]", 4},
        {{0xDF, 0x20}, "fbld    tbyte ptr [eax]", 2},
        {{0xD8, 0xC1}, "fadd    st, st(1)", 2},
        {{0xD8, 0xD9}, "fcomp   st(1)", 2},
        {{0xDC, 0xC1}, "fadd    st(1), st", 2},
        {{0xDC, 0xE9}, "fsub    st(1), st", 2},
        {{0xDC, 0xE1}, "fsubr   st(1), st", 2},
        {{0xDE, 0xC9}, "fmulp   st(1), st", 2},
        {{0xDE, 0xE9}, "fsubp   st(1), st", 2},
        {{0xDE, 0xF9}, "fdivp   st(1), st", 2},
        {{0xDE, 0xD9}, "fcompp", 2},
        {{0xDA, 0xE9}, "fucompp", 2},
        {{0xDA, 0xC1}, "fcmovb  st, st(1)", 2},
        {{0xDB, 0xD2}, "fcmovnbe st, st(2)", 2},
        {{0xDB, 0xE3}, "fninit", 2},
        {{0xDB, 0xF1}, "fcomi   st, st(1)", 2},
        {{0xDB, 0xE9}, "fucomi  st, st(1)", 2},
        {{0xDF, 0xF1}, "fcomip  st, st(1)", 2},
        {{0xDF, 0xE9}, "fucomip st, st(1)", 2},
        {{0xDF, 0xE0}, "fnstsw  ax", 2},
        {{0xDD, 0xD8}, "fstp    st(0)", 2},
        {{0xDD, 0xC3}, "ffree   st(3)", 2},
        {{0x9B}, "wait", 1},
    });
}

// Bytes outside the tables, listed as data. Out of the tables on purpose: SSE (0F 10-17, 28-2F,
// 50-5F, 70, 78-7D, C2-C6, D6-D7, DA, DE, E0, E3-E4, E6-E7, EA, EE, F0, F4, F6-F7, FB, 0F AE,
// the 66/F2/F3 forms), the three-byte maps 0F 38 and 0F 3A, 3DNow! (0F 0D, 0F 0E, 0F 0F), and
// the prefetch hints 0F 18. Their length is two bytes, without ModRM.
TEST(TDisAsm, UndefinedBytesAreListedAsData)
{
    // Unknown encodings come back as a DB line that lists the consumed bytes and ends in "  //".
    // 0F C7 with reg field 0 keeps its ModRM byte, giving three bytes, whereas the SSE-range
    // escapes stop after two.
    CheckAll({
        {{0xD6}, "DB      $D6  //", 1},
        {{0x0F, 0x10, 0xC1}, "DB      $0F, $10  //", 2},
        {{0x0F, 0x58, 0xC1}, "DB      $0F, $58  //", 2},
        {{0x0F, 0x38, 0x00, 0xC1}, "DB      $0F, $38  //", 2},
        {{0x0F, 0x3A, 0x0F, 0xC1, 0x01}, "DB      $0F, $3A  //", 2},
        {{0x0F, 0x0F, 0xC1, 0xB4}, "DB      $0F, $0F  //", 2},
        {{0x0F, 0xAE, 0x00}, "DB      $0F, $AE  //", 2},
        {{0x0F, 0x18, 0x00}, "DB      $0F, $18  //", 2},
        {{0x0F, 0x04}, "DB      $0F, $04  //", 2},
        {{0x66, 0xD6}, "DB      $66, $D6  //", 2},
        {{0xC7, 0xC8, 0x00, 0x00, 0x00, 0x00}, "DB      $C7, $C8  //", 2},
        {{0xFF, 0xF8}, "DB      $FF, $F8  //", 2},
        {{0xFE, 0x10}, "DB      $FE, $10  //", 2},
        {{0x8F, 0xC8}, "DB      $8F, $C8  //", 2},
        {{0xD9, 0xD8}, "DB      $D9, $D8  //", 2},
        {{0xD9, 0x08}, "DB      $D9, $08  //", 2},
        {{0x0F, 0xC7, 0x00}, "DB      $0F, $C7, $00  //", 3},
    });
}

// Whatever is cut off never gets read: a missing opcode or ModRM byte leaves the first byte as
// data, a missing displacement or immediate gives "???" and the length of what was there.
TEST(TDisAsm, TruncatedInstructionsStayInsideTheBuffer)
{
    CheckAll({
        {{0x0F}, "DB      $0F  //", 1},
        {{0x8B}, "DB      $8B  //", 1},
        {{0x66}, "DB      $66  //", 1},
        {{0xF3}, "DB      $F3  //", 1},
        {{0xD9}, "DB      $D9  //", 1},
        {{0x80}, "DB      $80  //", 1},
        {{0x8B, 0x45}, "mov     eax, ???", 2},
        {{0x8B, 0x04}, "mov     eax, ???", 2},
        {{0x8B, 0x84, 0x24, 0x00}, "mov     eax, ???", 4},
        {{0x68, 0x00, 0x20}, "push    ???", 3},
        {{0xE8, 0x00, 0x00}, "call    ???", 3},
        {{0x74}, "je      ???", 1},
        {{0xC7, 0x05, 0x00, 0x20, 0x40, 0x00}, "mov     dword ptr [$00402000], ???", 6},
        {{0xA1, 0x00}, "mov     eax, ???", 2},
        {{0x9A, 0x00, 0x00, 0x00, 0x00, 0x10}, "call    ???", 6},
    });
    TDisAsm d;
    const DisAsmResult empty = d.Disassemble(nullptr, 0, 0x401000);
    EXPECT_EQ(empty.length, 0u);
    EXPECT_EQ(empty.text, "???");
}

TEST(TDisAsm, InstructionsEndAtFifteenBytes)
{
    // Fourteen 66 prefixes plus the nop make exactly fifteen bytes. Redundant prefixes are
    // accepted, and each one counts in the length.
    std::vector<uint8_t> bytes(14, 0x66);
    bytes.push_back(0x90);
    TDisAsm d;
    DisAsmResult r = Decode(d, bytes);
    EXPECT_EQ(r.text, "nop");
    EXPECT_EQ(r.length, 15u);

    bytes.insert(bytes.begin(), 0x66); // the opcode would be the 16th byte
    r = Decode(d, bytes);
    // Past the limit, the decoder lists only the first prefix as data, and length 1 lets a caller
    // step past it.
    EXPECT_EQ(r.text, "DB      $66  //");
    EXPECT_EQ(r.length, 1u);
}

// Callbacks name operands; their texts are taken as they stand, "@" and "#" included.
void NameTarget(void* user, uint32_t value, std::string& text)
{
    // "jump_", eight hex digits and "@8#Ev" make 18 characters, within the 32 available. The user
    // pointer carries the prefix, so one function serves three callbacks, and each expected text
    // shows which callback named it.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s_%08X@8#Ev", static_cast<const char*>(user), static_cast<unsigned>(value));
    text = buf;
}

// Appends to the text already built instead of replacing it, and ignores both the user pointer and
// the value. The expected output therefore keeps the immediate "$00402000" and adds the suffix.
void AppendComment(void* user, uint32_t value, std::string& text) { text += "  ; imm"; }

TEST(TDisAsm, CallbacksNameOperands)
{
    TDisAsm d;
    // These are writable arrays because the user pointer is a non-const void*. As locals of the
    // test, they outlive every decode here.
    char jump[] = "jump", call[] = "call", addr[] = "addr", offs[] = "offs";
    d.JumpTarget = {NameTarget, jump};
    d.CallTarget = {NameTarget, call};
    d.AddressName = {NameTarget, addr};
    // The expected "<[addr_00403000@8#Ev]>" shows that DirectOffset wraps the whole bracketed
    // operand after AddressName has named the address inside it.
    d.DirectOffset = {[](void*, uint32_t, std::string& text) { text = "<" + text + ">"; }, offs};
    d.ImmediateComment = {AppendComment, nullptr};
    // Only the text is checked here; the tests above cover the lengths.
    struct {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{0x70, 0x05}, "jo      jump_00401007@8#Ev"},
        {{0xEB, 0xFE}, "jmp     jump_00401000@8#Ev"},
        {{0xE8, 0x0B, 0x00, 0x00, 0x00}, "call    call_00401010@8#Ev"},
        {{0xFF, 0x15, 0x00, 0x30, 0x40, 0x00}, "call    dword ptr [addr_00403000@8#Ev]"},
        {{0x8B, 0x04, 0x8D, 0x00, 0x20, 0x40, 0x00}, "mov     eax, [ecx*4+addr_00402000@8#Ev]"},
        {{0x8B, 0x45, 0x08}, "mov     eax, [ebp+$08]"},
        {{0xA1, 0x00, 0x30, 0x40, 0x00}, "mov     eax, <[addr_00403000@8#Ev]>"},
        {{0x68, 0x00, 0x20, 0x40, 0x00}, "push    $00402000  ; imm"},
        {{0x6A, 0x05}, "push    +$05"}, // signed immediates get no comment
        {{0x66, 0xE9, 0xFC, 0xFF}, "jmp     jump_00001000@8#Ev"},
    };
    // Traced from 0x401000: 70 05 targets 0x401000+2+5 = 0x401007, and E8 0B 00 00 00 targets
    // 0x401000+5+0x0B = 0x401010. For 66 E9 FC FF, 0x401000+4-4 is cut to 16 bits, giving
    // 0x00001000. The [ebp+$08] case shows that a register-relative displacement is not passed to
    // AddressName.
    for (const auto& c : cases)
        EXPECT_EQ(Decode(d, c.bytes).text, c.text) << Hex(c.bytes);
}

// Lengths of every opcode of the one-byte and 0F maps, followed by ModRM 00 ([eax]) and the
// bytes 11 22 33 ..., one hexadecimal digit per opcode, worked out from the opcode maps. Prefixes
// take the following "00 11" as "add [ecx], dl"; opcodes outside the tables take two bytes (0F xx)
// or, in a group, the opcode and ModRM.
TEST(TDisAsm, LengthsOfEveryOpcode)
{
    const char* const kOneByte = "2222251122222513"
                                 "2222251122222511"
                                 "2222253122222531"
                                 "2222253122222531"
                                 "1111111111111111"
                                 "1111111111111111"
                                 "1122333356231111"
                                 "2222222222222222"
                                 "3633222222222222"
                                 "1111111111711111"
                                 "5555111125111111"
                                 "2222222255555555"
                                 "3331223641311211"
                                 "2222221122222222"
                                 "2222222255721111"
                                 "3133113611111122";
    // Same layout for the byte after 0F; the expected length includes the 0F byte itself.
    const char* const kTwoByte = "3333222222222222"
                                 "2222222223333333"
                                 "3333323222222222"
                                 "2222222222222222"
                                 "3333333333333333"
                                 "2222222222222222"
                                 "3333333333332233"
                                 "2333333222222233"
                                 "6666666666666666"
                                 "3333333333333333"
                                 "2223432222234323"
                                 "3333333323333333"
                                 "3322222322222222"
                                 "2333232233233323"
                                 "2332232233233323"
                                 "2333232233323333";
    TDisAsm d;
    for (int map = 0; map < 2; ++map)
        for (int op = 0; op < 256; ++op) {
            // Every buffer carries ten bytes beyond the ModRM byte, enough that no instruction is
            // cut off, so the length depends on the encoding alone.
            std::vector<uint8_t> bytes;
            if (map)
                bytes.push_back(0x0F);
            bytes.push_back(static_cast<uint8_t>(op));
            bytes.push_back(0x00);
            // 0x11 times 1 to 10 gives 11 22 ... AA, the bytes named above the test; the largest,
            // 0xAA, still fits in a byte.
            for (int i = 1; i <= 10; ++i)
                bytes.push_back(static_cast<uint8_t>(0x11 * i));
            const size_t expected = static_cast<size_t>((map ? kTwoByte : kOneByte)[op] - '0');
            EXPECT_EQ(Decode(d, bytes).length, expected) << Hex(bytes);
        }
}

// Every opcode with every ModRM byte, with and without each prefix, decodes within its buffer to
// a non-empty text and a length of 1 to 15 that never exceeds the bytes given.
TEST(TDisAsm, EveryOpcodeAndModRMStaysInBounds)
{
    TDisAsm d;
    // The seven leading sequences are none, the 0F escape, the operand and address size prefixes,
    // rep, and each size prefix before 0F. Each map is thus tried under the prefixes that change
    // how operands decode.
    const std::vector<std::vector<uint8_t>> leads = {{}, {0x0F}, {0x66}, {0x67}, {0xF3}, {0x66, 0x0F}, {0x67, 0x0F}};
    for (const auto& lead : leads)
        for (int op = 0; op < 256; ++op)
            for (int modrm = 0; modrm < 256; ++modrm) {
                std::vector<uint8_t> bytes(lead);
                bytes.push_back(static_cast<uint8_t>(op));
                bytes.push_back(static_cast<uint8_t>(modrm));
                for (int i = 0; i < 10; ++i)
                    bytes.push_back(static_cast<uint8_t>(0x11 * (i + 1)));
                // Every prefix of the sequence, from one byte up, is decoded from its own
                // exact-size vector, so a read past the cut shows up under a sanitizer. 7×256×256
                // sequences with up to 14 cuts make several million decodes, and ASSERT stops at
                // the first failure instead of flooding the log.
                for (size_t cut = 1; cut <= bytes.size(); ++cut) {
                    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
                    const DisAsmResult r = d.Disassemble(part.data(), part.size(), 0x401000);
                    ASSERT_GE(r.length, 1u);
                    // The length never exceeds the bytes actually given. Because cut starts at 1,
                    // it is also at least 1, unlike the empty-buffer case.
                    ASSERT_LE(r.length, cut);
                    ASSERT_FALSE(r.text.empty());
                }
            }
}

} // namespace
