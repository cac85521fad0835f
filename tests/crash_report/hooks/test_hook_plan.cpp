// Instruction and function lengths, and the stub an inline hook builds, on tables of encodings.
#include "crash_report/hooks/InstructionLength.h"
#include "crash_report/hooks/ProcedureHookPlan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace scryer;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(InstructionLength, EncodingsAsTheAssemblerLaysThemOut)
{
    struct Case {
        Bytes code;
        size_t length;
    };
    const Case cases[] = {
        {{0x55}, 1},                               // push ebp
        {{0x89, 0xE5}, 2},                         // mov ebp, esp
        {{0x83, 0xEC, 0x18}, 3},                   // sub esp, 0x18
        {{0x81, 0xEC, 0x00, 0x01, 0x00, 0x00}, 6}, // sub esp, 0x100
        {{0xC7, 0x04, 0x24, 1, 2, 3, 4}, 7},       // mov dword [esp], imm32
        {{0x66, 0xC7, 0x45, 0xF0, 1, 2}, 6},       // mov word [ebp-16], imm16
        {{0x8B, 0x84, 0x88, 1, 2, 3, 4}, 7},       // mov eax, [eax+ecx*4+disp32]
        {{0x67, 0x8B, 0x46, 0x10}, 4},             // mov eax, [bp+0x10] (16-bit addressing)
        {{0xF6, 0x45, 0x08, 0x01}, 4},             // test byte [ebp+8], 1
        {{0xF7, 0xD8}, 2},                         // neg eax
        {{0x69, 0xC0, 1, 2, 3, 4}, 6},             // imul eax, eax, imm32
        {{0x0F, 0x84, 1, 2, 3, 4}, 6},             // je rel32
        {{0x0F, 0xB6, 0x45, 0x08}, 4},             // movzx eax, byte [ebp+8]
        {{0x64, 0xA1, 0, 0, 0, 0}, 6},             // mov eax, fs:[0]
        {{0xE8, 1, 2, 3, 4}, 5},                   // call rel32
        {{0xC2, 0x08, 0x00}, 3},                   // ret 8
        {{0xF3, 0xC3}, 2},                         // rep ret
        {{0xD9, 0x45, 0x08}, 3},                   // fld dword [ebp+8]
    };
    for (const auto& c : cases) {
        const auto size = InstructionLength(c.code.data(), c.code.size());
        EXPECT_TRUE(size.Decoded) << int(c.code[0]);
        EXPECT_EQ(size.Length, c.length) << int(c.code[0]);
    }
    const uint8_t empty = 0;
    EXPECT_EQ(InstructionLength(&empty, 0).Length, 0u);
    // A truncated instruction never reads past the buffer.
    const uint8_t cut[] = {0x81, 0xEC, 0x00};
    EXPECT_LE(InstructionLength(cut, sizeof cut).Length, sizeof cut);
}

TEST(FunctionLength, EndsAtTheFirstReturnAndCountsIt)
{
    struct Case {
        Bytes code;
        size_t bound;
        size_t length;
    };
    const Case cases[] = {
        // push ebp; mov ebp, esp; mov dword [esp], 5; leave; ret
        {{0x55, 0x89, 0xE5, 0xC7, 0x04, 0x24, 5, 0, 0, 0, 0xC9, 0xC3, 0xCC}, 13, 12},
        // push ebp; mov ebp, esp (the other encoding); pop ebp; ret 4
        {{0x55, 0x8B, 0xEC, 0x5D, 0xC2, 0x04, 0x00, 0x90}, 8, 7},
        // xor eax, eax; rep ret
        {{0x31, 0xC0, 0xF3, 0xC3}, 4, 4},
        // a C3 byte inside an immediate is no return: mov eax, 0xC3; ret
        {{0xB8, 0xC3, 0, 0, 0, 0xC3}, 6, 6},
        // no return within the bound
        {{0x55, 0x89, 0xE5, 0xC3}, 3, 1},
        {{0xC3}, 0, 0},
        // retf
        {{0x90, 0xCB}, 2, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FunctionLength(c.code.data(), c.bound), c.length) << c.code.size();
}

uint32_t Disp32(const Bytes& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(ProcedureHookPlan, JumpEncoding)
{
    const auto j = EncodeJump(0x1000, 0x2000);
    EXPECT_EQ(j[0], 0xE9);
    uint32_t d;
    std::memcpy(&d, j.data() + 1, 4);
    EXPECT_EQ(d, 0x2000u - 0x1005u);
    const auto back = EncodeJump(0x2000, 0x1000);
    std::memcpy(&d, back.data() + 1, 4);
    EXPECT_EQ(static_cast<int32_t>(d), 0x1000 - 0x2005);
}

constexpr uint32_t kTarget = 0x00401000;
constexpr uint32_t kStub = 0x00900000;

TEST(ProcedureHookPlan, PrologueMovesWholeAndJumpsBack)
{
    const Bytes code = {0x55, 0x89, 0xE5, 0x83, 0xEC, 0x18, 0x90}; // push; mov; sub esp, 0x18
    EXPECT_EQ(ProcedureStubSize(code.data(), code.size()), 6u + 5u);
    const auto plan = PlanProcedureHook(code.data(), code.size(), kTarget, kStub);
    ASSERT_TRUE(plan.Ok);
    EXPECT_EQ(plan.Copied, 6u);
    ASSERT_EQ(plan.Stub.size(), 11u);
    EXPECT_TRUE(std::equal(code.begin(), code.begin() + 6, plan.Stub.begin()));
    EXPECT_EQ(plan.Stub[6], 0xE9);
    EXPECT_EQ(kStub + 11 + Disp32(plan.Stub, 7), kTarget + 6);
}

TEST(ProcedureHookPlan, BranchesLeavingTheMovedBytesKeepTheirDestinations)
{
    struct Case {
        const char* name;
        Bytes code;
        size_t copied;
        size_t stubSize;
    };
    const Case cases[] = {
        {"jne short beyond", {0x75, 0x10, 0x31, 0xC0, 0x40, 0xC3}, 5, 5 + 5 + 5},
        {"loop beyond", {0xE2, 0x20, 0x90, 0x90, 0x90, 0xC3}, 5, 5 + 5 + 5},
        {"jecxz beyond", {0xE3, 0x20, 0x90, 0x90, 0x90, 0xC3}, 5, 5 + 5 + 5},
        {"call rel32 first", {0xE8, 0x10, 0, 0, 0, 0x90}, 5, 5 + 5},
        {"je rel32", {0x0F, 0x84, 0x40, 0, 0, 0, 0x90}, 6, 6 + 5},
        {"short jump inside", {0xEB, 0x01, 0x90, 0x31, 0xC0, 0x40}, 5, 5 + 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ProcedureStubSize(c.code.data(), c.code.size()), c.stubSize);
        const auto plan = PlanProcedureHook(c.code.data(), c.code.size(), kTarget, kStub);
        ASSERT_TRUE(plan.Ok);
        ASSERT_EQ(plan.Copied, c.copied);
        ASSERT_EQ(plan.Stub.size(), c.stubSize);
        // Follow the first instruction from the stub and from the original; both must land at
        // the same place (inside the moved bytes a destination in the stub stands for it).
        const uint8_t op = c.code[0];
        uint32_t original, moved;
        if (op == 0xE8) {
            original = kTarget + 5 + Disp32(c.code, 1);
            moved = kStub + 5 + Disp32(plan.Stub, 1);
        } else if (op == 0x0F) {
            original = kTarget + 6 + Disp32(c.code, 2);
            moved = kStub + 6 + Disp32(plan.Stub, 2);
        } else {
            original = kTarget + 2 + static_cast<int8_t>(c.code[1]);
            moved = kStub + 2 + static_cast<int8_t>(plan.Stub[1]);
            if (moved >= kStub + plan.Copied + 5) { // an appended jump
                ASSERT_EQ(plan.Stub[moved - kStub], 0xE9);
                moved = moved + 5 + Disp32(plan.Stub, moved - kStub + 1);
            } else if (moved < kStub + plan.Copied) {
                moved = kTarget + (moved - kStub);
            }
        }
        EXPECT_EQ(moved, original);
    }
}

TEST(ProcedureHookPlan, RefusesWhatItCannotMove)
{
    const Bytes rel16 = {0x66, 0xE9, 0x10, 0x00, 0x90, 0x90}; // jmp rel16
    EXPECT_EQ(ProcedureStubSize(rel16.data(), rel16.size()), 0u);
    EXPECT_FALSE(PlanProcedureHook(rel16.data(), rel16.size(), kTarget, kStub).Ok);
    // Too few bytes, or an instruction cut short by the end of what could be read.
    for (const Bytes& cut : {Bytes{0x55, 0x89, 0xE5}, Bytes{0x66, 0xC3, 0xC3, 0xE9, 0x10},
                             Bytes{0x90, 0x90, 0x90, 0x90, 0xE9, 0x10}, Bytes{0x55, 0x89, 0xE5, 0x83, 0xEC}}) {
        EXPECT_EQ(ProcedureStubSize(cut.data(), cut.size()), 0u) << cut.size();
        EXPECT_FALSE(PlanProcedureHook(cut.data(), cut.size(), kTarget, kStub).Ok) << cut.size();
    }
}

} // namespace
