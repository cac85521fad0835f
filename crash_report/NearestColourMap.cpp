/*
 * Finds the nearest palette entry to a colour by a linear search over the first count_ entries.
 * The result is cached in a slot keyed by the colour's 15-bit form.
 */
#include "crash_report/NearestColourMap.h"

namespace scryer {

NearestColourMap::NearestColourMap(const Palette256& palette, size_t count)
    : palette_(palette), count_(count < 1 ? 1 : (count > 256 ? 256 : count)), cache_(32768) {}

uint8_t NearestColourMap::IndexOf(uint32_t rgb) {
    rgb &= 0xFFFFFF;
    // Takes the top five bits of each channel: 0xFF8040 gives 31, 16 and 8, so the key is 31*1024
    // + 16*32 + 8 = 32264.
    const size_t key = ((rgb >> 9) & 0x7C00) | ((rgb >> 6) & 0x3E0) | ((rgb >> 3) & 0x1F);
    CacheSlot& slot = cache_[key];
    if (slot.Colour != rgb) {
        slot.Colour = rgb;
        slot.Index = Search(rgb);
    }
    return slot.Index;
}

uint8_t NearestColourMap::Search(uint32_t rgb) const {
    const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    size_t best = 0;
    int bestDistance = 3 * 256 * 256;
    for (size_t i = 0; i < count_; ++i) {
        const int dr = r - palette_[i].Red, dg = g - palette_[i].Green, db = b - palette_[i].Blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return uint8_t(best);
}

} // namespace scryer
