// Reporting an exception that another component hands over as text: its message, its class
// names and its call stack in the seven-field line format (ParseCallStackText.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace scryer {

// The dispatch result (1 = not handled). `flagged` dispatches in mode 2, else mode 0. The
// assembler and CPU sections (ReportSection::AssemblerAndCpu) are left out of this report only.
uint8_t CallScryerLog(std::string_view message, std::string_view classNames, std::string_view callStackText,
                      bool flagged);

} // namespace scryer
