// The CPU section of a report: the registers at the exception, then side by side the stack words
// at the stack pointer and a dump of the memory at the exception address. Readers take the values
// by their fixed columns.
#pragma once

#include "crash_report/report/AsmListingSources.h"
#include "crash_report/report/ReportOptions.h"

#include <cstdint>
#include <optional>
#include <string>

namespace scryer {

struct ReportRegisters {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, esp = 0, eip = 0;
};

// Sixteen lines, each ending in CR LF: stack word address ": " word, three blanks, address ": ",
// the 16 bytes as "XX ", a blank, the bytes as characters ("." below 32 and above 126). Empty
// unless 64 bytes at the stack pointer and 256 at the exception address can be read.
std::string MemoryDumpLines(uint32_t stackPointer, uint32_t exceptionAddress, const IAsmMemory& memory);

// "Registers:" and the four register lines ("????    " for each without a context), an empty
// line, "Stack:" padded to 21 and "Memory Dump:", their dash line and the dump lines.
std::string BuildCpuSection(const std::optional<ReportRegisters>& context, uint32_t stackPointer,
                            uint32_t exceptionAddress, const IAsmMemory& memory, const ReportOptions& options);

} // namespace scryer
