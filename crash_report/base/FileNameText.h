// File-name texts handled as strings (Windows conventions: "\" and ":" end a folder).
#pragma once

#include <string>
#include <string_view>

namespace scryer {

// "\" added when missing; "" gives "\".
std::string IncludeTrailingBackslash(const std::string& folder);
// Folder part with its trailing delimiter ("C:\a\" of "C:\a\b.dll").
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);
// ".dll" of "C:\a\b.dll"; "" when the name has no dot.
std::string ExtractFileExt(std::string_view path);
std::string ChangeFileExt(std::string_view path, std::string_view extension);
// Every ".vshost" removed (the debugger's hosting process name of a program).
std::string RemoveVsHost(std::string_view name);
// Text fit for a file name: " * / : < > ? \ | become "_".
std::string FileNameSafeText(const std::string& text);
// A native module name ("\??\C:\a\b.dll", "\\?\C:\x") cut to begin at its drive letter; names
// without a drive (a "\\?\UNC\" path) stay as they are.
std::string CutNativePrefix(const std::string& name);

} // namespace scryer
