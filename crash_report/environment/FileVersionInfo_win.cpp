/*
 * Reads a file's version resource by path through entry points looked up at run time, and takes
 * from it the fixed file version and string values of the first listed translation. ReadResource
 * fills the buffer that both query helpers then read, and it alone checks that VerQueryValueA was
 * found, so the queries may run only after it succeeded. The file size comes from the file's
 * attributes instead.
 */
#include "crash_report/environment/FileVersionInfo.h"

#include "crash_report/environment/EnvironmentFormat.h"
#include "crash_report/environment/EnvironmentImports_win.h"

#include <cstdio>
#include <vector>

namespace scryer {
namespace {

bool ReadResource(const std::string& path, std::vector<char>& data)
{
    const EnvironmentImportTable& api = EnvironmentImports();
    // All three entry points are needed, because the later queries call VerQueryValueA without
    // checking it; a missing one, or an empty path, reports no resource.
    if (!api.GetFileVersionInfoSizeA || !api.GetFileVersionInfoA || !api.VerQueryValueA || path.empty())
        return false;
    DWORD ignored = 0;
    const DWORD size = api.GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // A size of 0 means no resource or an unreadable file; a resource above 16 MiB is refused
    // rather than allocated.
    if (size == 0 || size > 16 * 1024 * 1024)
        return false;
    data.assign(size, 0);
    return api.GetFileVersionInfoA(path.c_str(), 0, size, data.data()) != FALSE;
}

std::string StringOfFirstTranslation(const std::vector<char>& data, const char* name)
{
    const EnvironmentImportTable& api = EnvironmentImports();
    void* value = nullptr;
    UINT length = 0;
    // Each translation entry is two WORDs, language then code page, so fewer than 4 bytes means
    // none is listed; only the first entry is used.
    if (!api.VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return {};
    const WORD* translation = static_cast<const WORD*>(value);
    char key[80];
    // The two WORDs are printed as 4 hex digits each, so language 0x0409 and code page 0x04B0 give
    // \StringFileInfo\040904B0\FileDescription, well inside the 80-char key.
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04X%04X\\%s", translation[0], translation[1], name);
    value = nullptr;
    length = 0;
    if (!api.VerQueryValueA(data.data(), key, &value, &length) || !value || length == 0)
        return {};
    return BoundedRegistryText(std::string_view(static_cast<const char*>(value), length));
}

} // namespace

FileVersionFacts ReadFileVersionFacts(const std::string& path)
{
    FileVersionFacts facts;
    std::vector<char> data;
    if (!ReadResource(path, data))
        return facts;
    void* value = nullptr;
    UINT length = 0;
    // The root block "\" is the fixed info; a shorter value leaves the version empty, but the
    // description is still read.
    if (EnvironmentImports().VerQueryValueA(data.data(), "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        facts.version = FileVersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    }
    facts.description = StringOfFirstTranslation(data, "FileDescription");
    return facts;
}

std::string ReadProductVersion(const std::string& path)
{
    std::vector<char> data;
    return ReadResource(path, data) ? StringOfFirstTranslation(data, "ProductVersion") : std::string();
}

uint32_t FileSizeOf(const std::string& path)
{
    // The file's own attributes, not a search of its folder (see FileDateTime).
    WIN32_FILE_ATTRIBUTE_DATA found;
    // Only the low 32 bits of the size are kept, and a failed lookup gives 0.
    return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &found) ? found.nFileSizeLow : 0;
}

} // namespace scryer
