// The sections of a stored report, found again by the layout's separators: the dash row above the
// first table row ("-\r\n|"), the title lines with their dash lines, and the empty lines between
// the parts. Every position is clamped, so a damaged or edited log gives empty sections, never a
// fault. Returned texts carry no final CR LF.
#pragma once

#include <string>
#include <string_view>

namespace scryer {

// The first line from its eleventh character on ("6.0.14" of "ScryerLog 6.0.14").
std::string ReportVersion(std::string_view report);
// Versions compare as text: one sorting before "6.0" is the older layout without the processes
// table and the assembler listing; one before "5.0" also has the reproduce text.
bool IsOlderLayout(std::string_view version);
bool IsOldestLayout(std::string_view version);

// The banner and the header rows, trailing line breaks and blanks removed.
std::string_view ReportHeaderSection(std::string_view report);
// From the call-stack table's first dash row to the last "-" of its closing dash row.
std::string_view ReportCallStackSection(std::string_view report);
// The modules and processes tables (empty for title stubs; processes only in the current layout).
std::string_view ReportModulesSection(std::string_view report);
std::string_view ReportProcessesSection(std::string_view report);
// The assembler listing's lines (current layout only).
std::string_view ReportAssemblerSection(std::string_view report);
// Registers, stack and memory dump, from the "Registers" title on; empty when it holds no "EAX".
std::string_view ReportCPUSection(std::string_view report);
// The steps to reproduce of the oldest layout.
std::string_view ReportReproduceSection(std::string_view report);

// The text without the CR and LF characters at its end.
std::string_view TrimRightCRLF(std::string_view text);

// Where the header ends (the first table's dash row, or the end): field rows are looked for
// before it.
size_t ReportHeaderLimit(std::string_view report);

} // namespace scryer
