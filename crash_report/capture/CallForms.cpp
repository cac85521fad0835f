/*
 * Decides whether a stack word is a return address by reading the 7 bytes in front of it as x86
 * call encodings. MatchCallForm reads those bytes once through the address space and hands them to
 * Test. Test tries the forms in a fixed order: the first form whose opcode bytes fit decides, and
 * its extra condition accepts or rejects the word without trying the later forms. FollowCallThunk
 * resolves a direct call's target past one indirect jump.
 */
#include "crash_report/capture/CallForms.h"

namespace scryer {
namespace {

constexpr int32_t kMaxDisplacement = 0x4000;

// The 7 bytes before the word: at(k) is the byte at w - k.
struct Before {
    uint8_t bytes[7];
    // bytes[0] is the byte at w - 7 and bytes[6] the byte at w - 1, so k runs from 1 to 7.
    uint8_t at(int k) const { return bytes[7 - k]; }
    int32_t Dword(int k) const // the little-endian 32-bit value starting at w - k
    {
        // Dword(4) covers w - 4 to w - 1, which is the 32-bit displacement that ends right at the
        // return address.
        return int32_t(uint32_t(at(k)) | uint32_t(at(k - 1)) << 8 | uint32_t(at(k - 2)) << 16 |
                       uint32_t(at(k - 3)) << 24);
    }
};

bool In(uint8_t b, uint8_t low, uint8_t high) { return b >= low && b <= high; }
// Register forms skip 4 (SIB follows) and, for the plain indirect form, 5 (absolute address).
bool RegisterModRm(uint8_t b, uint8_t base) { return In(b, base, base + 7) && b != base + 4; }
bool SibHasDisp32(uint8_t sib) { return (sib & 7) == 5; }

// None means no form fit, and Rejected means a form fit but its condition failed; MatchCallForm
// treats both as false.
enum class Match { None, Accepted, Rejected };

Match Decide(bool condition) { return condition ? Match::Accepted : Match::Rejected; }

Match Test(IAddressSpace& memory, uint32_t w, const Before& b, CallFormTable table, CallSite& site)
{
    const bool gcc = table != CallFormTable::Compact;
    if (b.at(5) == 0xE8) {
        site.call = w - 5;
        // E8 d32 is relative to the next instruction, which is w itself: with w = 0x401005 and
        // displacement 0x100, the target is 0x401105.
        site.target = w + uint32_t(b.Dword(4));
        return Decide(memory.Readable(site.target, 1));
    }
    if (b.at(2) == 0xFF && In(b.at(1), 0xD0, 0xD7)) {
        site.call = w - 2;
        return Match::Accepted;
    }
    // FF 10-17 without 14 (a SIB follows) and without 15 (an absolute pointer, tested last under
    // its own condition).
    if (b.at(2) == 0xFF && RegisterModRm(b.at(1), 0x10) && b.at(1) != 0x15) {
        site.call = w - 2;
        return Match::Accepted;
    }
    if (b.at(3) == 0xFF && RegisterModRm(b.at(2), 0x50)) {
        site.call = w - 3;
        // A load of the pointer just before; GCC puts `mov ecx,this` between the two.
        return Decide(gcc || b.at(5) == 0x8B || b.at(6) == 0x8B);
    }
    if (b.at(6) == 0xFF && RegisterModRm(b.at(5), 0x90)) {
        site.call = w - 6;
        const int32_t d = b.Dword(4);
        // Outside Relaxed, only displacements within ±0x4000 pass, so a data word that happens to
        // follow FF 9x and a large value is rejected.
        return Decide(table == CallFormTable::Relaxed || (d >= -kMaxDisplacement && d <= kMaxDisplacement));
    }
    // The compact table needs SIB 24, an esp base. The GCC tables take any SIB whose base is not
    // the 32-bit-displacement form, and that longer form is tested at w - 7 below.
    if (b.at(3) == 0xFF && b.at(2) == 0x14 && (b.at(1) == 0x24 || (gcc && !SibHasDisp32(b.at(1))))) {
        site.call = w - 3;
        return Match::Accepted;
    }
    if (b.at(4) == 0xFF && b.at(3) == 0x54 && (b.at(2) == 0x24 || gcc)) {
        site.call = w - 4;
        return Match::Accepted;
    }
    if (b.at(7) == 0xFF && b.at(6) == 0x94 && (b.at(5) == 0x24 || gcc)) {
        site.call = w - 7;
        return Match::Accepted;
    }
    if (gcc && b.at(7) == 0xFF && b.at(6) == 0x14 && SibHasDisp32(b.at(5))) {
        site.call = w - 7; // call *table(,%reg,4)
        return Match::Accepted;
    }
    if (b.at(6) == 0xFF && b.at(5) == 0x15) {
        site.call = w - 6;
        // FF 15 calls through an absolute pointer, so that pointer must be readable.
        return Decide(memory.Readable(uint32_t(b.Dword(4)), 4));
    }
    return Match::None;
}

} // namespace

bool MatchCallForm(IAddressSpace& memory, uint32_t w, CallFormTable table, CallSite& site)
{
    Before b;
    // A w below 7 would make w - 7 wrap around.
    if (w < 7 || !memory.Read(w - 7, b.bytes, 7))
        return false;
    // Cleared first, so target stays 0 for every form except E8.
    site = {};
    return Test(memory, w, b, table, site) == Match::Accepted;
}

uint32_t FollowCallThunk(IAddressSpace& memory, uint32_t target)
{
    uint8_t code[2];
    uint32_t pointer = 0;
    uint32_t destination = 0;
    // FF 25 is jmp [pointer]. Two reads follow: first the pointer, then the destination it holds.
    // Other bytes or any failed read return target unchanged.
    if (memory.Read(target, code, 2) && code[0] == 0xFF && code[1] == 0x25 && memory.ReadWord(target + 2, pointer) &&
        memory.ReadWord(pointer, destination))
        return destination;
    return target;
}

} // namespace scryer
