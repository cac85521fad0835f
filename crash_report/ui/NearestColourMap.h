// Maps true colours to the nearest entry of a palette (squared RGB distance, lowest index on ties).
// Exact for every colour; fast for the millions of pixels of a screen.
#pragma once

#include "crash_report/ui/ScreenImage.h"

#include <vector>

namespace scryer {

class NearestColourMap {
public:
    NearestColourMap(const Palette256& palette, size_t count);
    // Index of the nearest palette colour to 0x00RRGGBB.
    uint8_t IndexOf(uint32_t rgb);

private:
    struct CacheSlot {
        uint32_t Colour = 0xFFFFFFFF; // never a 0x00RRGGBB value
        uint8_t Index = 0;
    };
    uint8_t Search(uint32_t rgb, size_t cell);
    void BuildCell(size_t cell);

    const Palette256& palette_;
    size_t count_;
    // Screens repeat few colours: one slot per 5-5-5 colour, checked against the full colour.
    std::vector<CacheSlot> cache_;
    // Per 5-5-5 cell (made on first use): the entries that can be nearest to some colour of the
    // cell, in index order, so a search looks at a few entries instead of all.
    std::vector<int32_t> cellStart_;
    std::vector<uint8_t> cellCount_;
    std::vector<uint8_t> candidates_;
};

} // namespace scryer
