// A file's version resource as reports show it.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

struct FileVersionFacts {
    std::string description; // FileDescription of the first translation
    std::string version;     // fixed file version; empty for 0.0.0.0 or no resource
};

// Read by path, never by loading the file as a module.
FileVersionFacts ReadFileVersionFacts(const std::string& path);
// ProductVersion of the first translation (drivers).
std::string ReadProductVersion(const std::string& path);
// The low 32 bits of the size of the first file matching path; 0 when none.
uint32_t FileSizeOf(const std::string& path);

} // namespace scryer
