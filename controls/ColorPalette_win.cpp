/*
 * Reads the screen's colour depth once, during static initialisation, into a function-local
 * singleton. On low-colour screens it also creates one halftone palette on first request, which
 * the singleton deletes at program exit.
 */
#include "controls/ColorPalette_win.h"

namespace ctl {

namespace {

struct Display {
    int bitsPerPixel = 0;
    bool lowColor = false;
    HPALETTE palette = nullptr;
    Display()
    {
        HDC dc = ::GetDC(nullptr);
        bitsPerPixel = ::GetDeviceCaps(dc, BITSPIXEL);
        // Colours per pixel come from bits times planes. Anything below 9 leaves at most 256
        // colours, the case that needs a palette.
        lowColor = bitsPerPixel * ::GetDeviceCaps(dc, PLANES) < 9;
        ::ReleaseDC(nullptr, dc);
    }
    ~Display()
    {
        if (palette)
            ::DeleteObject(palette);
    }
};

Display& TheDisplay()
{
    static Display display;
    return display;
}

[[maybe_unused]] const bool displayRead = (TheDisplay(), true);

} // namespace

bool IsLowColorDisplay() { return TheDisplay().bitsPerPixel < 9; }

HPALETTE GetHalftonePalette()
{
    Display& d = TheDisplay();
    if (d.lowColor && !d.palette) {
        HWND desktop = ::GetDesktopWindow();
        HDC dc = ::GetDC(desktop);
        d.palette = ::CreateHalftonePalette(dc);
        ::ReleaseDC(desktop, dc);
    }
    return d.lowColor ? d.palette : nullptr;
}

} // namespace ctl
