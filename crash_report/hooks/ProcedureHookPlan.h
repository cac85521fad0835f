// Planning an inline hook: which first instructions of a procedure move into a stub, and the
// stub's bytes so that calling the stub still runs the procedure as before. Pure arithmetic over
// addresses and bytes; writing them into memory is the hooking unit's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace scryer {

constexpr size_t kJumpSize = 5;

// E9 and the 32-bit displacement from the jump's end (at + 5) to `to`.
std::array<uint8_t, kJumpSize> EncodeJump(uint32_t at, uint32_t to);

struct ProcedureHookPlan {
    bool Ok = false;
    size_t Copied = 0;         // bytes of the procedure moved into the stub (whole instructions, >= 5)
    std::vector<uint8_t> Stub; // copied instructions, the jump back, then one jump per short branch leaving them
};

// Size of the stub needed for the procedure whose first bytes are code (avail of them readable),
// or 0 when it cannot be hooked. A first instruction set that covers fewer than 5 bytes of avail,
// or a 16-bit relative branch among them, cannot be moved.
size_t ProcedureStubSize(const uint8_t* code, size_t avail);

// The stub for the procedure at target, to be placed at stub. Short branches (EB, 70-7F, E0-E3)
// whose destination lies outside the moved bytes go through an appended near jump; near calls and
// jumps (E8, E9, 0F 80-8F) leaving them get their displacement rebased; branches inside keep theirs.
ProcedureHookPlan PlanProcedureHook(const uint8_t* code, size_t avail, uint32_t target, uint32_t stub);

} // namespace scryer
