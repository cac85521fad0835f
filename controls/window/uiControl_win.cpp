/*
 * Ties windows to control objects and paints windowless controls inside their parent. Every window
 * is served through WindowTrampoline, whether its class is registered here or it is an existing
 * class whose procedure is replaced. The trampoline finds the control in a process-wide map and
 * calls its virtual WndProc, catching exceptions so that none crosses user32. Control keeps
 * bounds, alignment, colour and font and invalidates its area in the parent when they change.
 * WinControl owns the window, lays out Top, Bottom and Client children, and paints and clicks
 * windowless children; CustomControl paints through an off-screen bitmap and turns mouse, key and
 * focus messages into virtual calls.
 */
#include "controls/window/uiControl_win.h"

#include "controls/ControlsTexts.h"
#include "controls/window/uiApplication_win.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_map>

namespace ui {

namespace {

// Which control a window belongs to, kept in the process: a window property would cost a round
// trip to the Wine server for every message.
class ControlMap {
public:
    WinControl* Find(HWND hwnd)
    {
        // Each lookup and change takes the mutex, so the map can be used from any thread.
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = controls_.find(hwnd);
        return it == controls_.end() ? nullptr : it->second;
    }
    void Set(HWND hwnd, WinControl* control)
    {
        std::lock_guard<std::mutex> guard(lock_);
        controls_[hwnd] = control;
    }
    void Remove(HWND hwnd)
    {
        std::lock_guard<std::mutex> guard(lock_);
        controls_.erase(hwnd);
    }

private:
    std::mutex lock_;
    std::unordered_map<HWND, WinControl*> controls_;
};

ControlMap& Controls()
{
    static ControlMap map;
    return map;
}

} // namespace

LRESULT CALLBACK WindowTrampoline(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* control = Controls().Find(hwnd);
    // A window of a class registered here receives WM_NCCREATE before CreateWindowExA returns. The
    // control passed as creation data is bound to the window here, so hwnd_ is already set when
    // CreateHandle checks it. Any message that arrives before WM_NCCREATE goes to DefWindowProcA.
    if (!control && msg == WM_NCCREATE) {
        control = static_cast<WinControl*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        control->hwnd_ = hwnd;
        Controls().Set(hwnd, control);
    }
    if (!control)
        return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    // WM_NCDESTROY is the last message a window receives. The default handling runs first, then
    // the mapping is dropped and hwnd_ cleared, so the control no longer points at a dead window.
    if (msg == WM_NCDESTROY) {
        const LRESULT result = control->DefaultHandler(msg, wParam, lParam);
        Controls().Remove(hwnd);
        control->hwnd_ = nullptr;
        return result;
    }
    // Nothing may unwind through user32: report here and carry on.
    try {
        return control->WndProc(msg, wParam, lParam);
    } catch (const std::exception& e) {
        Application::Instance().HandleException(e);
    } catch (...) {
        // Exceptions that are not std::exception are reported as a runtime_error with a fixed
        // text.
        Application::Instance().HandleException(std::runtime_error(ctl::texts::UnknownException));
    }
    // After a reported exception the message returns zero, whatever the message was.
    return 0;
}

// ---- Control

Control::Control(WinControl* parent) : parent_(parent)
{
    // Font and colour are copied from the parent only at construction; nothing here passes later
    // parent changes down to the child.
    if (parent_) {
        font_ = parent_->Font();
        color_ = parent_->Color();
        parent_->AddChild(this);
    }
}

Control::~Control()
{
    if (parent_)
        parent_->RemoveChild(this);
}

void Control::SetBounds(int left, int top, int width, int height)
{
    // Bounds hold edges, so width and height become right and bottom: (10, 20, 30, 40) gives right
    // 40 and bottom 60.
    const TRect r{left, top, left + width, top + height};
    if (r == bounds_)
        return;
    // A windowless control invalidates its old area before the change and its new area after it,
    // so the parent repaints both.
    if (!Windowed())
        Invalidate();
    bounds_ = r;
    BoundsChanged();
    if (!Windowed())
        Invalidate();
}

void Control::SetAlign(TAlign align)
{
    align_ = align;
    RealignParent();
    AlignChanged();
}

void Control::RealignParent()
{
    if (parent_)
        parent_->Realign();
}

void Control::SetVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    // The parent's area is invalidated in both directions, so a windowless control is erased when
    // hidden and drawn when shown. Realign skips hidden children.
    if (parent_)
        parent_->InvalidateRect(bounds_);
    RealignParent();
}

void Control::SetEnabled(bool enabled) { enabled_ = enabled; }

void Control::SetColor(TColor color)
{
    color_ = color;
    Invalidate();
}

void Control::SetFont(const FontSpec& font)
{
    font_ = font;
    Invalidate();
}

void Control::Invalidate()
{
    if (parent_)
        parent_->InvalidateRect(bounds_);
}

void Control::Click()
{
    if (OnClick)
        OnClick();
}

// ---- WinControl

WinControl::WinControl(WinControl* parent) : Control(parent) {}

WinControl::~WinControl()
{
    // The subclassed window gets its original procedure back and the map entry is dropped before
    // DestroyWindow. Messages sent during destruction therefore no longer reach this object: for a
    // class registered here, the trampoline finds no control and uses DefWindowProcA.
    if (hwnd_) {
        if (previous_)
            ::SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        Controls().Remove(hwnd_);
        HWND hwnd = hwnd_;
        hwnd_ = nullptr;
        ::DestroyWindow(hwnd);
    }
    if (brush_)
        ::DeleteObject(brush_);
}

WinControl* WinControl::FromHandle(HWND hwnd) { return hwnd ? Controls().Find(hwnd) : nullptr; }

void WinControl::CreateHandle(const CreateParams& p)
{
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    HWND parentHwnd = Parent() ? Parent()->Handle() : p.owner;
    // For a class registered here, the result of CreateWindowExA is not stored: WindowTrampoline
    // sets hwnd_ on WM_NCCREATE from the this pointer passed as creation data.
    if (p.className.empty()) {
        // There is one class per class style, registered once per process and named from the style
        // in hex: classStyle 0x8 gives "uiWindow8".
        static std::map<UINT, std::string> classes;
        auto it = classes.find(p.classStyle);
        if (it == classes.end()) {
            char name[32];
            std::snprintf(name, sizeof name, "uiWindow%X", p.classStyle);
            WNDCLASSA wc = {};
            wc.style = p.classStyle;
            wc.lpfnWndProc = WindowTrampoline;
            wc.hInstance = instance;
            wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
            wc.lpszClassName = name;
            ::RegisterClassA(&wc);
            it = classes.emplace(p.classStyle, name).first;
        }
        ::CreateWindowExA(p.exStyle, it->second.c_str(), p.text.c_str(), p.style, bounds_.left, bounds_.top, Width(),
                          Height(), parentHwnd, nullptr, instance, this);
    } else {
        // An existing class is created without creation data and then subclassed, so messages
        // during creation go only to that class's own procedure. The map entry is added before the
        // procedure is swapped, so the first message through the trampoline finds the control, and
        // the old procedure is kept in previous_ for DefaultHandler.
        hwnd_ = ::CreateWindowExA(p.exStyle, p.className.c_str(), p.text.c_str(), p.style, bounds_.left, bounds_.top,
                                  Width(), Height(), parentHwnd, nullptr, instance, nullptr);
        if (hwnd_) {
            Controls().Set(hwnd_, this);
            previous_ = reinterpret_cast<WNDPROC>(
                ::SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowTrampoline)));
        }
    }
    if (!hwnd_)
        throw std::runtime_error(ctl::texts::CannotCreateWindowPrefix + p.className);
    // The visible and tab-stop flags are taken from the creation style, replacing any values set
    // before.
    visible_ = (p.style & WS_VISIBLE) != 0;
    tabStop_ = (p.style & WS_TABSTOP) != 0;
    // No redraw is asked for, because the new window has not been painted yet.
    Perform(WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(font_)), FALSE);
}

void WinControl::BoundsChanged()
{
    if (hwnd_)
        ::MoveWindow(hwnd_, bounds_.left, bounds_.top, Width(), Height(), TRUE);
}

void WinControl::SetVisible(bool visible)
{
    Control::SetVisible(visible);
    if (hwnd_)
        ::ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

void WinControl::SetEnabled(bool enabled)
{
    Control::SetEnabled(enabled);
    if (hwnd_)
        ::EnableWindow(hwnd_, enabled);
}

void WinControl::SetFont(const FontSpec& font)
{
    Control::SetFont(font);
    if (hwnd_)
        Perform(WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(font_)), TRUE);
}

void WinControl::Invalidate()
{
    if (hwnd_)
        ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void WinControl::InvalidateRect(const TRect& r)
{
    if (hwnd_) {
        RECT rc = ToRECT(r);
        ::InvalidateRect(hwnd_, &rc, TRUE);
    }
}

void WinControl::SetTabStop(bool tabStop)
{
    tabStop_ = tabStop;
    if (hwnd_) {
        LONG style = ::GetWindowLongA(hwnd_, GWL_STYLE);
        ::SetWindowLongA(hwnd_, GWL_STYLE, tabStop ? style | WS_TABSTOP : style & ~WS_TABSTOP);
    }
}

bool WinControl::CanFocus() const { return hwnd_ && ::IsWindowVisible(hwnd_) && ::IsWindowEnabled(hwnd_); }

void WinControl::SetFocus()
{
    if (hwnd_)
        ::SetFocus(hwnd_);
}

void WinControl::StartTimer(UINT_PTR id, UINT milliseconds)
{
    if (hwnd_)
        ::SetTimer(hwnd_, id, milliseconds, nullptr);
}

void WinControl::StopTimer(UINT_PTR id)
{
    if (hwnd_)
        ::KillTimer(hwnd_, id);
}

void WinControl::AddChild(Control* child) { children_.push_back(child); }

void WinControl::RemoveChild(Control* child)
{
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

void WinControl::Realign()
{
    // Layout needs the client area, so nothing is aligned before the window exists.
    if (!hwnd_)
        return;
    RECT rc;
    ::GetClientRect(hwnd_, &rc);
    TRect free{rc.left, rc.top, rc.right, rc.bottom};
    // There are three passes over the children in the order they were added. Top children stack
    // down from the top, Bottom children stack up from the bottom, and each Client child gets what
    // is left. Example: a client 200 high with a Top child of 30 and a Bottom child of 20 leaves
    // the Client child at top 30, 150 high. Children with any other alignment are not moved.
    for (TAlign pass : {TAlign::Top, TAlign::Bottom, TAlign::Client}) {
        for (Control* c : children_) {
            if (c->Align() != pass || !c->Visible())
                continue;
            const int h = c->Height();
            if (pass == TAlign::Top) {
                c->SetBounds(free.left, free.top, free.Width(), h);
                free.top += h;
            } else if (pass == TAlign::Bottom) {
                c->SetBounds(free.left, free.bottom - h, free.Width(), h);
                free.bottom -= h;
            } else {
                c->SetBounds(free.left, free.top, free.Width(), free.Height());
            }
        }
    }
}

HBRUSH WinControl::BackgroundBrush()
{
    const TColor rgb = ctl::ColorToRGB(Color());
    // The brush is rebuilt only when the colour changes. The same brush serves erasing and
    // WM_CTLCOLORSTATIC, and the destructor deletes it.
    if (!brush_ || brushColor_ != rgb) {
        if (brush_)
            ::DeleteObject(brush_);
        brush_ = ::CreateSolidBrush(rgb);
        brushColor_ = rgb;
    }
    return brush_;
}

void WinControl::PaintGraphicChildren(HDC dc)
{
    for (Control* c : children_) {
        // Windowed children paint themselves, and hidden or empty ones are skipped.
        if (c->Windowed() || !c->Visible() || c->Width() <= 0 || c->Height() <= 0)
            continue;
        // Each child draws in its own coordinates: the viewport origin moves to its top-left
        // corner, clipping limits drawing to its size, and RestoreDC undoes both.
        const int saved = ::SaveDC(dc);
        POINT org;
        ::GetViewportOrgEx(dc, &org);
        ::SetViewportOrgEx(dc, org.x + c->Left(), org.y + c->Top(), nullptr);
        ::IntersectClipRect(dc, 0, 0, c->Width(), c->Height());
        {
            // The canvas lives in its own block, so its destructor restores its saved state before
            // the outer RestoreDC runs.
            Canvas canvas(dc);
            canvas.SetFont(c->Font());
            c->Paint(canvas);
        }
        ::RestoreDC(dc, saved);
    }
}

Control* WinControl::GraphicChildAt(int x, int y) const
{
    // The search starts from the last child added, which paints last and so lies on top; the
    // topmost windowless child under the point wins.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if (!(*it)->Windowed() && (*it)->Visible() && (*it)->Bounds().Contains(x, y))
            return *it;
    return nullptr;
}

LRESULT WinControl::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return previous_ ? ::CallWindowProcA(previous_, hwnd_, msg, wParam, lParam)
                     : ::DefWindowProcA(hwnd_, msg, wParam, lParam);
}

LRESULT WinControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // Bounds follow every move and resize, including those made by Windows or the user. The
        // position is applied before the size, so the new size is measured from the new origin.
        if (!(pos->flags & SWP_NOMOVE))
            bounds_ = {pos->x, pos->y, pos->x + Width(), pos->y + Height()};
        if (!(pos->flags & SWP_NOSIZE))
            bounds_ = {bounds_.left, bounds_.top, bounds_.left + pos->cx, bounds_.top + pos->cy};
        break;
    }
    case WM_SIZE: {
        // The default handling runs first, then children are realigned to the new client size, and
        // OnResize comes after.
        const LRESULT result = DefaultHandler(msg, wParam, lParam);
        Realign();
        OnResize();
        return result;
    }
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_CTLCOLORSTATIC:
        // A static child gets its own font colour on a transparent background, drawn over the
        // parent's brush so that it matches the parent's colour. Windows that do not map to a
        // control get the default handling.
        if (auto* child = FromHandle(reinterpret_cast<HWND>(lParam))) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, ctl::ColorToRGB(child->Font().color));
            ::SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<LRESULT>(BackgroundBrush());
        }
        break;
    case WM_ERASEBKGND:
        // Erasing and painting are done here only for classes registered here (previous_ is null);
        // subclassed windows keep their own class's drawing.
        if (!previous_) {
            RECT rc;
            ::GetClientRect(hwnd_, &rc);
            ::FillRect(reinterpret_cast<HDC>(wParam), &rc, BackgroundBrush());
            return 1;
        }
        break;
    case WM_PAINT:
        if (!previous_) {
            PAINTSTRUCT ps;
            HDC dc = ::BeginPaint(hwnd_, &ps);
            PaintGraphicChildren(dc);
            ::EndPaint(hwnd_, &ps);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        // A left-button release over a windowless child counts as that child's click.
        if (Control* c = GraphicChildAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) {
            c->Click();
            return 0;
        }
        break;
    default: break;
    }
    return DefaultHandler(msg, wParam, lParam);
}

// ---- CustomControl

void CustomControl::PaintBackground(Canvas& canvas) { canvas.FillSolid(ClientRect(), Color()); }

void CustomControl::PaintTo(HDC dc)
{
    {
        Canvas canvas(dc);
        canvas.SetFont(Font());
        PaintBackground(canvas);
        Paint(canvas);
    }
    PaintGraphicChildren(dc);
}

LRESULT CustomControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    // Returning 1 claims the erase; the off-screen copy covers the whole client, so the background
    // is never painted separately.
    case WM_ERASEBKGND: return 1; // the whole client is painted off screen
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(Handle(), &ps);
        // Painting goes into a memory bitmap the size of the control and is copied in one BitBlt.
        // With a zero or negative size no bitmap is made, but BeginPaint and EndPaint still
        // validate the area.
        if (Width() > 0 && Height() > 0) {
            HDC mem = ::CreateCompatibleDC(dc);
            HBITMAP bitmap = ::CreateCompatibleBitmap(dc, Width(), Height());
            HGDIOBJ old = ::SelectObject(mem, bitmap);
            // The background is drawn first, then Paint, then the windowless children on top.
            PaintTo(mem);
            ::BitBlt(dc, 0, 0, Width(), Height(), mem, 0, 0, SRCCOPY);
            ::SelectObject(mem, old);
            ::DeleteObject(bitmap);
            ::DeleteDC(mem);
        }
        ::EndPaint(Handle(), &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A double-click counts as a press, so the release that follows still makes a click.
        pressed_ = true;
        MouseDown(TMouseButton::Left, x, y);
        return 0;
    case WM_RBUTTONDOWN: MouseDown(TMouseButton::Right, x, y); return 0;
    case WM_LBUTTONUP: {
        // A click happens only when the press came in this window and the release falls inside the
        // client, so dragging out before releasing cancels it.
        const bool click = pressed_ && ClientRect().Contains(x, y);
        pressed_ = false;
        MouseUp(TMouseButton::Left, x, y);
        if (click)
            Click();
        return 0;
    }
    case WM_RBUTTONUP: MouseUp(TMouseButton::Right, x, y); return 0;
    case WM_MOUSEMOVE:
        // Leave tracking is requested once on entry. WM_MOUSELEAVE clears the flag, so the next
        // move asks for it again.
        if (!tracking_) {
            TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, Handle(), 0};
            tracking_ = ::TrackMouseEvent(&tme) != FALSE;
        }
        MouseMove(x, y);
        return 0;
    case WM_MOUSELEAVE:
        tracking_ = false;
        MouseLeave();
        return 0;
    case WM_SETCURSOR:
        // Only the client area takes its cursor from CursorAt; borders and other hit-test areas
        // keep the default.
        if (LOWORD(lParam) == HTCLIENT) {
            POINT p;
            ::GetCursorPos(&p);
            ::ScreenToClient(Handle(), &p);
            ::SetCursor(CursorAt(p.x, p.y));
            return TRUE;
        }
        break;
    case WM_GETDLGCODE: return DialogCode();
    case WM_KEYDOWN: {
        WORD key = WORD(wParam);
        // KeyDown is given a local copy of the key. If that copy is zero afterwards the message
        // counts as consumed; otherwise it goes on to the default handling.
        KeyDown(key);
        if (!key)
            return 0;
        break;
    }
    case WM_CHAR: {
        char ch = char(wParam);
        // Works the same way as KeyDown: a character left at zero ends the message here.
        KeyPress(ch);
        if (!ch)
            return 0;
        break;
    }
    case WM_SETFOCUS: FocusIn(); return 0;
    case WM_KILLFOCUS: FocusOut(reinterpret_cast<HWND>(wParam)); return 0;
    case WM_CAPTURECHANGED: CaptureLost(reinterpret_cast<HWND>(lParam)); return 0;
    case WM_MOUSEACTIVATE:
        // A control with the popup style refuses activation on a mouse click, so the active window
        // stays as it was.
        if (::GetWindowLongA(Handle(), GWL_STYLE) & WS_POPUP)
            return MA_NOACTIVATE;
        break;
    default: break;
    }
    // Unhandled messages, and keys or characters left non-zero, go on to WinControl's handling.
    return WinControl::WndProc(msg, wParam, lParam);
}

} // namespace ui
