/*
 * Implements the standard controls: Edit, Label and StatusBar subclass system window classes
 * through Params, while SpeedButton uses the control's own class and paints itself. The label
 * sizes itself to its text, and the status bar keeps its text and throttles repaints with a
 * one-shot timer. OpenDialog wraps the system open-file dialog.
 */
#include "controls/window/uiStdCtrls.h"

#include "holm/server/common/runtime/orvClock.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ui {

namespace {

CreateParams Params(const char* className, const std::string& text, DWORD style, DWORD exStyle = 0)
{
    CreateParams p;
    p.className = className;
    p.text = text;
    // ORed in, so the default child, visible and clip-siblings styles are kept.
    p.style |= style;
    p.exStyle = exStyle;
    return p;
}

} // namespace

Edit::Edit(WinControl* parent, int left, int top, int width, int height) : WinControl(parent)
{
    bounds_ = {left, top, left + width, top + height};
    color_ = ctl::clWindow;
    CreateHandle(Params("EDIT", "", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE));
}

std::string Edit::Text() const
{
    // One more character than the reported length leaves room for the terminator; the returned
    // count, not the buffer size, sizes the result.
    std::vector<char> buffer(size_t(::GetWindowTextLengthA(Handle())) + 1);
    const int n = ::GetWindowTextA(Handle(), buffer.data(), int(buffer.size()));
    return std::string(buffer.data(), size_t(n > 0 ? n : 0));
}

void Edit::SetText(const std::string& text) { ::SetWindowTextA(Handle(), text.c_str()); }

Label::Label(WinControl* parent, const std::string& caption, int left, int top) : WinControl(parent), caption_(caption)
{
    // A 1x1 placeholder; AutoSize sets the real size once the window and font exist.
    bounds_ = {left, top, left + 1, top + 1};
    CreateHandle(Params("STATIC", caption, SS_NOPREFIX));
    AutoSize();
}

void Label::SetCaption(const std::string& caption)
{
    caption_ = caption;
    ::SetWindowTextA(Handle(), caption.c_str());
    AutoSize();
}

void Label::SetFont(const FontSpec& font)
{
    WinControl::SetFont(font);
    AutoSize();
}

void Label::AutoSize()
{
    HDC dc = ::GetDC(Handle());
    int w = 0, h = 0;
    {
        Canvas canvas(dc);
        canvas.SetFont(Font());
        w = canvas.TextWidth(caption_);
        // Measuring "Ag" when the caption is empty keeps the label one line tall instead of zero.
        h = canvas.TextHeight(caption_.empty() ? "Ag" : caption_);
    }
    ::ReleaseDC(Handle(), dc);
    SetBounds(Left(), Top(), w, h);
}

SpeedButton::SpeedButton(WinControl* parent, const std::string& caption, int left, int top, int width, int height)
    : CustomControl(parent), caption_(caption)
{
    bounds_ = {left, top, left + width, top + height};
    // An empty class name selects the control's own class, so CustomControl's window procedure
    // handles painting and the mouse.
    CreateHandle(CreateParams{});
}

void SpeedButton::Paint(Canvas& canvas)
{
    canvas.DrawFrameControl(ClientRect(), DFC_BUTTON, DFCS_BUTTONPUSH | (down_ ? DFCS_PUSHED : 0));
    canvas.SetClearBrush();
    TRect r = ClientRect();
    if (down_)
        r = {r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    canvas.DrawText(caption_, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void SpeedButton::MouseDown(TMouseButton button, int, int)
{
    if (button != TMouseButton::Left)
        return;
    down_ = true;
    // Capturing the mouse delivers MouseUp even when the button is released outside the control.
    SetCapture();
    Invalidate();
}

void SpeedButton::MouseUp(TMouseButton button, int, int)
{
    if (button != TMouseButton::Left)
        return;
    down_ = false;
    ::ReleaseCapture();
    Invalidate();
}

StatusBar::StatusBar(WinControl* parent, int height) : WinControl(parent)
{
    // The function-local static runs the common-controls registration once per process, before the
    // first status bar is made.
    static const bool commonControls = [] {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES};
        return ::InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)commonControls;
    // Spans the parent's full width at the given height.
    bounds_ = {0, 0, parent->Width(), height};
    // Placed by our own alignment: the system's parent alignment ignores CCS_TOP in places.
    CreateHandle(Params(STATUSCLASSNAMEA, "", CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER));
    // Simple mode shows one panel, which SB_SIMPLEID addresses in Paint.
    Perform(SB_SIMPLE, TRUE);
}

// Routed through WM_SETTEXT, so text set by this method and text set by other processes take the
// same throttled path.
void StatusBar::SetText(const std::string& text) { Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); }

void StatusBar::Paint()
{
    // The system's bar repaints as soon as its text changes.
    Perform(SB_SETTEXTA, SB_SIMPLEID, reinterpret_cast<LPARAM>(text_.c_str()));
    paintedAtMs_ = orv::CurrentClock().MonotonicMs();
    unpainted_ = false;
}

void StatusBar::OnTimer(UINT_PTR id)
{
    // Stopping at once makes the timer one-shot.
    StopTimer(id);
    if (unpainted_)
        Paint();
}

LRESULT StatusBar::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETTEXT: {
        // A null text pointer is stored as an empty text.
        text_ = lParam ? reinterpret_cast<const char*>(lParam) : "";
        // A time before the last paint means another clock was installed meanwhile: paint.
        const int64_t age = paintedAtMs_ ? orv::CurrentClock().MonotonicMs() - *paintedAtMs_ : PaintIntervalMs;
        // For example, last paint at 1000 ms and new text at 1040 ms: age 40 is under 100, so a 60
        // ms timer starts; texts arriving before it fires only replace text_, since unpainted_ is
        // already set.
        if (age >= PaintIntervalMs || age < 0) {
            Paint();
        } else if (!unpainted_) {
            unpainted_ = true;
            StartTimer(1, static_cast<UINT>(PaintIntervalMs - age));
        }
        // TRUE reports to the sender that the text was set.
        return TRUE;
    }
    case WM_GETTEXTLENGTH: return LRESULT(text_.size());
    case WM_GETTEXT: {
        if (wParam == 0)
            return 0;
        // At most wParam - 1 characters plus a terminator: with wParam 4 and text "Ready", "Rea"
        // is copied and 3 returned.
        const size_t n = std::min(text_.size(), size_t(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), text_.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return LRESULT(n);
    }
    default: return WinControl::WndProc(msg, wParam, lParam);
    }
}

std::optional<std::string> OpenDialog::Execute(WinControl* owner)
{
    char file[MAX_PATH] = "";
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner ? owner->Handle() : nullptr;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    // Returns false when the operator cancels or the dialog fails; both give no file name.
    if (!::GetOpenFileNameA(&ofn))
        return std::nullopt;
    return std::string(file);
}

} // namespace ui
