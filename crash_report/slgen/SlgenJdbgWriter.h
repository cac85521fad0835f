// The generator's model as binary "JDBG" debug data: delta-coded tables of units (a unit of no name
// closes a gap in the code), source files, procedures ("Class" and "Procedure" as two names) and
// lines, over a name area of packed or masked names, with a checksum. Offsets count from the
// start of the code at relative address 0x1000.
#pragma once

#include "SlgenModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace slgen {

std::vector<uint8_t> JdbgData(const Model& model);

// A name in the name area's form: packed 6-bit codes when its characters allow and it does not
// begin with a digit (which would read as another form), else masked text.
std::vector<uint8_t> JdbgName(const std::string& name);

} // namespace slgen
