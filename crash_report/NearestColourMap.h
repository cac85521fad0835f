// Maps true colours to the nearest entry of a palette (squared RGB distance, lowest index on ties).
#pragma once

#include "crash_report/ScreenImage.h"

#include <vector>

namespace scryer {

class NearestColourMap {
public:
    NearestColourMap(const Palette256& palette, size_t count);
    // Index of the nearest palette colour to 0x00RRGGBB.
    uint8_t IndexOf(uint32_t rgb);

private:
    struct CacheSlot {
        uint32_t Colour = 0xFFFFFFFF;  // never a 0x00RRGGBB value
        uint8_t Index = 0;
    };
    uint8_t Search(uint32_t rgb) const;

    const Palette256& palette_;
    size_t count_;
    // Screens repeat few colours: one slot per 5-5-5 colour, checked against the full colour.
    std::vector<CacheSlot> cache_;
};

} // namespace scryer
