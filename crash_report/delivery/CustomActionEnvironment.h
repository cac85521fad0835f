// The environment variables a custom program started by the delivery reads about the exception.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace scryer {

struct CustomActionValues {
    std::string mainModuleName, mainModuleDescription, mainModuleVersion;
    std::string exceptionModuleName, exceptionModuleDescription, exceptionModuleVersion;
    std::string message;
    std::string report;
};

// The system takes a variable of at most this many characters; a longer report is cut.
constexpr size_t kEnvironmentValueLimit = 32766;

// The nine variables, names and values in order.
std::vector<std::pair<std::string, std::string>> CustomActionVariables(const CustomActionValues& values);
// Sets them in the process's environment (read them back with GetEnvironmentVariableA: the C
// run-time's getenv keeps a copy of its own).
void SetCustomActionEnvironment(const CustomActionValues& values);

} // namespace scryer
