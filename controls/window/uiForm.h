// A top-level form and its shortcut table: actions keyed by 16-bit shortcuts, which the message
// loop consults before the focused control sees the key.
#pragma once

#include "controls/window/uiControl_win.h"
#include "controls/window/uiShortCuts.h"

#include <list>
#include <memory>

namespace ui {

struct Action {
    TShortCut shortCut = 0;
    bool visible = true;
    TNotifyEvent onExecute;
};

// A group of actions owned by a control and consulted by its form while registered there.
class ActionList {
public:
    Action& Add();
    void Remove(const Action& action);
    const std::list<Action>& Actions() const { return actions_; }

private:
    std::list<Action> actions_;
};

class Form : public WinControl {
public:
    Form(const std::string& caption, int left, int top, int width, int height);
    ~Form() override;

    void Show();
    void Close() { Perform(WM_CLOSE); }
    // Gives the focus to the first enabled, visible tab stop in tab order.
    void SelectFirst();
    // Brings the windows' tab sequence in line with the controls' TabOrder.
    void ApplyTabOrder();

    void AddActionList(ActionList* list);
    void RemoveActionList(ActionList* list);
    // Runs the visible action bound to the shortcut; true when one ran.
    bool IsShortCut(TShortCut shortCut);
    // Offers Alt+character to the controls, in creation order; true when one took it.
    bool DialogChar(char ch) override;

    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    std::vector<WinControl*> TabStops() const;
    std::vector<ActionList*> actionLists_;
    HWND lastFocus_ = nullptr;
};

// The form a control lives on, or none.
Form* FormOf(Control* control);

} // namespace ui
