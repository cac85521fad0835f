// Texts with environment variables between percent signs ("%TEMP%\log").
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace scryer {

using EnvironmentLookup = std::function<std::string(const std::string& name)>;

// Each "%" followed by [0-9A-Za-z_]* and a closing "%" is replaced by the variable's value
// ("%%" names the empty variable and vanishes). A "%" not so closed stays, and the scan goes on
// with the next character. Inserted values are not scanned again.
std::string ExpandEnvironmentText(std::string_view text, const EnvironmentLookup& lookup);
// The same with the process environment (DefaultEnvironmentValue).
std::string ExpandEnvironmentText(std::string_view text);

// The process environment, plus the command interpreter's pseudo-variables CD, DATE and TIME
// (current folder, "yyyy-mm-dd", "hh:nn:ss" local time) when the environment has no such variable.
std::string DefaultEnvironmentValue(const std::string& name);

} // namespace scryer
