// What the library's dialogs share (the exception dialogs, the request and progress dialogs):
// fonts, the own-look frame, the auto-close and keep-on-top timers, the placement area and small
// text-measuring helpers.
#pragma once
#include "crash_report/base/ProcessWindows.h"

#include <cstdint>
#include <string>

struct HWND__;
struct HDC__;
struct HFONT__;
struct HBRUSH__;
struct tagRECT;

namespace scryer {

struct DialogFonts {
    HFONT__* Caption = nullptr;     // caption height, bold, first face
    HFONT__* Dialog = nullptr;      // the system message font
    HFONT__* Link = nullptr;        // message font, bold, underlined
    HFONT__* Underlined = nullptr;  // message font, underlined
    HFONT__* Bold = nullptr;        // message font, bold
    HFONT__* Fixed = nullptr;       // second face, fixed pitch
    HFONT__* SecondFixed = nullptr; // third face, fixed pitch
    int FixedPointSize = 8;
};
DialogFonts CreateDialogFonts();
void DestroyDialogFonts(DialogFonts& fonts);

// The dialog colour: own look RGB(212,208,200), else the button face (a COLORREF).
uint32_t DialogColour(bool ownLook);

// The frame painted by the library in the own look.
struct DialogFrame {
    bool Active = true;
    bool OwnLook = false;
    bool Detailed = false; // frames the client and inner rectangles too
    int CaptionHeight = 0; // SM_CYSMCAPTION or SM_CYCAPTION
};
// WM_NCPAINT and WM_NCACTIVATE: paints the frame and caption in the own look, sets the message's
// result (0, TRUE for WM_NCACTIVATE) and returns true (the dialog procedure returns TRUE); false
// (the system paints) otherwise.
bool PaintDialogFrame(HWND__* dialog, unsigned message, uintptr_t wParam, DialogFrame& frame,
                      const std::string& caption, HFONT__* captionFont);
// Frame set-up of the send-report, request and progress dialogs: small caption in the own look
// (unless the send-report dialog is shown) or when forced; top-most by the options; the height
// changed by the caption's difference from 18.
void PrepareDialogFrame(HWND__* dialog, bool forceSmallCaption, DialogFrame& frame);

// Auto-close (timer 2): WM_CLOSE after `seconds` without input. Input to the dialog or any of its
// controls (mouse buttons and the wheel, and keys unless `keysRestart` is false) restarts the
// count through a message filter on the dialog's thread. Nothing for seconds <= 0.
inline constexpr uintptr_t kAutoCloseTimer = 2;
void StartAutoClose(HWND__* dialog, int seconds, bool keysRestart = true);
void StopAutoClose(HWND__* dialog);
void ResetAutoClose();

// Keep-on-top (timer 3, 10 ms): the dialog takes the foreground back from the process's windows
// that existed when it started.
inline constexpr uintptr_t kKeepOnTopTimer = 3;
void StartKeepOnTop(HWND__* dialog);
void StopKeepOnTop(HWND__* dialog);
HWND__* CurrentDialog();
// WM_TIMER of the two timers above; other timers are the dialog's own.
void DialogTimerTick(HWND__* dialog, uintptr_t timer);

// The work area the dialogs of one show are placed in.
void SetDialogPlacementArea(const ScreenRect& area);
ScreenRect DialogPlacementArea();
void CenterInRect(HWND__* dialog, const ScreenRect& area);

int TextPixelWidth(HWND__* window, HFONT__* font, const std::string& text);
// The font's line height in pixels.
int FontLineHeight(HWND__* window, HFONT__* font);
int WrappedTextHeight(HWND__* window, HFONT__* font, const std::string& text, int width);
std::string DialogItemText(HWND__* dialog, int id);
void GrowWindowBottom(HWND__* window, int pixels);
// Sets the static's text and font and gives it the wrapped height + 1 at (x, y) and the width;
// advances y by that height when asked.
void PlaceWrappedText(HWND__* dialog, int id, const std::string& text, HFONT__* font, int x, int& y, int width,
                      bool advance);

// WM_SETCURSOR and WM_MOUSEMOVE for a text link drawn on a dialog: the hand cursor while the
// pointer is over it, the link repainted as the pointer enters or leaves; hovered follows the
// pointer. True when the dialog procedure is to return TRUE.
bool TrackDialogLink(HWND__* dialog, unsigned message, intptr_t lParam, const tagRECT& link, bool shown, bool& hovered);

// How a dialog draws its text link.
struct DialogLinkLook {
    HFONT__* Font = nullptr;
    uint32_t Colour = 0; // a COLORREF
    unsigned Format = 0; // DrawText flags; the text is always drawn without prefix
};
// WM_PAINT: the link's rectangle filled with the dialog's brush, then its text in the look given.
void PaintDialogLink(HDC__* dc, const tagRECT& link, HBRUSH__* background, const DialogLinkLook& look,
                     const std::string& text);

} // namespace scryer
