// The report's names for operands: procedures that jumps, calls and addresses lead to, classes of
// objects that addresses point to, and texts that immediates point to.
#pragma once

#include "crash_report/disasm/TDisAsm.h"
#include "crash_report/report/AsmListingSources.h"

#include <string>

namespace scryer {

// "unit.class.procedure" (unit without extension, empty parts left out) plus " (Line=n)" when the
// offset is above 1; empty when the location names no procedure, unit or line.
std::string LocationName(const AsmLocation& location);

// "  ; '" + the zero-terminated text at `va` (at most 32 bytes, bytes below 32 as ".") + "'",
// with "..." before the closing quote when no zero byte was met; empty when `va` is unreadable.
std::string TextComment(const IAsmMemory& memory, uint32_t va);

// Sets the decoder's callbacks to name operands through `sources`, which must outlive `disasm`.
struct AsmNameSources {
    const IAsmMemory* memory = nullptr;
    const IAsmLocator* locator = nullptr;
};
void InstallOperandNames(TDisAsm& disasm, const AsmNameSources& sources);

} // namespace scryer
