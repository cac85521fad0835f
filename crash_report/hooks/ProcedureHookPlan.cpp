/*
 * Plans the stub for an x86 inline hook. MovedInstructions takes whole instructions from the
 * procedure's start until at least 5 bytes are covered. Classify marks each relative branch and
 * where its displacement sits, and BranchDestination turns that displacement into an offset from
 * the start. ProcedureStubSize and PlanProcedureHook run the same walk, so the size reserved
 * matches the bytes laid out: the copied instructions, the jump back, then one jump per short
 * branch that leaves the copy.
 */
#include "crash_report/hooks/ProcedureHookPlan.h"

#include "crash_report/hooks/InstructionLength.h"

#include <cstring>

namespace scryer {

std::array<uint8_t, kJumpSize> EncodeJump(uint32_t at, uint32_t to)
{
    // The unsigned subtraction wraps, so a backward jump becomes a negative rel32. For example, a
    // jump at 0x1000 to 0x2000 gives 0xFFB, written little-endian as E9 FB 0F 00 00.
    const uint32_t disp = to - (at + kJumpSize);
    return {0xE9, static_cast<uint8_t>(disp), static_cast<uint8_t>(disp >> 8), static_cast<uint8_t>(disp >> 16),
            static_cast<uint8_t>(disp >> 24)};
}

namespace {

enum class Branch { None, Short, Near, Near16 };

struct MovedInstruction {
    size_t Offset = 0; // in the moved bytes
    size_t Length = 0;
    Branch Kind = Branch::None;
    size_t DispOffset = 0; // of the displacement, from the instruction's start
};

bool IsSegmentOrHintPrefix(uint8_t b)
{
    return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0xF2 || b == 0xF3;
}

MovedInstruction Classify(const uint8_t* code, size_t offset, size_t length)
{
    MovedInstruction m{offset, length};
    size_t i = offset;
    const size_t end = offset + length;
    bool operand16 = false;
    // Prefixes are skipped, and 0x66 is noted because it makes a near branch a 16-bit one, which
    // MovedInstructions refuses.
    while (i < end && (IsSegmentOrHintPrefix(code[i]) || code[i] == 0x66)) {
        operand16 |= code[i] == 0x66;
        ++i;
    }
    if (i >= end)
        return m;
    const uint8_t op = code[i];
    if (op == 0xEB || (op >= 0x70 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE3)) {
        m.Kind = Branch::Short;
        m.DispOffset = i + 1 - offset;
    } else if (op == 0xE8 || op == 0xE9) {
        m.Kind = operand16 ? Branch::Near16 : Branch::Near;
        m.DispOffset = i + 1 - offset;
    } else if (op == 0x0F && i + 1 < end && code[i + 1] >= 0x80 && code[i + 1] <= 0x8F) {
        m.Kind = operand16 ? Branch::Near16 : Branch::Near;
        // The displacement follows the two opcode bytes. With one prefix in front, as in 2E 0F 85,
        // DispOffset is 3.
        m.DispOffset = i + 2 - offset;
    }
    return m;
}

int32_t ReadDisp32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

void WriteDisp32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// The moved instructions, or an empty list when the procedure cannot be hooked.
std::vector<MovedInstruction> MovedInstructions(const uint8_t* code, size_t avail, size_t& copied)
{
    std::vector<MovedInstruction> moved;
    copied = 0;
    // Instructions of 1, 2 and 3 bytes end the loop at copied 6, so 6 bytes move and the jump back
    // lands on the seventh.
    while (copied < kJumpSize) {
        if (copied >= avail)
            return {};
        const InstructionSize size = InstructionLength(code + copied, avail - copied);
        // An instruction reaching the end of the buffer may be cut short: its length is unsure.
        if (copied + size.Length >= avail)
            return {};
        moved.push_back(Classify(code, copied, size.Decoded ? size.Length : 1));
        const MovedInstruction& m = moved.back();
        const size_t dispSize = m.Kind == Branch::Short ? 1 : 4;
        // Rewriting assumes a branch's displacement is its last 1 or 4 bytes, so any branch laid
        // out otherwise makes the procedure unhookable.
        if (m.Kind == Branch::Near16 || (m.Kind != Branch::None && m.DispOffset + dispSize != m.Length))
            return {};
        copied += moved.back().Length;
    }
    return moved;
}

// Destination of a branch, as an offset from the start of the moved bytes.
int64_t BranchDestination(const uint8_t* code, const MovedInstruction& m)
{
    // Example: EB 10 at offset 0 ends at 2 and leads to 18, which lies outside a 5-byte copy.
    const int64_t end = static_cast<int64_t>(m.Offset + m.Length);
    if (m.Kind == Branch::Short)
        return end + static_cast<int8_t>(code[m.Offset + m.DispOffset]);
    return end + ReadDisp32(code + m.Offset + m.DispOffset);
}

bool Leaves(int64_t destination, size_t copied)
{
    // A destination equal to copied, the first byte left in place, also counts as leaving the
    // copy.
    return destination < 0 || destination >= static_cast<int64_t>(copied);
}

} // namespace

size_t ProcedureStubSize(const uint8_t* code, size_t avail)
{
    size_t copied;
    const auto moved = MovedInstructions(code, avail, copied);
    if (moved.empty())
        return 0;
    // Near branches are rebased in place and need no extra room. Each short branch that leaves the
    // copy needs one appended 5-byte jump.
    size_t size = copied + kJumpSize;
    for (const auto& m : moved)
        if (m.Kind == Branch::Short && Leaves(BranchDestination(code, m), copied))
            size += kJumpSize;
    return size;
}

ProcedureHookPlan PlanProcedureHook(const uint8_t* code, size_t avail, uint32_t target, uint32_t stub)
{
    ProcedureHookPlan plan;
    size_t copied;
    const auto moved = MovedInstructions(code, avail, copied);
    if (moved.empty())
        return plan;
    plan.Copied = copied;
    plan.Stub.assign(code, code + copied);
    const auto back = EncodeJump(stub + static_cast<uint32_t>(copied), target + static_cast<uint32_t>(copied));
    plan.Stub.insert(plan.Stub.end(), back.begin(), back.end());
    for (const auto& m : moved) {
        if (m.Kind == Branch::None)
            continue;
        const int64_t destination = BranchDestination(code, m);
        // A branch that stays inside keeps its displacement, because its source and destination
        // move together into the stub.
        if (!Leaves(destination, copied))
            continue;
        const uint32_t absolute = target + static_cast<uint32_t>(destination);
        uint8_t* disp = plan.Stub.data() + m.Offset + m.DispOffset;
        if (m.Kind == Branch::Near) {
            // Example: target 0x1000, stub 0x5000, and an E8 at offset 0 leading to 0x105. The
            // call ends at stub 0x5005, and its new displacement still reaches 0x1105.
            WriteDisp32(disp, static_cast<int32_t>(absolute - (stub + static_cast<uint32_t>(m.Offset + m.Length))));
            continue;
        }
        const size_t at = plan.Stub.size();
        const auto jump = EncodeJump(stub + static_cast<uint32_t>(at), absolute);
        plan.Stub.insert(plan.Stub.end(), jump.begin(), jump.end());
        // The short branch now aims at its appended jump. For EB at offset 0, 2 bytes long, with
        // copied 5, the jump sits at 10 and rel is 8. Past 127 a signed byte cannot reach it, and
        // the whole plan is dropped.
        const int64_t rel = static_cast<int64_t>(at) - static_cast<int64_t>(m.Offset + m.Length);
        if (rel > 127)
            return {};
        plan.Stub[m.Offset + m.DispOffset] = static_cast<uint8_t>(rel);
    }
    plan.Ok = true;
    return plan;
}

} // namespace scryer
