/*
 * Builds the dialogs' shared fonts from the system's non-client metrics, paints the own-look frame
 * and caption with the gradient from CaptionGradient, and runs the auto-close and keep-on-top
 * timers, whose state sits in module globals. One auto-close record is shared by StartAutoClose,
 * the thread's message-filter hook, the timer tick and StopAutoClose, so input and ticks are
 * counted for one dialog at a time. Keep-on-top needs StartKeepOnTop to snapshot the process's
 * windows before its timer runs, because the tick only takes the foreground back from windows in
 * that snapshot. Dialog procedures pass both timers' WM_TIMER through DialogTimerTick.
 */
#include "crash_report/ui/DialogCommon.h"

#include "crash_report/base/DefaultCharset.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/ui/ExceptionDialogLayout.h"
#include "crash_report/ui/ExceptionDialogState.h"

#include <windows.h>

namespace scryer {

namespace {

// If both calls fail, the structure is returned zero-filled apart from cbSize.
NONCLIENTMETRICSA NonClientMetrics()
{
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        // Systems before Vista know the structure without its last field.
        metrics.cbSize = sizeof(metrics) - sizeof(int);
        SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    }
    return metrics;
}

// Only the weight and underline change; weight 0 (FW_DONTCARE) gives the default weight rather
// than the message font's own.
HFONT MessageFontVariant(const LOGFONTA& message, LONG weight, bool underline)
{
    LOGFONTA font = message;
    font.lfWeight = weight;
    font.lfUnderline = underline ? 1 : 0;
    return CreateFontIndirectA(&font);
}

// The negative height asks for character height, not cell height: 8 points at 96 dpi is MulDiv(8,
// 96, 72) = 11, so the height is -11.
HFONT FixedFont(int pointSize, const char* face)
{
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(pointSize, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DRAFT_QUALITY, FIXED_PITCH | FF_MODERN, face);
}

// Without options, for example before any are loaded, the defaults decide the look.
DialogOptionSet CurrentDialogOptions()
{
    const TScryerModuleOptions* options = DialogState().Options;
    return options ? options->DialogOptions() : kDefaultDialogOptions;
}

// Each call creates and deletes its own brush, so no GDI object outlives the call.
void FillWith(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void FrameWith(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(dc, &rect, brush);
    DeleteObject(brush);
}

// Turns 0xRRGGBB into a COLORREF, which stores blue in the high byte: 0x829BC2 becomes RGB(0x82,
// 0x9B, 0xC2).
COLORREF AsColorRef(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// --- auto-close

struct AutoCloseState {
    HWND dialog = nullptr;
    // Whole seconds counted since the last input; input sets it back to zero.
    int count = 0;
    // The number of seconds after which WM_CLOSE is posted.
    int limit = 0;
    bool keysRestart = true;
    // Installed once per thread by StartAutoClose and removed only by StopAutoClose for the owning
    // dialog.
    HHOOK hook = nullptr;
};
// A single record, so starting auto-close for a second dialog takes the count over from the first.
AutoCloseState g_autoClose;

// Key-downs count only when keysRestart is set; mouse button presses and double-clicks in the
// client and non-client areas, and the wheel, always count; moves and button releases never do.
bool IsAutoCloseInput(UINT message)
{
    if (message == WM_KEYDOWN)
        return g_autoClose.keysRestart;
    switch (message) {
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL: return true;
    default: return false;
    }
}

} // namespace
// Declared at scryer scope so the filter below can call the public function before its definition.
void ResetAutoClose();
namespace {

// Input goes to the focused control, not to the dialog procedure: the dialog's modal loop shows
// every message to the thread's message filter first.
LRESULT CALLBACK AutoCloseFilter(int code, WPARAM wParam, LPARAM lParam)
{
    // For WH_MSGFILTER, lParam points at the MSG about to be dispatched.
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    // A negative code must reach the next hook untouched; IsChild also covers controls nested
    // inside other controls.
    if (code >= 0 && message && g_autoClose.dialog && IsAutoCloseInput(message->message) &&
        (message->hwnd == g_autoClose.dialog || IsChild(g_autoClose.dialog, message->hwnd)))
        ResetAutoClose();
    // Every message is passed on, so the filter never swallows input.
    return CallNextHookEx(g_autoClose.hook, code, wParam, lParam);
}

// Ticks from a dialog other than the one recorded are ignored.
void AutoCloseTick(HWND dialog)
{
    if (g_autoClose.dialog != dialog)
        return;
    // Equality, not >=, posts WM_CLOSE exactly once: with a limit of 30 the 30th tick posts it and
    // later ticks count past without posting.
    if (++g_autoClose.count == g_autoClose.limit)
        PostMessageA(dialog, WM_CLOSE, 0, 0);
}

// --- keep-on-top

HWND g_currentDialog = nullptr;
// Set by SetDialogPlacementArea for one show and read back by DialogPlacementArea.
ScreenRect g_placementArea;

void KeepOnTopTick(HWND dialog)
{
    // A dialog that is ending is hidden first: it must not take the foreground back then.
    if ((GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) || !IsWindowVisible(dialog))
        return;
    // Only windows listed by ListProcessWindows are overridden, so windows that appeared after
    // StartKeepOnTop, and other processes' windows, keep the foreground.
    HWND foreground = GetForegroundWindow();
    // With no current dialog recorded, the ticking dialog itself takes the foreground.
    if (foreground && foreground != g_currentDialog && IsListedWindow(reinterpret_cast<uintptr_t>(foreground)))
        SetForegroundWindow(g_currentDialog ? g_currentDialog : dialog);
}

} // namespace

// The caller owns the seven fonts and releases them with DestroyDialogFonts; the faces and the
// fixed point size (8 or 10) depend on whether DefaultCharset() is 0.
DialogFonts CreateDialogFonts()
{
    const bool western = DefaultCharset() == 0;
    const char* face1 = western ? "Verdana" : "MS Sans Serif";
    const char* face2 = western ? "Lucida Console" : "Courier New";
    const char* face3 = western ? "Tahoma" : "Courier New";
    const NONCLIENTMETRICSA metrics = NonClientMetrics();
    DialogFonts fonts;
    fonts.FixedPointSize = western ? 8 : 10;
    // The caption font keeps the system caption height but is bold and uses the first face.
    fonts.Caption = CreateFontA(metrics.lfCaptionFont.lfHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET,
                                OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH | FF_SWISS, face1);
    fonts.Dialog = CreateFontIndirectA(&metrics.lfMessageFont);
    fonts.Link = MessageFontVariant(metrics.lfMessageFont, FW_BOLD, true);
    fonts.Underlined = MessageFontVariant(metrics.lfMessageFont, 0, true);
    fonts.Bold = MessageFontVariant(metrics.lfMessageFont, FW_BOLD, false);
    fonts.Fixed = FixedFont(fonts.FixedPointSize, face2);
    fonts.SecondFixed = FixedFont(fonts.FixedPointSize, face3);
    return fonts;
}

void DestroyDialogFonts(DialogFonts& fonts)
{
    // Each handle is set to null, so a second call deletes nothing.
    for (HFONT* font : {&fonts.Caption, &fonts.Dialog, &fonts.Link, &fonts.Underlined, &fonts.Bold, &fonts.Fixed,
                        &fonts.SecondFixed}) {
        if (*font)
            DeleteObject(*font);
        *font = nullptr;
    }
}

// Returns a COLORREF, not the 0xRRGGBB form that AsColorRef takes.
uint32_t DialogColour(bool ownLook) { return ownLook ? RGB(212, 208, 200) : GetSysColor(COLOR_BTNFACE); }

bool PaintDialogFrame(HWND dialog, unsigned message, uintptr_t wParam, DialogFrame& frame, const std::string& caption,
                      HFONT captionFont)
{
    if (!frame.OwnLook)
        return false;
    // The state from WM_NCACTIVATE is kept in the frame so later WM_NCPAINT messages paint the
    // same way.
    if (message == WM_NCACTIVATE)
        frame.Active = wParam != 0;
    RECT window;
    GetWindowRect(dialog, &window);
    // Window-relative coordinates, because the window DC's origin is the window's top-left corner.
    const RECT r{0, 0, window.right - window.left, window.bottom - window.top};
    const int fx = GetSystemMetrics(SM_CXFRAME) - 1, fy = GetSystemMetrics(SM_CYFRAME) - 1;
    const RECT inner{r.left + fx, r.top + fy, r.right - fx, r.bottom - fy};
    // The caption bar lies one pixel inside the inner rectangle and is CaptionHeight - 1 tall:
    // with SM_CYFRAME 4 and caption 18 it runs from y = 4 to 21, and the client starts at 22.
    const RECT bar{r.left + fx + 1, r.top + fy + 1, r.right - fx - 1, r.top + fy + 1 + frame.CaptionHeight - 1};
    const RECT client{inner.left, bar.bottom + 1, inner.right, inner.bottom};
    const COLORREF outline = frame.Active ? RGB(64, 64, 64) : RGB(48, 48, 48);
    const COLORREF border = frame.Active ? RGB(128, 128, 128) : RGB(96, 96, 96);
    const uint32_t start = frame.Active ? 0x829BC2 : 0x979797;

    HDC dc = GetWindowDC(dialog);
    RECT band = bar;
    // Each colour fills a band 2 pixels shorter at top and bottom than the last: a caption height
    // of 18 gives 3 colours in bands 17, 13 and 9 pixels high, darker towards the middle.
    for (uint32_t colour : CaptionGradient(start, frame.CaptionHeight)) {
        FillWith(dc, band, AsColorRef(colour));
        band.top += 2;
        band.bottom -= 2;
    }
    FrameWith(dc, r, outline);
    // The plain frame outlines one rectangle that starts a pixel higher, on the caption bar's
    // bottom edge.
    if (frame.Detailed) {
        FrameWith(dc, client, outline);
        FrameWith(dc, inner, outline);
    } else {
        RECT higher = client;
        --higher.top;
        FrameWith(dc, higher, outline);
    }
    // The four strips fill the ring between the outer outline and the inner rectangle with the
    // border colour, leaving the outlines drawn on both edges.
    const RECT strips[] = {{r.left + 1, r.top + 1, r.right - 1, inner.top},
                           {r.left + 1, inner.bottom, r.right - 1, r.bottom - 1},
                           {r.left + 1, inner.top, inner.left, inner.bottom},
                           {inner.right, inner.top, r.right - 1, inner.bottom}};
    for (const RECT& strip : strips)
        FillWith(dc, strip, border);

    HGDIOBJ oldFont = SelectObject(dc, captionFont);
    SetBkMode(dc, TRANSPARENT);
    // The text starts 4 pixels into the bar and sits one pixel higher than the bar.
    RECT text{bar.left + 4, bar.top - 1, bar.right, bar.bottom - 1};
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS;
    // When active, a dark copy one pixel to the right is drawn first, so the white text that
    // follows has a shadow.
    if (frame.Active) {
        RECT shadow = text;
        ++shadow.left;
        SetTextColor(dc, RGB(34, 34, 34));
        DrawTextA(dc, caption.c_str(), -1, &shadow, format);
        SetTextColor(dc, RGB(255, 255, 255));
    } else {
        SetTextColor(dc, RGB(224, 224, 224));
    }
    DrawTextA(dc, caption.c_str(), -1, &text, format);
    SelectObject(dc, oldFont);
    ReleaseDC(dialog, dc);
    // TRUE for WM_NCACTIVATE lets the change of activation go ahead.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, message == WM_NCACTIVATE ? TRUE : 0);
    return true;
}

void PrepareDialogFrame(HWND dialog, bool forceSmallCaption, DialogFrame& frame)
{
    const DialogOptionSet options = CurrentDialogOptions();
    frame.Active = true;
    frame.OwnLook = options.Has(DialogOption::OwnLook);
    // The style value is compared as it stands; forceSmallCaption wins over both the look and the
    // style.
    if ((frame.OwnLook && DialogState().CurrentDialogStyle != 2) || forceSmallCaption) {
        frame.CaptionHeight = GetSystemMetrics(SM_CYSMCAPTION);
    } else {
        // The tool-window style is cleared so that the full-height caption the system draws
        // matches the height used here.
        SetWindowLongA(dialog, GWL_EXSTYLE, GetWindowLongA(dialog, GWL_EXSTYLE) & ~WS_EX_TOOLWINDOW);
        frame.CaptionHeight = GetSystemMetrics(SM_CYCAPTION);
    }
    if (options.Has(DialogOption::TopMost))
        SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RECT r;
    GetWindowRect(dialog, &r);
    // The height moves by the caption's difference from 18: a 15-pixel small caption shrinks the
    // dialog by 3, a 23-pixel caption grows it by 5; SWP_FRAMECHANGED makes the system recompute
    // the frame after the style change.
    SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + frame.CaptionHeight - 18,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void StartAutoClose(HWND dialog, int seconds, bool keysRestart)
{
    // Zero or a negative count leaves any auto-close already running untouched.
    if (seconds <= 0)
        return;
    g_autoClose.dialog = dialog;
    g_autoClose.count = 0;
    g_autoClose.limit = seconds;
    g_autoClose.keysRestart = keysRestart;
    // The hook is reused if present; a later dialog's start only changes the record.
    if (!g_autoClose.hook)
        g_autoClose.hook = SetWindowsHookExA(WH_MSGFILTER, AutoCloseFilter, nullptr, GetCurrentThreadId());
    // SetTimer with the same id replaces a running timer, so a restart begins a fresh second.
    SetTimer(dialog, kAutoCloseTimer, 1000, nullptr);
}

void StopAutoClose(HWND dialog)
{
    // The timer is always killed on the given dialog, even when another dialog owns the record.
    KillTimer(dialog, kAutoCloseTimer);
    if (g_autoClose.dialog != dialog)
        return;
    if (g_autoClose.hook)
        UnhookWindowsHookEx(g_autoClose.hook);
    // Resetting the record also nulls the hook, so the next StartAutoClose installs a new one.
    g_autoClose = {};
}

// The timer starts over too: the dialog closes a whole period after the last input.
void ResetAutoClose()
{
    // The count drops to zero even when no dialog is recorded.
    g_autoClose.count = 0;
    if (g_autoClose.dialog)
        SetTimer(g_autoClose.dialog, kAutoCloseTimer, 1000, nullptr);
}

void StartKeepOnTop(HWND dialog)
{
    // The snapshot must be taken before the timer starts; KeepOnTopTick checks the foreground
    // against it.
    ListProcessWindows();
    g_currentDialog = dialog;
    SetTimer(dialog, kKeepOnTopTimer, 10, nullptr);
}

void StopKeepOnTop(HWND dialog)
{
    KillTimer(dialog, kKeepOnTopTimer);
    // The current dialog is cleared whichever dialog is stopped.
    g_currentDialog = nullptr;
}

HWND CurrentDialog() { return g_currentDialog; }

void DialogTimerTick(HWND dialog, uintptr_t timer)
{
    // Other ids are ignored here and left to the dialog's own handling.
    if (timer == kAutoCloseTimer)
        AutoCloseTick(dialog);
    else if (timer == kKeepOnTopTimer)
        KeepOnTopTick(dialog);
}

void SetDialogPlacementArea(const ScreenRect& area) { g_placementArea = area; }
ScreenRect DialogPlacementArea() { return g_placementArea; }

// Integer halving: a 500-pixel-wide dialog in an area from 0 to 1920 goes to x = 710; a dialog
// larger than the area gets a position before the area's start.
void CenterInRect(HWND dialog, const ScreenRect& area)
{
    RECT r;
    GetWindowRect(dialog, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(dialog, nullptr, area.Left + (area.Right - area.Left - w) / 2,
                 area.Top + (area.Bottom - area.Top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
// A null font measures with DEFAULT_GUI_FONT; the old font is selected back before the DC is
// released.
template <class Measure> auto WithFont(HWND window, HFONT font, Measure measure)
{
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    auto result = measure(dc);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return result;
}
} // namespace

// Measures a single line; CR, LF and '&' are measured as ordinary characters.
int TextPixelWidth(HWND window, HFONT font, const std::string& text)
{
    return WithFont(window, font, [&](HDC dc) {
        SIZE size{};
        GetTextExtentPoint32A(dc, text.data(), int(text.size()), &size);
        return int(size.cx);
    });
}

// tmHeight is ascent plus descent, without external leading.
int FontLineHeight(HWND window, HFONT font)
{
    return WithFont(window, font, [](HDC dc) {
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        return int(metrics.tmHeight);
    });
}

// The wrapping rules are the layout code's; only each piece's extent comes from the DC.
int WrappedTextHeight(HWND window, HFONT font, const std::string& text, int width)
{
    return WithFont(window, font, [&](HDC dc) {
        return WrappedTextHeight(text, width, [&](const std::string& piece) {
            SIZE size{};
            GetTextExtentPoint32A(dc, piece.data(), int(piece.size()), &size);
            return PieceSize{int(size.cx), int(size.cy)};
        });
    });
}

// The buffer holds the terminator, then shrinks to the count GetWindowTextA returned; a missing
// item or empty text gives an empty string.
std::string DialogItemText(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    const int length = item ? GetWindowTextLengthA(item) : 0;
    std::string text(size_t(length) + 1, '\0');
    if (length > 0)
        text.resize(size_t(GetWindowTextA(item, text.data(), length + 1)));
    else
        text.clear();
    return text;
}

void GrowWindowBottom(HWND window, int pixels)
{
    RECT r;
    GetWindowRect(window, &r);
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + pixels,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PlaceWrappedText(HWND dialog, int id, const std::string& text, HFONT font, int x, int& y, int width, bool advance)
{
    HWND item = GetDlgItem(dialog, id);
    SetWindowTextA(item, text.c_str());
    SendMessageA(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The extra pixel is added to the measured height; WM_SETFONT with FALSE does not redraw at
    // once.
    const int height = WrappedTextHeight(item, font, text, width) + 1;
    SetWindowPos(item, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (advance)
        y += height;
}

bool TrackDialogLink(HWND dialog, unsigned message, intptr_t lParam, const RECT& link, bool shown, bool& hovered)
{
    if (message == WM_SETCURSOR) {
        // The cursor follows the last WM_MOUSEMOVE; off the link, the system sets its own cursor.
        if (!hovered)
            return false;
        SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32649))); // IDC_HAND
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return true;
    }
    if (message == WM_MOUSEMOVE) {
        // The short casts keep negative coordinates when the pointer is left of or above the
        // client area.
        const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
        const bool over = shown && PtInRect(&link, at);
        // Only a change repaints, so moving within the link or away from it costs nothing.
        if (over != hovered)
            InvalidateRect(dialog, &link, TRUE);
        hovered = over;
    }
    return false;
}

void PaintDialogLink(HDC dc, const RECT& link, HBRUSH background, const DialogLinkLook& look, const std::string& text)
{
    // dc comes from the caller's WM_PAINT, and background erases the area the link last covered.
    FillRect(dc, &link, background);
    HGDIOBJ old = SelectObject(dc, look.Font);
    SetTextColor(dc, look.Colour);
    SetBkMode(dc, TRANSPARENT);
    RECT box = link;
    DrawTextA(dc, text.c_str(), -1, &box, look.Format | DT_NOPREFIX);
    SelectObject(dc, old);
}

} // namespace scryer
