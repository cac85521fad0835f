// The standard controls of the import window: edit, label, speed button, status bar and the
// open-file dialog.
#pragma once

#include "controls/window/uiControl_win.h"

#include <cstdint>
#include <optional>

namespace ui {

class Edit : public WinControl {
public:
    Edit(WinControl* parent, int left, int top, int width, int height);
    std::string Text() const;
    void SetText(const std::string& text);
};

class Label : public WinControl {
public:
    Label(WinControl* parent, const std::string& caption, int left, int top);
    void SetCaption(const std::string& caption);
    void SetFont(const FontSpec& font) override;

private:
    void AutoSize();
    std::string caption_;
};

// A flat push button that never takes the focus.
class SpeedButton : public CustomControl {
public:
    SpeedButton(WinControl* parent, const std::string& caption, int left, int top, int width, int height);

protected:
    void Paint(Canvas& canvas) override;
    void MouseDown(TMouseButton button, int x, int y) override;
    void MouseUp(TMouseButton button, int x, int y) override;

private:
    std::string caption_;
    bool down_ = false;
};

// One simple panel. The text is also the window text, so other processes can read it. A text
// is painted at once unless the last paint is less than PaintIntervalMs old; then the newest
// text is painted when that time is up: work that sets a text per step (and serves no
// messages) is not slowed by a paint per step, and the last text always shows.
class StatusBar : public WinControl {
public:
    static constexpr int PaintIntervalMs = 100;

    explicit StatusBar(WinControl* parent, int height = 19);
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    std::string text_;
    bool unpainted_ = false;
    // On the installed clock, not GetTickCount: Wine advances that in steps, late by up to a few
    // hundredths of a second. Nothing yet: the first text paints at once.
    std::optional<int64_t> paintedAtMs_;

    void Paint();
    void OnTimer(UINT_PTR id) override;
};

class OpenDialog {
public:
    // The chosen file name, or nothing when the operator cancels.
    std::optional<std::string> Execute(WinControl* owner);
};

} // namespace ui
