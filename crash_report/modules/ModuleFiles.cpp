/*
 * Finds and reads debug files kept next to a module, up to kMaxFileSize (256 MiB) each.
 */
#include "crash_report/modules/ModuleFiles.h"

#include <fstream>

namespace scryer {

namespace {
constexpr std::streamoff kMaxFileSize = std::streamoff(256) << 20;
}

std::string DebugFileBeside(const std::string& path, std::string_view extension)
{
    const size_t separator = path.find_last_of("\\/:");
    const size_t point = path.rfind('.');
    // A point before the last separator belongs to a folder name: C:\dir.v2\app with .map gives
    // C:\dir.v2\app.map.
    const bool hasExtension = point != std::string::npos && (separator == std::string::npos || point > separator);
    return (hasExtension ? path.substr(0, point) : path) + std::string(extension);
}

bool ReadDebugFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (path.empty())
        return false;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    // A negative tellg means the size could not be learned.
    if (size < 0 || size > kMaxFileSize)
        return false;
    bytes.resize(size_t(size));
    in.seekg(0);
    // An empty file reads as true, with no bytes.
    if (size && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        bytes.clear();
        return false;
    }
    return true;
}

} // namespace scryer
