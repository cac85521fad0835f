// The XML form of a report log, parsed back out of the stored report texts section by section:
// "<Doc>" with one "Log" element per report (General, CallStack, Modules, Processes, Assembler,
// CPU). Output is ASCII and well formed whatever the log holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scryer {

// The second source extension: what units of another kind than the program's own get when their
// deciphered names carry none.
inline constexpr const char* kSecondSourceExtension = ".h";

// The document of `reports` (stored report texts, oldest first); `password` deciphers enciphered
// unit and procedure names.
std::string LogToXML(const std::vector<std::string>& reports, const std::string& password);

} // namespace scryer
