#include "crash_report/ui/DialogFrameServices.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace scryer {
namespace {

std::atomic<bool> standInPainted{false};

// A stock object, never to be deleted by callers.
HFONT StandInDialogFont() { return HFONT(GetStockObject(DEFAULT_GUI_FONT)); }

HFONT MakeFont(const char* face, int points, DWORD pitchAndFamily)
{
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, pitchAndFamily, face);
}

// Created once on first call and kept for the process; every caller shares the same handle.
HFONT StandInFixedFont()
{
    static HFONT font = MakeFont("Lucida Console", 8, FIXED_PITCH | FF_MODERN);
    return font;
}

HFONT StandInSecondFixedFont()
{
    static HFONT font = MakeFont("Tahoma", 8, DEFAULT_PITCH | FF_SWISS);
    return font;
}

ScreenBox StandInPlacementArea()
{
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return {work.left, work.top, work.right, work.bottom};
}

// A width of zero or less measures at 1 pixel; DT_CALCRECT only sets the rectangle's bottom,
// nothing is drawn on the screen DC.
int StandInWrappedTextHeight(const std::string& text, int width, HFONT font)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT box{0, 0, width > 0 ? width : 1, 0};
    DrawTextA(dc, text.c_str(), int(text.size()), &box, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return box.bottom - box.top;
}

DialogFrameServices StandIns()
{
    DialogFrameServices s;
    s.dialogFont = StandInDialogFont;
    s.fixedFont = StandInFixedFont;
    s.secondFixedFont = StandInSecondFixedFont;
    s.fixedFontPointSize = [] { return 8; };
    s.ownLook = [] { return false; };
    s.dialogBrush = [] { return GetSysColorBrush(COLOR_BTNFACE); };
    s.prepareFrame = [](HWND, bool) {};
    s.paintFrame = [](HWND, unsigned, uintptr_t, const std::string&) { return false; };
    s.startAutoClose = [](HWND) {};
    s.stopAutoClose = [](HWND) {};
    s.resetAutoClose = [] {};
    s.startKeepOnTop = [](HWND) {};
    s.stopKeepOnTop = [](HWND) {};
    s.placementArea = StandInPlacementArea;
    s.wrappedTextHeight = StandInWrappedTextHeight;
    s.addReportTextGroup = [](int, const std::string&, const std::string&) {};
    s.setDialogPainted = [](bool painted) { standInPainted = painted; };
    return s;
}

DialogFrameServices& Current()
{
    static DialogFrameServices services = StandIns();
    return services;
}

template <typename T> void Take(T& into, T from)
{
    if (from)
        into = from;
}

} // namespace

void SetDialogFrameServices(const DialogFrameServices& s)
{
    DialogFrameServices merged = StandIns();
    Take(merged.dialogFont, s.dialogFont);
    Take(merged.fixedFont, s.fixedFont);
    Take(merged.secondFixedFont, s.secondFixedFont);
    Take(merged.fixedFontPointSize, s.fixedFontPointSize);
    Take(merged.ownLook, s.ownLook);
    Take(merged.dialogBrush, s.dialogBrush);
    Take(merged.prepareFrame, s.prepareFrame);
    Take(merged.paintFrame, s.paintFrame);
    Take(merged.startAutoClose, s.startAutoClose);
    Take(merged.stopAutoClose, s.stopAutoClose);
    Take(merged.resetAutoClose, s.resetAutoClose);
    Take(merged.startKeepOnTop, s.startKeepOnTop);
    Take(merged.stopKeepOnTop, s.stopKeepOnTop);
    Take(merged.placementArea, s.placementArea);
    Take(merged.wrappedTextHeight, s.wrappedTextHeight);
    Take(merged.addReportTextGroup, s.addReportTextGroup);
    Take(merged.setDialogPainted, s.setDialogPainted);
    // Replaces every entry at once, including those the argument left null.
    Current() = merged;
}

const DialogFrameServices& FrameServices() { return Current(); }
bool StandInDialogPainted() { return standInPainted; }

} // namespace scryer
