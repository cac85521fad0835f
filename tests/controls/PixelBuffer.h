// A plain pixel surface for drawing tests: every pixel starts at a fill colour.
#pragma once

#include "controls/GraphUtils.h"

#include <vector>

namespace ctl::test {

// Keeps w*h colours row by row in one vector. Writes outside the surface are dropped, and reads
// outside return 0xFFFFFFFF.
class PixelBuffer : public IPaintTarget {
public:
    PixelBuffer(int w, int h, TColor fill) : w_(w), h_(h), px_(size_t(w) * h, fill) {}
    void FillSolid(const TRect& r, TColor color) override
    {
        // Counted before any clipping, so an empty or off-surface rectangle still counts as a
        // fill. Each pixel goes through SetPixel, which does the clipping.
        ++fills;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                SetPixel(x, y, color);
    }
    // The index y*w+x is computed in size_t, matching the vector's size.
    TColor GetPixel(int x, int y) override { return Inside(x, y) ? px_[size_t(y) * w_ + x] : 0xFFFFFFFFu; }
    void SetPixel(int x, int y, TColor color) override
    {
        if (Inside(x, y))
            px_[size_t(y) * w_ + x] = color;
    }
    int fills = 0;

private:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    int w_, h_;
    std::vector<TColor> px_;
};

} // namespace ctl::test
