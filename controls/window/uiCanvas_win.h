// A drawing surface over a device context: the font, brush and pen of the moment, and the few
// GDI operations the controls use. Fonts are made once per description and kept.
#pragma once

#include "controls/GraphUtils.h"

#include <windows.h>

#include <string>

namespace ui {

using ctl::TColor;
using ctl::TRect;

struct FontSpec {
    std::string name = "MS Sans Serif";
    int height = -11;
    bool bold = false;
    bool underline = false;
    TColor color = ctl::clBlack;
    bool operator==(const FontSpec&) const = default;
};

HFONT FontHandle(const FontSpec& font);
RECT ToRECT(const TRect& r);

// True when msimg32's GradientFill was found at start (false also when switched off for tests).
bool HasSystemGradient();
void UseSystemGradient(bool use);

class Canvas : public ctl::IPaintTarget, public ctl::ITextMeasure {
public:
    explicit Canvas(HDC dc);
    ~Canvas() override;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Handle() const { return dc_; }

    void SetFont(const FontSpec& font);
    const FontSpec& Font() const { return font_; }
    void SetBrushColor(TColor color)
    {
        brushColor_ = color;
        clearBrush_ = false;
    }
    void SetClearBrush() { clearBrush_ = true; }
    void SetPenColor(TColor color) { penColor_ = color; }

    void FillRect(const TRect& r) { FillSolid(r, brushColor_); }
    void RoundRect(const TRect& r, int cornerW, int cornerH); // outline in the pen colour
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // DrawTextA with the current font colour; a clear brush draws transparently.
    void DrawText(const std::string& text, const TRect& r, UINT format);
    void DrawFocusRect(const TRect& r);
    void DrawFrameControl(const TRect& r, UINT type, UINT state);
    void SelectPalette(HPALETTE palette);

    // IPaintTarget
    void FillSolid(const TRect& r, TColor color) override;
    TColor GetPixel(int x, int y) override;
    void SetPixel(int x, int y, TColor color) override;
    bool SystemGradient(const TRect& r, TColor c1, TColor c2, ctl::GradientDir dir) override;
    // ITextMeasure
    int TextWidth(const std::string& text) override;
    int TextHeight(const std::string& text) override;

private:
    HDC dc_;
    int saved_;
    FontSpec font_;
    TColor brushColor_ = ctl::clWhite, penColor_ = ctl::clBlack;
    bool clearBrush_ = false;
};

} // namespace ui
