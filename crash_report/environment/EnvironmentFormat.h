// How the report's environment values are written: pure text rules, the system queries apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scryer {

// "N Mb": bytes / 1,048,576 rounded half up.
std::string MegabytesText(uint64_t bytes);
// "N.## Gb": bytes / 1,073,741,824 with at most two decimals (trailing zeros dropped), always a ".".
std::string GigabytesText(uint64_t bytes);
// "1.2.3.4" of a fixed file version; empty for "0.0.0.0".
std::string FileVersionText(uint32_t versionMs, uint32_t versionLs);
// name + " - (" description ")" when there is a description.
std::string NameWithDescription(const std::string& name, const std::string& description);
// "%08X"; empty for 0.
std::string AddressText(uint32_t address);
// The message with a "." added unless it already ends with one.
std::string MessageWithPeriod(const std::string& message);
// How the faulting instruction touched the data address (the access violation's first parameter).
enum class AccessKind : uint32_t { Read = 0, Write = 1, Execute = 8 };
// "Access violation at address 0040100A in module 'a.exe'. Read of address 00000000".
std::string AccessViolationText(uint32_t address, const std::string& module, uint32_t accessKind, uint32_t dataAddress);
// Control characters other than CR and LF become blanks; cut at 256 characters.
std::string CleanWindowText(std::string_view text);
// The privilege name padded to 31, " - ON"/" - OFF", CR LF.
std::string PrivilegeLine(const std::string& name, bool enabled);
// Each parameter in double quotes, separated by one blank.
std::string QuotedParameters(const std::vector<std::string>& parameters);
// "ProcessorNameString" trimmed, else vendor " - " identifier, else "Unknown processor".
std::string ProcessorText(const std::string& nameString, const std::string& vendor, const std::string& identifier);
// "%d x %d, %d bit".
std::string DisplayModeText(int width, int height, int bitsPerPixel);
// name " (driver " version " - RAM " n " MB)" with known memory (in bytes), else name " (driver " version ")";
// no driver part at all when the version is empty too.
std::string VideoCardText(const std::string& name, const std::string& driverVersion, uint64_t memoryBytes);
// driver " (driver " version-without-blanks ")"; empty without a driver.
std::string PrinterText(const std::string& driver, const std::string& productVersion);
// "/path:" folder of the first parameter starting with it; empty when none.
std::string PathOption(const std::vector<std::string>& parameters);
// The registry text's first NUL ends it, and it is cut at 2048 characters.
std::string BoundedRegistryText(std::string_view text);

} // namespace scryer
