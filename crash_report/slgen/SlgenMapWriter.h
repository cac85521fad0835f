// The generator's model as a text map: one code segment per unit, the procedures as publics, and
// the line numbers of each unit. Offsets count from the start of the code at relative address
// 0x1000; line pairs rise across the whole map, as the reader takes them.
#pragma once

#include "SlgenModel.h"

#include <string>

namespace slgen {

std::string TextMap(const Model& model);

} // namespace slgen
