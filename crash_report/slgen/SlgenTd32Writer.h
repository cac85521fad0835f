// The generator's model as TD32 symbol data ("<module>.tds"): a names subsection, a module
// subsection per segment, the procedures as global procedure symbols, and a source module per unit
// with its line table. Offsets count from the start of the code at relative address 0x1000.
// Segment sizes are written as the distance to the segment's last byte, since the reader takes the
// end as part of the segment; line numbers above 65535 do not fit and are written as 65535.
#pragma once

#include "SlgenModel.h"

#include <cstdint>
#include <vector>

namespace slgen {

std::vector<uint8_t> Td32Data(const Model& model);

} // namespace slgen
