// Octree colour quantiser: reduces a picture's colours to at most 256 palette entries.
#pragma once

#include "crash_report/ui/ScreenImage.h"

namespace scryer {

// Fills `palette` with the averaged colours of the octree's leaves (depth first, children in
// index order) and returns how many entries it filled; the rest are black. Only the Width columns
// of each row enter the tree. When `maxLeaves` is given it receives the most leaves the tree held
// at any moment (the reduction keeps it at 257 or less).
size_t BuildOctreePalette(const PixelImageView& image, Palette256& palette, size_t* maxLeaves = nullptr);

} // namespace scryer
