// The bytes an exception table found by the unwinder may be read from: from its first byte to the
// end of the loaded image part (or memory region) that holds it, so that a damaged table cannot
// lead its reader outside.
#pragma once

#include "crash_report/base/ByteView.h"

namespace scryer {

// Empty when the address lies in no readable image part.
ByteView LsdaBytesAt(const void* lsda);

} // namespace scryer
