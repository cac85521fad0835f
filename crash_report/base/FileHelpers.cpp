/*
 * File helpers shared by both platforms: whole-file reads, the name part of a path, and name tests
 * built on ModuleFileName and the computer name.
 */
#include "crash_report/base/FileHelpers.h"

#include "crash_report/base/SystemNames.h"

#include <fstream>
#include <iterator>

namespace scryer {

bool ModuleHasFileName(uintptr_t module) { return !ModuleFileName(module).empty(); }

std::string ComputerNameForFiles() { return FileNameSafeText(ComputerNameText()); }

std::optional<std::string> FileContent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Read in binary mode, so the bytes come back unchanged, with no line-end translation.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace scryer
