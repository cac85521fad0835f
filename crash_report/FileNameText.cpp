/*
 * Splits and edits Windows-style path strings without touching the file system. NameStart finds
 * where the file name begins, and ExtensionStart finds the last dot inside that name; the public
 * functions cut the path at those two offsets.
 */
#include "crash_report/FileNameText.h"

#include "crash_report/TextHelpers.h"

namespace scryer {

namespace {

size_t NameStart(std::string_view path)
{
    size_t at = path.find_last_of("\\:");
    // Without a delimiter the whole path is the name; "C:a.txt" gives 2, after the colon.
    return at == std::string_view::npos ? 0 : at + 1;
}

size_t ExtensionStart(std::string_view path)
{
    size_t dot = path.find_last_of('.');
    // A dot in a folder part does not count: for "C:\a.b\c" the name starts at 7, the dot is at 3,
    // and the extension is empty.
    if (dot == std::string_view::npos || dot < NameStart(path))
        return path.size();
    return dot;
}

} // namespace

std::string IncludeTrailingBackslash(std::string_view folder)
{
    std::string out(folder);
    if (out.empty() || out.back() != '\\')
        out.push_back('\\');
    return out;
}

std::string ExtractFilePath(std::string_view path)
{
    return std::string(path.substr(0, NameStart(path)));
}

std::string ExtractFileName(std::string_view path)
{
    return std::string(path.substr(NameStart(path)));
}

std::string ExtractFileExt(std::string_view path)
{
    return std::string(path.substr(ExtensionStart(path)));
}

std::string ChangeFileExt(std::string_view path, std::string_view extension)
{
    // Cuts at the name's last dot; a name without one just gets the extension appended.
    return std::string(path.substr(0, ExtensionStart(path))).append(extension);
}

std::string RemoveVsHost(std::string_view name)
{
    return ReplaceAll(name, ".vshost", "");
}

std::string FileSafeComputerName(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
            c = '_';
    return out;
}

std::string DosModulePath(std::string_view path)
{
    if (path.find('?') == std::string_view::npos)
        return std::string(path);
    size_t colon = path.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::string(path);
    // The drive letter sits just before the first colon: "\\?\C:\a.dll" has its colon at 5, so the
    // result starts at 4 with "C:\a.dll".
    return std::string(path.substr(colon - 1));
}

} // namespace scryer
