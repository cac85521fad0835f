/*
 * Sets each variable in the process's environment with SetEnvironmentVariableA, replacing any
 * existing value.
 */
#include "crash_report/delivery/CustomActionEnvironment.h"

#include <windows.h>

namespace scryer {

void SetCustomActionEnvironment(const CustomActionValues& values)
{
    for (const auto& [name, value] : CustomActionVariables(values))
        SetEnvironmentVariableA(name.c_str(), value.c_str());
}

} // namespace scryer
