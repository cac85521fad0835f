// Turns a captured true-colour picture into the 8-bit palette picture the PNG is written from.
#pragma once

#include "crash_report/ui/ScreenImage.h"

namespace scryer {

// Palette from the octree quantiser, every pixel mapped to its nearest palette colour. The same
// bytes on every platform (no display driver takes part). Rows keep the 4-byte stride; padding
// columns are 0.
IndexedImage ConvertTo8Bit(const PixelImageView& image);

} // namespace scryer
