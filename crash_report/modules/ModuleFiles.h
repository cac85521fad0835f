// Debug data kept in files beside a module: "<module>.map", ".tds", ".jdbg".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scryer {

// The module path with its extension (after the last point of the last path element) replaced by
// `extension`: where debug data beside the module is looked for.
std::string DebugFileBeside(const std::string& path, std::string_view extension);

// Reads a whole file; false when it is missing, unreadable or too large for debug data.
bool ReadDebugFile(const std::string& path, std::vector<uint8_t>& bytes);

} // namespace scryer
