/*
 * Implements the form's behaviour on top of WinControl: the window is made at construction, and
 * Show applies the tab order, shows the window and focuses the first tab stop. TabStops walks the
 * whole tree of windowed controls and feeds ApplyTabOrder and SelectFirst. Shortcuts run through
 * the action lists registered with AddActionList, and Alt+character is offered level by level to
 * windowed descendants. The window procedure hides instead of destroying on close, and it keeps
 * the focused window across deactivation.
 */
#include "controls/window/uiForm.h"

#include "controls/window/uiApplication_win.h"

#include <algorithm>

namespace ui {

Action& ActionList::Add() { return actions_.emplace_back(); }

void ActionList::Remove(const Action& action)
{
    // Actions are matched by address because Action has no equality; being in a std::list, the
    // other actions and references to them stay valid.
    actions_.remove_if([&](const Action& a) { return &a == &action; });
}

Form::Form(const std::string& caption, int left, int top, int width, int height) : WinControl(nullptr)
{
    // Bounds are set before CreateHandle, so the window is made at the requested place and size.
    bounds_ = {left, top, left + width, top + height};
    CreateParams p;
    p.text = caption;
    p.style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    CreateHandle(p);
}

Form::~Form()
{
    // Clears the application's main form so it no longer points at this destroyed form.
    if (Application::Instance().MainForm() == this)
        Application::Instance().SetMainForm(nullptr);
}

void Form::Show()
{
    // The z-order is set before showing, so keyboard navigation follows TabOrder from the first
    // key press.
    ApplyTabOrder();
    visible_ = true;
    ::ShowWindow(Handle(), SW_SHOW);
    ::UpdateWindow(Handle());
    // Focus is given only after the window is shown, because a hidden window's controls cannot
    // take it.
    SelectFirst();
}

std::vector<WinControl*> Form::TabStops() const
{
    std::vector<WinControl*> stops;
    // Depth-first walk with an explicit stack; windowless children are skipped, but windowed
    // controls that are not tab stops are still searched for nested stops.
    std::vector<const WinControl*> pending{this};
    while (!pending.empty()) {
        const WinControl* w = pending.back();
        pending.pop_back();
        for (Control* c : w->Children())
            if (auto* wc = dynamic_cast<WinControl*>(c)) {
                if (wc->TabStop())
                    stops.push_back(wc);
                pending.push_back(wc);
            }
    }
    // A stable sort keeps discovery order among equal TabOrder values: orders 2, 0, 2 found in
    // that order give the second control, then the first, then the third.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const WinControl* a, const WinControl* b) { return a->TabOrder() < b->TabOrder(); });
    return stops;
}

void Form::ApplyTabOrder()
{
    // Each stop is placed directly after the previous one, and the first goes to the top, so the
    // windows' z-order, which dialog navigation follows, matches TabOrder.
    HWND after = HWND_TOP;
    for (WinControl* c : TabStops()) {
        ::SetWindowPos(c->Handle(), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = c->Handle();
    }
}

void Form::SelectFirst()
{
    for (WinControl* c : TabStops())
        if (c->CanFocus()) {
            c->SetFocus();
            return;
        }
}

void Form::AddActionList(ActionList* list) { actionLists_.push_back(list); }

void Form::RemoveActionList(ActionList* list)
{
    actionLists_.erase(std::remove(actionLists_.begin(), actionLists_.end(), list), actionLists_.end());
}

bool Form::IsShortCut(TShortCut shortCut)
{
    // Zero means no shortcut; without this test, every action left at its default shortCut of 0
    // would match.
    if (!shortCut)
        return false;
    // The first matching visible action with a handler wins, searching lists in registration order
    // and actions in insertion order.
    for (ActionList* list : actionLists_)
        for (const Action& action : list->Actions())
            if (action.shortCut == shortCut && action.visible && action.onExecute) {
                TNotifyEvent run = action.onExecute; // the action may go away while it runs
                run();
                return true;
            }
    return false;
}

bool Form::DialogChar(char ch)
{
    // A queue taken from the front, so controls nearer the form are asked before deeper ones; the
    // first control to return true stops the search.
    std::vector<WinControl*> pending{this};
    while (!pending.empty()) {
        WinControl* w = pending.front();
        pending.erase(pending.begin());
        for (Control* c : w->Children())
            if (auto* wc = dynamic_cast<WinControl*>(c)) {
                if (wc->DialogChar(ch))
                    return true;
                pending.push_back(wc);
            }
    }
    return false;
}

LRESULT Form::WndProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    // Closing only hides the form; when it is the main form, the application is also told to
    // terminate.
    case WM_CLOSE:
        if (Application::Instance().MainForm() == this)
            Application::Instance().Terminate();
        ::ShowWindow(Handle(), SW_HIDE);
        visible_ = false;
        return 0;
    case WM_ACTIVATE:
        // Focus is remembered on deactivation and restored on reactivation; returning 0 keeps the
        // default handler from moving focus elsewhere, and IsWindow skips a window destroyed in
        // between.
        if (LOWORD(wParam) == WA_INACTIVE) {
            lastFocus_ = ::GetFocus();
        } else if (lastFocus_ && ::IsWindow(lastFocus_)) {
            ::SetFocus(lastFocus_);
            return 0;
        }
        break;
    default: break;
    }
    return WinControl::WndProc(msg, wParam, lParam);
}

Form* FormOf(Control* control)
{
    // Climbs to the root; the result is null for a null control or a root that is not a Form.
    while (control && control->Parent())
        control = control->Parent();
    return dynamic_cast<Form*>(control);
}

} // namespace ui
