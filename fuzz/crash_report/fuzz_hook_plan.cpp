// Hostile code bytes through the function-length walk and the inline-hook planner: nothing reads
// beyond the exact heap copy, and every plan is consistent with the stub size asked beforehand.
#include "crash_report/hooks/InstructionLength.h"
#include "crash_report/hooks/ProcedureHookPlan.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> exact(data, data + size);
    const size_t length = scryer::FunctionLength(exact.data(), size);
    if ((size == 0 && length != 0) || (size > 0 && (length == 0 || length > size)))
        std::abort();
    const size_t avail = size < 32 ? size : 32;
    const std::vector<uint8_t> code(data, data + avail);
    const size_t stubSize = scryer::ProcedureStubSize(code.data(), avail);
    const scryer::ProcedureHookPlan plan = scryer::PlanProcedureHook(code.data(), avail, 0x401000, 0x7FFE0000);
    if (plan.Ok) {
        if (plan.Stub.size() != stubSize || plan.Copied < scryer::kJumpSize || plan.Copied > avail)
            std::abort();
        if (plan.Stub[plan.Copied] != 0xE9)
            std::abort();
    } else if (stubSize != 0) {
        std::abort();
    }
    return 0;
}
