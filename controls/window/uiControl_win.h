// Control base of the window layer: bounds, alignment, font and colour, windowed controls over a
// HWND with timers and a catching window procedure, windowless graphic controls painted by their
// parent, and a double-buffered custom control.
#pragma once

#include "controls/window/uiCanvas_win.h"

#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui {

enum class TAlign { None, Top, Bottom, Client };
using TNotifyEvent = std::function<void()>;

class WinControl;

class Control {
public:
    explicit Control(WinControl* parent);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    WinControl* Parent() const { return parent_; }
    virtual bool Windowed() const { return false; }

    const TRect& Bounds() const { return bounds_; }
    int Left() const { return bounds_.left; }
    int Top() const { return bounds_.top; }
    int Width() const { return bounds_.Width(); }
    int Height() const { return bounds_.Height(); }
    TRect ClientRect() const { return {0, 0, Width(), Height()}; }
    void SetBounds(int left, int top, int width, int height);
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    const FontSpec& Font() const { return font_; }
    virtual void SetFont(const FontSpec& font);

    virtual void Invalidate();
    // Windowless controls: painted and clicked through their parent.
    virtual void Paint(Canvas& canvas) {}
    virtual void Click();
    TNotifyEvent OnClick;

protected:
    virtual void BoundsChanged() {}
    virtual void AlignChanged() {}
    void RealignParent();

    WinControl* parent_;
    TRect bounds_;
    TAlign align_ = TAlign::None;
    bool visible_ = true, enabled_ = true;
    TColor color_ = ctl::clBtnFace;
    FontSpec font_;
};

// Where a windowed control comes from: its own window class, or a system class it subclasses.
struct CreateParams {
    std::string className; // a system class ("EDIT"); empty for our own class
    std::string text;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    UINT classStyle = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS; // own classes only
    HWND owner = nullptr;                                   // pop-ups: the owning window
};

class WinControl : public Control {
public:
    explicit WinControl(WinControl* parent);
    ~WinControl() override;

    HWND Handle() const { return hwnd_; }
    bool Windowed() const override { return true; }
    static WinControl* FromHandle(HWND hwnd);

    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void SetFont(const FontSpec& font) override;
    void Invalidate() override;
    void InvalidateRect(const TRect& r);
    void Update() { ::UpdateWindow(hwnd_); }

    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    bool CanFocus() const;
    bool Focused() const { return hwnd_ && ::GetFocus() == hwnd_; }
    void SetFocus();

    void StartTimer(UINT_PTR id, UINT milliseconds);
    void StopTimer(UINT_PTR id);

    const std::vector<Control*>& Children() const { return children_; }
    void AddChild(Control* child);
    void RemoveChild(Control* child);
    void Realign();

    // Alt+character offered to every control of a form; true consumes it.
    virtual bool DialogChar(char ch) { return false; }

    // The window procedure of this control; unhandled messages go to DefaultHandler.
    virtual LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendMessageA(hwnd_, msg, wParam, lParam);
    }

protected:
    // Makes the window; called by the most derived constructor.
    void CreateHandle(const CreateParams& params);
    virtual void OnTimer(UINT_PTR id) {}
    virtual void OnResize() {}
    void BoundsChanged() override;
    // Paints windowless children over what the control drew itself.
    void PaintGraphicChildren(HDC dc);
    Control* GraphicChildAt(int x, int y) const;
    HBRUSH BackgroundBrush();

private:
    friend LRESULT CALLBACK WindowTrampoline(HWND, UINT, WPARAM, LPARAM);
    HWND hwnd_ = nullptr;
    WNDPROC previous_ = nullptr;
    std::vector<Control*> children_;
    bool tabStop_ = false;
    int tabOrder_ = 0;
    HBRUSH brush_ = nullptr;
    TColor brushColor_ = 0;
};

// Windowless, painted and hit-tested by its parent.
class GraphicControl : public Control {
public:
    using Control::Control;
};

enum class TMouseButton { Left, Right, Middle };

// A control of our own class: double-buffered paint and the mouse, key and focus events.
class CustomControl : public WinControl {
public:
    explicit CustomControl(WinControl* parent) : WinControl(parent) {}
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool MouseCaptured() const { return ::GetCapture() == Handle(); }
    // Background, own painting and windowless children, into any device context.
    void PaintTo(HDC dc);
    void SetCapture() { ::SetCapture(Handle()); }

protected:
    // Draws the whole client area into an off-screen bitmap first.
    virtual void PaintBackground(Canvas& canvas);
    virtual void MouseDown(TMouseButton button, int x, int y) {}
    virtual void MouseUp(TMouseButton button, int x, int y) {}
    virtual void MouseMove(int x, int y) {}
    virtual void MouseLeave() {}
    virtual HCURSOR CursorAt(int x, int y) { return ::LoadCursor(nullptr, IDC_ARROW); }
    virtual UINT DialogCode() { return 0; }
    // key := 0 swallows the key.
    virtual void KeyDown(WORD& key) {}
    virtual void KeyPress(char& ch) {}
    virtual void FocusIn() {}
    virtual void FocusOut(HWND newFocus) {}
    virtual void CaptureLost(HWND newCapture) {}

private:
    bool pressed_ = false, tracking_ = false;
};

} // namespace ui
