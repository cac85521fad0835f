/*
 * Wraps a device context for painting. The Canvas saves the DC state when built and restores it
 * when destroyed, so everything it selected is dropped in one step. Pens and brushes for single
 * operations are made, selected, used and deleted on the spot. Fonts come from a process-wide
 * cache keyed by name, height, weight and underline, and the cache never deletes them. Gradients
 * use msimg32's GradientFill only when it was found and is not switched off; otherwise
 * SystemGradient returns false without drawing.
 */
#include "controls/window/uiCanvas_win.h"

#include <map>
#include <tuple>

namespace ui {

namespace {

using GradientFillFn = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

struct Msimg32 {
    // The library is loaded once per process and freed when the static object is destroyed at
    // exit.
    HMODULE module = ::LoadLibraryA("msimg32.dll");
    GradientFillFn gradientFill =
        module ? reinterpret_cast<GradientFillFn>(reinterpret_cast<void*>(::GetProcAddress(module, "GradientFill")))
               : nullptr;
    // Cleared by UseSystemGradient; HasSystemGradient then reports false even though the function
    // was found.
    bool use = true;
    ~Msimg32()
    {
        if (module)
            ::FreeLibrary(module);
    }
};

Msimg32& Gradient()
{
    static Msimg32 lib;
    return lib;
}

// Loaded with the program, as the rest of the drawing set-up.
[[maybe_unused]] const bool gradientBound = Gradient().gradientFill != nullptr;

} // namespace

// gradientBound is set during static initialisation, so msimg32 is loaded at program start rather
// than at the first gradient.
bool HasSystemGradient() { return gradientBound && Gradient().use; }
void UseSystemGradient(bool use) { Gradient().use = use; }

HFONT FontHandle(const FontSpec& font)
{
    // Colour is not part of the key, because it is applied as the text colour at draw time. A
    // failed CreateFontA stores a null handle, which is then returned for that description every
    // time.
    static std::map<std::tuple<std::string, int, bool, bool>, HFONT> fonts;
    auto key = std::make_tuple(font.name, font.height, font.bold, font.underline);
    auto it = fonts.find(key);
    if (it == fonts.end()) {
        HFONT h = ::CreateFontA(font.height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, font.underline, FALSE,
                                DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, font.name.c_str());
        it = fonts.emplace(key, h).first;
    }
    return it->second;
}

RECT ToRECT(const TRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// SaveDC runs before the font is selected, so RestoreDC in the destructor also puts back the DC's
// original font.
Canvas::Canvas(HDC dc) : dc_(dc), saved_(::SaveDC(dc)) { ::SelectObject(dc_, FontHandle(font_)); }

Canvas::~Canvas() { ::RestoreDC(dc_, saved_); }

void Canvas::SetFont(const FontSpec& font)
{
    font_ = font;
    ::SelectObject(dc_, FontHandle(font_));
}

void Canvas::RoundRect(const TRect& r, int cornerW, int cornerH)
{
    HPEN pen = ::CreatePen(PS_SOLID, 1, ctl::ColorToRGB(penColor_));
    HGDIOBJ oldPen = ::SelectObject(dc_, pen);
    // The null brush makes RoundRect draw only the outline. The old pen and brush are selected
    // back before the pen is deleted, because a GDI object must not be deleted while it is still
    // selected.
    HGDIOBJ oldBrush = ::SelectObject(dc_, ::GetStockObject(NULL_BRUSH));
    ::RoundRect(dc_, r.left, r.top, r.right, r.bottom, cornerW, cornerH);
    ::SelectObject(dc_, oldBrush);
    ::SelectObject(dc_, oldPen);
    ::DeleteObject(pen);
}

void Canvas::MoveTo(int x, int y) { ::MoveToEx(dc_, x, y, nullptr); }

void Canvas::LineTo(int x, int y)
{
    HPEN pen = ::CreatePen(PS_SOLID, 1, ctl::ColorToRGB(penColor_));
    HGDIOBJ old = ::SelectObject(dc_, pen);
    ::LineTo(dc_, x, y);
    ::SelectObject(dc_, old);
    ::DeleteObject(pen);
}

void Canvas::DrawText(const std::string& text, const TRect& r, UINT format)
{
    RECT rc = ToRECT(r);
    ::SetTextColor(dc_, ctl::ColorToRGB(font_.color));
    ::SetBkMode(dc_, clearBrush_ ? TRANSPARENT : OPAQUE);
    ::SetBkColor(dc_, ctl::ColorToRGB(brushColor_));
    ::DrawTextA(dc_, text.c_str(), int(text.size()), &rc, format);
}

void Canvas::DrawFocusRect(const TRect& r)
{
    RECT rc = ToRECT(r);
    ::SetTextColor(dc_, RGB(255, 255, 255));
    ::SetBkColor(dc_, RGB(0, 0, 0));
    ::DrawFocusRect(dc_, &rc);
}

void Canvas::DrawFrameControl(const TRect& r, UINT type, UINT state)
{
    RECT rc = ToRECT(r);
    ::DrawFrameControl(dc_, &rc, type, state);
}

void Canvas::SelectPalette(HPALETTE palette)
{
    // A null palette is ignored, and the DC keeps its current one.
    if (palette) {
        ::SelectPalette(dc_, palette, FALSE);
        ::RealizePalette(dc_);
    }
}

void Canvas::FillSolid(const TRect& r, TColor color)
{
    RECT rc = ToRECT(r);
    HBRUSH brush = ::CreateSolidBrush(ctl::ColorToRGB(color));
    ::FillRect(dc_, &rc, brush);
    ::DeleteObject(brush);
}

TColor Canvas::GetPixel(int x, int y) { return TColor(::GetPixel(dc_, x, y)); }
void Canvas::SetPixel(int x, int y, TColor color) { ::SetPixelV(dc_, x, y, ctl::ColorToRGB(color)); }

bool Canvas::SystemGradient(const TRect& r, TColor c1, TColor c2, ctl::GradientDir dir)
{
    if (!HasSystemGradient())
        return false;
    TRIVERTEX v[2] = {};
    const TColor colours[2] = {c1, c2};
    // Vertex 0 is the top-left corner in c1 and vertex 1 is the bottom-right corner in c2.
    // GRADIENT_RECT {0, 1} joins them, and dir chooses whether the colour changes downwards or
    // across.
    const int xs[2] = {r.left, r.right}, ys[2] = {r.top, r.bottom};
    for (int i = 0; i < 2; ++i) {
        v[i].x = xs[i];
        v[i].y = ys[i];
        // TRIVERTEX stores each channel as a 16-bit COLOR16, and GradientChannel supplies that
        // value from the 8-bit channel.
        v[i].Red = ctl::GradientChannel(ctl::RedOf(colours[i]));
        v[i].Green = ctl::GradientChannel(ctl::GreenOf(colours[i]));
        v[i].Blue = ctl::GradientChannel(ctl::BlueOf(colours[i]));
    }
    GRADIENT_RECT rect = {0, 1};
    // The API's own result is returned, so a failed GradientFill also reports false.
    return Gradient().gradientFill(dc_, v, 2, &rect, 1,
                                   dir == ctl::GradientDir::Vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

// Measures with the font currently selected, so SetFont must come first if the width is to match
// later drawing.
int Canvas::TextWidth(const std::string& text)
{
    SIZE size{};
    ::GetTextExtentPoint32A(dc_, text.c_str(), int(text.size()), &size);
    return size.cx;
}

int Canvas::TextHeight(const std::string& text)
{
    SIZE size{};
    ::GetTextExtentPoint32A(dc_, text.c_str(), int(text.size()), &size);
    return size.cy;
}

} // namespace ui
