/*
 * Percentage colour arithmetic on 8-bit channels with exact half-to-even rounding, plus gradient
 * and ornament painting through IPaintTarget. Each operation first passes its colours through
 * ColorToRGB, which resolves system colours with a replaceable resolver, so the channel maths
 * never sees the top byte. FillGradient tries the target's own gradient and falls back to one
 * solid line per row or column, coloured by GradientLineColor.
 */
#include "controls/GraphUtils.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ctl {

namespace {

SysColorFn& Resolver()
{
#ifdef _WIN32
    // A function-local static exists before its first use, even when called from static
    // initialisers, and SetSysColorResolver replaces it in place.
    static SysColorFn resolver = [](int index) { return TColor(::GetSysColor(index)); };
#else
    // A light grey face and the usual shades, so portable code has sensible system colours.
    static SysColorFn resolver = [](int index) -> TColor {
        switch (index) {
        case 5: return clWhite;
        case 15: return RGBColor(240, 240, 240);
        case 16: return RGBColor(160, 160, 160);
        case 20: return clWhite;
        default: return clBlack;
        }
    };
#endif
    return resolver;
}

template <typename ChannelFn> TColor MapChannels(TColor color, ChannelFn fn)
{
    color = ColorToRGB(color);
    return RGBColor(fn(RedOf(color)), fn(GreenOf(color)), fn(BlueOf(color)));
}

template <typename ChannelFn> TColor MapChannels2(TColor c1, TColor c2, ChannelFn fn)
{
    c1 = ColorToRGB(c1);
    c2 = ColorToRGB(c2);
    return RGBColor(fn(RedOf(c1), RedOf(c2)), fn(GreenOf(c1), GreenOf(c2)), fn(BlueOf(c1), BlueOf(c2)));
}

int Clamp8(long long v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

} // namespace

void SetSysColorResolver(SysColorFn resolver) { Resolver() = std::move(resolver); }

TColor ColorToRGB(TColor color)
{
    if ((color & 0xFF000000u) == clSystemColor)
        return Resolver()(int(color & 0xFF)) & 0xFFFFFF;
    return color & 0xFFFFFF;
}

long long RoundHalfEven(long long num, long long den)
{
    long long q = num / den, r = num % den; // truncates towards zero
    if (r < 0) {
        q -= 1;
        r += den;
    }
    // now num = q*den + r with 0 <= r < den
    if (2 * r > den || (2 * r == den && (q & 1) != 0))
        ++q;
    return q;
}

TColor LightenColor(TColor color, int percent)
{
    // Moves each channel percent of the way towards 255: v = 100 at 40 percent gives 100 + 62 =
    // 162.
    return MapChannels(color, [&](int v) { return Clamp8(v + RoundHalfEven((255LL - v) * percent, 100)); });
}

TColor DarkenColor(TColor color, int percent)
{
    return MapChannels(color, [&](int v) { return Clamp8(v + RoundHalfEven(-1LL * v * percent, 100)); });
}

TColor BlendColors(TColor color1, TColor color2, int percent)
{
    // Percent 0 gives color1 and 100 gives color2; a = 0, b = 255 at 25 percent rounds 63.75 to
    // 64.
    return MapChannels2(color1, color2,
                        [&](int a, int b) { return Clamp8(a + RoundHalfEven(1LL * (b - a) * percent, 100)); });
}

TColor GradientLineColor(TColor color1, TColor color2, int line, int start, int end)
{
    // rnd((c2 - c1) * t + c1) with t = (line - start) / (end - start), as one exact fraction.
    const long long num = line - start, den = end - start;
    return MapChannels2(color1, color2,
                        [&](int a, int b) { return Clamp8(RoundHalfEven((b - a) * num + a * den, den)); });
}

void FillGradientLines(IPaintTarget& target, TColor c1, TColor c2, const TRect& r, GradientDir dir)
{
    if (dir == GradientDir::Vertical) {
        for (int y = r.top; y < r.bottom; ++y)
            target.FillSolid({r.left, y, r.right, y + 1}, GradientLineColor(c1, c2, y, r.top, r.bottom));
    } else {
        for (int x = r.left; x < r.right; ++x)
            target.FillSolid({x, r.top, x + 1, r.bottom}, GradientLineColor(c1, c2, x, r.left, r.right));
    }
}

void FillGradient(IPaintTarget& target, TColor c1, TColor c2, const TRect& r, GradientDir dir)
{
    c1 = ColorToRGB(c1);
    c2 = ColorToRGB(c2);
    if (!target.SystemGradient(r, c1, c2, dir))
        FillGradientLines(target, c1, c2, r, dir);
}

void DrawGrip(IPaintTarget& target, const TRect& r)
{
    const TColor light = LightenColor(clBtnFace, 40), dark = DarkenColor(clBtnFace, 10);
    int x = r.left;
    for (int i = r.top; i < r.bottom; i += 3) {
        target.FillSolid({x + 1, i + 1, x + 3, i + 3}, light);
        target.FillSolid({x, i, x + 2, i + 2}, dark);
        // Dots every 3 rows alternate between columns left and left + 3. Each dot is a light
        // square one pixel below and right of a dark one.
        x = (i - r.top) % 6 == 0 ? r.left + 3 : r.left;
    }
}

void DrawCorner(IPaintTarget& target, TColor color, int x, int y, int dx, int dy)
{
    const TColor light = LightenColor(color, 20);
    target.SetPixel(x, y + 2 * dy, light);
    target.SetPixel(x + dx, y + dy, light);
    target.SetPixel(x + 2 * dx, y, light);
    const int blended[4][2] = {{x + 2 * dx, y + dy}, {x + dx, y + 2 * dy}, {x + dx, y}, {x, y + dy}};
    for (const auto& p : blended)
        target.SetPixel(p[0], p[1], BlendColors(target.GetPixel(p[0], p[1]), color, 25));
}

} // namespace ctl
