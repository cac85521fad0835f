/*
 * Splits and rewrites Windows-style path texts as plain strings; NameStart and ExtensionStart find
 * the cut points that the public functions slice at, and nothing touches the file system.
 */
#include "crash_report/base/FileNameText.h"

#include "crash_report/base/TextHelpers.h"

namespace scryer {

namespace {

size_t NameStart(std::string_view path)
{
    // Both backslash and colon end a folder: "C:\a\b.dll" gives 5, "C:b.dll" gives 2, and a bare
    // name gives 0.
    size_t at = path.find_last_of("\\:");
    return at == std::string_view::npos ? 0 : at + 1;
}

size_t ExtensionStart(std::string_view path)
{
    size_t dot = path.find_last_of('.');
    // A dot in a folder part is no extension: in "C:\a.b\c" the dot at 4 lies before the name
    // start 7, so the extension is empty and ChangeFileExt appends at the end.
    if (dot == std::string_view::npos || dot < NameStart(path))
        return path.size();
    return dot;
}

} // namespace

std::string IncludeTrailingBackslash(const std::string& folder)
{
    std::string out(folder);
    if (out.empty() || out.back() != '\\')
        out.push_back('\\');
    return out;
}

std::string ExtractFilePath(std::string_view path) { return std::string(path.substr(0, NameStart(path))); }

std::string ExtractFileName(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string ExtractFileExt(std::string_view path) { return std::string(path.substr(ExtensionStart(path))); }

std::string ChangeFileExt(std::string_view path, std::string_view extension)
{
    return std::string(path.substr(0, ExtensionStart(path))).append(extension);
}

std::string RemoveVsHost(std::string_view name) { return ReplaceAll(name, ".vshost", ""); }

std::string FileNameSafeText(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
            c = '_';
    return out;
}

std::string CutNativePrefix(const std::string& name)
{
    if (name.find('?') == std::string::npos)
        return name;
    const size_t colon = name.find(':');
    if (colon == std::string::npos || colon == 0)
        return name;
    return name.substr(colon - 1);
}

} // namespace scryer
