/*
 * Sets each variable with setenv, overwriting any existing value because of the 1.
 */
#include "crash_report/delivery/CustomActionEnvironment.h"

#include <cstdlib>

namespace scryer {

void SetCustomActionEnvironment(const CustomActionValues& values)
{
    for (const auto& [name, value] : CustomActionVariables(values))
        setenv(name.c_str(), value.c_str(), 1);
}

} // namespace scryer
