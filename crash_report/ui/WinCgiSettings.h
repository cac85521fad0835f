// What a WinCGI program reads before it answers: its command-line parameters and the request's
// settings file (an ini text the server wrote).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scryer {

// The settings file is read whole only up to this size; a larger one is no WinCGI request.
constexpr size_t kWinCgiMaxIniBytes = 102400;

// The command line split as the program's parameters are: blanks (every character up to the
// space) separate them, double quotes group blanks into one and are dropped, backslashes are
// plain characters. Element 0 is the program.
std::vector<std::string> SplitProgramParameters(std::string_view commandLine);

// The trimmed value of `key` in `[section]` of an ini text (both names without letter case);
// "" when missing. Lines end in CR LF, LF or CR; ";" starts a comment line.
std::string IniTextValue(std::string_view iniText, std::string_view section, std::string_view key);

// The output file of a WinCGI request: the third parameter, else the settings' [System]
// "Output File"; "" when the settings carry no [CGI] "Request Method" (no WinCGI request).
std::string WinCgiOutputFileName(const std::vector<std::string>& parameters, std::string_view iniText);

} // namespace scryer
