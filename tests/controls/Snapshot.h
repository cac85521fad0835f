// Painting into an off-screen bitmap like the screen's and reading the pixels back.
#pragma once

#include "controls/ColorPalette_win.h"
#include "controls/window/uiCanvas_win.h"
#include "controls/window/uiControl_win.h"

#include <memory>

namespace ctl::test {

// An off-screen bitmap like the screen's, to paint controls into and read back.
class Snapshot {
public:
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    Snapshot(int w, int h)
    {
        HDC screen = ::GetDC(nullptr);
        dc_ = ::CreateCompatibleDC(screen);
        bitmap_ = ::CreateCompatibleBitmap(screen, w, h);
        ::ReleaseDC(nullptr, screen);
        old_ = ::SelectObject(dc_, bitmap_);
        // On a palette display the controls draw through the shared palette: read back through it.
        if (HPALETTE palette = GetHalftonePalette()) {
            ::SelectPalette(dc_, palette, FALSE);
            ::RealizePalette(dc_);
        }
    }
    ~Snapshot()
    {
        ::SelectObject(dc_, old_);
        ::DeleteObject(bitmap_);
        ::DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    TColor At(int x, int y) const { return TColor(::GetPixel(dc_, x, y)); }
    // What the bitmap keeps of a colour: itself, or on a palette display the nearest entry.
    TColor Shown(TColor colour) const { return TColor(::GetNearestColor(dc_, ColorToRGB(colour))); }
    int Count(const TRect& r, TColor colour) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += At(x, y) == colour;
        return n;
    }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

// A windowless control painted on its own.
inline std::unique_ptr<Snapshot> Shoot(ui::GraphicControl& control)
{
    auto shot = std::make_unique<Snapshot>(control.Width(), control.Height());
    ui::Canvas canvas(shot->dc());
    control.Paint(canvas);
    return shot;
}

} // namespace ctl::test
