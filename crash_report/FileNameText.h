// File-name texts handled as strings (Windows conventions: "\" and ":" end a folder).
#pragma once

#include <string>
#include <string_view>

namespace scryer {

// "\" added when missing; "" gives "\".
std::string IncludeTrailingBackslash(std::string_view folder);
// Folder part with its trailing delimiter ("C:\a\" of "C:\a\b.dll").
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);
// ".dll" of "C:\a\b.dll"; "" when the name has no dot.
std::string ExtractFileExt(std::string_view path);
std::string ChangeFileExt(std::string_view path, std::string_view extension);
// Every ".vshost" removed (the debugger's hosting process name of a program).
std::string RemoveVsHost(std::string_view name);
// A computer name fit for a file name: " * / : < > ? \ | become "_".
std::string FileSafeComputerName(std::string_view name);
// A native module path ("\??\C:\a.dll", "\\?\C:\a.dll") cut to begin at its drive letter; a
// path without a drive (UNC) stays as it is.
std::string DosModulePath(std::string_view path);

} // namespace scryer
