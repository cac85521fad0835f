#include "crash_report/ui/NearestColourMap.h"

#include <algorithm>

namespace scryer {

namespace {

constexpr size_t CellCount = 32768;

size_t CellOf(uint32_t rgb) { return ((rgb >> 9) & 0x7C00) | ((rgb >> 6) & 0x3E0) | ((rgb >> 3) & 0x1F); }

// Squared distance from a value to the range lo..lo+7, nearest and farthest.
int NearGap(int value, int lo) { return value < lo ? lo - value : (value > lo + 7 ? value - lo - 7 : 0); }
int FarGap(int value, int lo) { return std::max(value - lo, lo + 7 - value); }

} // namespace

NearestColourMap::NearestColourMap(const Palette256& palette, size_t count)
    : palette_(palette), count_(count < 1 ? 1 : (count > 256 ? 256 : count)), cache_(CellCount),
      cellStart_(CellCount, -1), cellCount_(CellCount, 0)
{
}

uint8_t NearestColourMap::IndexOf(uint32_t rgb)
{
    rgb &= 0xFFFFFF;
    const size_t cell = CellOf(rgb);
    CacheSlot& slot = cache_[cell];
    if (slot.Colour != rgb) {
        slot.Colour = rgb;
        slot.Index = Search(rgb, cell);
    }
    return slot.Index;
}

// Keeps every entry whose nearest possible distance to the cell is within the smallest farthest
// distance of any entry: the nearest entry of each colour of the cell, and its ties, are among them.
void NearestColourMap::BuildCell(size_t cell)
{
    const int r = int(cell >> 10) << 3, g = int(cell >> 5 & 0x1F) << 3, b = int(cell & 0x1F) << 3;
    int bound = 1 << 30;
    for (size_t i = 0; i < count_; ++i) {
        const int dr = FarGap(palette_[i].Red, r), dg = FarGap(palette_[i].Green, g), db = FarGap(palette_[i].Blue, b);
        bound = std::min(bound, dr * dr + dg * dg + db * db);
    }
    cellStart_[cell] = int32_t(candidates_.size());
    for (size_t i = 0; i < count_; ++i) {
        const int dr = NearGap(palette_[i].Red, r), dg = NearGap(palette_[i].Green, g),
                  db = NearGap(palette_[i].Blue, b);
        if (dr * dr + dg * dg + db * db <= bound)
            candidates_.push_back(uint8_t(i));
    }
    cellCount_[cell] = uint8_t(candidates_.size() - size_t(cellStart_[cell]) - 1); // count - 1 fits 0..255
}

uint8_t NearestColourMap::Search(uint32_t rgb, size_t cell)
{
    if (cellStart_[cell] < 0)
        BuildCell(cell);
    const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    const uint8_t* candidate = candidates_.data() + cellStart_[cell];
    const size_t count = size_t(cellCount_[cell]) + 1;
    uint8_t best = candidate[0];
    int bestDistance = 3 * 256 * 256;
    for (size_t k = 0; k < count; ++k) {
        const PaletteEntry& e = palette_[candidate[k]];
        const int dr = r - e.Red, dg = g - e.Green, db = b - e.Blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate[k];
        }
    }
    return best;
}

} // namespace scryer
