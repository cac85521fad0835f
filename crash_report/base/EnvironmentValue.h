// Process environment and clock facts the texts are expanded with.
#pragma once

#include <string>

namespace scryer {

// The value of an environment variable ("" when unset). Windows names are case-insensitive.
std::string EnvironmentValue(const std::string& name);

// Local time minus UTC in minutes, daylight saving included (India +330, Newfoundland -210).
int UtcOffsetMinutes();

} // namespace scryer
