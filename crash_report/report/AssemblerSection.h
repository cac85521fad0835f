// The report's assembler section: the instructions around an exception address, with location
// headers, operand names and a marker on the faulting instruction.
#pragma once

#include "crash_report/report/AsmListingSources.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

struct AssemblerSection {
    std::string title;              // "<title text>:" CR LF and a dash line; empty with no listing
    std::vector<std::string> lines; // the listing, one instruction or header per line
    std::string Listing() const;    // the lines joined by CR LF
};

// Lists the code around `exceptionAddress` (nothing when 4 bytes there are unreadable).
// `titleText` is the section's title text ("Assembler Information").
AssemblerSection BuildAssemblerSection(uint32_t exceptionAddress, const IAsmMemory& memory, const IAsmLocator& locator,
                                       const std::string& titleText);

// "<titleText>:" CR LF and dashes as wide as the widest line, at least the title plus one.
std::string AssemblerSectionTitle(const std::string& titleText, size_t widestLine);

} // namespace scryer
