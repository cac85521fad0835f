// Colour arithmetic by percentage, two-colour gradients and the small ornaments of the link
// bar. Everything here draws through IPaintTarget, so the same code paints a GDI canvas and a
// plain pixel buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ctl {

// 0x00BBGGRR, as COLORREF; values with the top byte 0xFF name a system colour (its index in
// the low byte) and are resolved by ColorToRGB before any arithmetic.
using TColor = std::uint32_t;

constexpr TColor clSystemColor = 0xFF000000u;
constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF;
constexpr TColor clBtnFace = clSystemColor | 15, clBtnShadow = clSystemColor | 16, clBtnHighlight = clSystemColor | 20,
                 clWindow = clSystemColor | 5;

constexpr TColor RGBColor(int r, int g, int b) { return TColor(r) | TColor(g) << 8 | TColor(b) << 16; }
constexpr int RedOf(TColor c) { return int(c & 0xFF); }
constexpr int GreenOf(TColor c) { return int(c >> 8 & 0xFF); }
constexpr int BlueOf(TColor c) { return int(c >> 16 & 0xFF); }

// The system colour table behind clSystemColor values; GetSysColor on Windows. Tests replace it.
using SysColorFn = std::function<TColor(int index)>;
void SetSysColorResolver(SysColorFn resolver);
TColor ColorToRGB(TColor color);

// num / den (den > 0) to the nearest integer, halves to the even neighbour, exactly.
long long RoundHalfEven(long long num, long long den);

TColor LightenColor(TColor color, int percent);
TColor DarkenColor(TColor color, int percent);
TColor BlendColors(TColor color1, TColor color2, int percent);
// The colour of line `line` of a gradient running over [start, end) from color1 to color2.
TColor GradientLineColor(TColor color1, TColor color2, int line, int start, int end);

struct TRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const TRect&) const = default;
};

enum class GradientDir { Vertical = 0, Horizontal = 1 };

class IPaintTarget {
public:
    virtual ~IPaintTarget() = default;
    virtual void FillSolid(const TRect& r, TColor color) = 0;
    virtual TColor GetPixel(int x, int y) = 0;
    virtual void SetPixel(int x, int y, TColor color) = 0;
    // The system's gradient fill when the target has one; false leaves it to the line fallback.
    virtual bool SystemGradient(const TRect&, TColor, TColor, GradientDir) { return false; }
};

class ITextMeasure {
public:
    virtual ~ITextMeasure() = default;
    virtual int TextWidth(const std::string& text) = 0;
    virtual int TextHeight(const std::string& text) = 0;
};

// Fallback gradient: one solid line per row (vertical) or column (horizontal).
void FillGradientLines(IPaintTarget& target, TColor c1, TColor c2, const TRect& r, GradientDir dir);
void FillGradient(IPaintTarget& target, TColor c1, TColor c2, const TRect& r, GradientDir dir);
void DrawGrip(IPaintTarget& target, const TRect& r);
void DrawCorner(IPaintTarget& target, TColor color, int x, int y, int dx, int dy);

// GradientFill's 16-bit channel for an 8-bit one: v/255*65280 is exactly v*256.
constexpr std::uint16_t GradientChannel(int v) { return std::uint16_t(v << 8); }

} // namespace ctl
