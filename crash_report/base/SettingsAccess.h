// Settings files (ini) and registry values the library reads and writes.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

// The library's settings file (dialog placement, list column widths, the sender's e-mail), in the
// per-user library folder.
inline constexpr const char* kScryerSettingsFile = "ScryerLog.ini";

// Values up to 2048 characters. A file name without a folder lives in ScryerUserFolder(); the path
// is made writable first (MakeWritablePath).
std::string ReadIniText(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& fallback);
bool WriteIniText(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value);

// A string value (REG_SZ or REG_EXPAND_SZ, unexpanded) of a key under a root key (an HKEY value);
// a leading backslash of the path is dropped. Empty when missing, of another type, or unreadable.
// A value stored without its terminator comes back whole.
std::string ReadRegistryText(uintptr_t rootKey, const std::string& keyPath, const std::string& valueName);

} // namespace scryer
