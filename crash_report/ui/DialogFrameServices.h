// What the pages, the request dialog and the progress dialog take from the exception dialogs'
// frame: fonts, frame painting, the auto-close and keep-on-top timers, the placement area, the
// wrapped-text measure, the report's added groups and the painted flag. The exception dialogs
// install theirs; until then plain stand-ins serve (system fonts, the default frame, no timers,
// the primary work area).
#pragma once

#include <cstdint>
#include <string>

struct HWND__;
struct HFONT__;
struct HBRUSH__;

namespace scryer {

struct ScreenBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct DialogFrameServices {
    HFONT__* (*dialogFont)() = nullptr;      // the system message font
    HFONT__* (*fixedFont)() = nullptr;       // the report's fixed font
    HFONT__* (*secondFixedFont)() = nullptr; // the lists' font
    int (*fixedFontPointSize)() = nullptr;
    bool (*ownLook)() = nullptr;           // DialogOption::OwnLook
    HBRUSH__* (*dialogBrush)() = nullptr;  // the own look's background
    void (*prepareFrame)(HWND__* dialog, bool smallCaption) = nullptr;
    // WM_NCPAINT / WM_NCACTIVATE: true when the frame was painted (the message is then answered).
    bool (*paintFrame)(HWND__* dialog, unsigned message, uintptr_t wParam, const std::string& caption) = nullptr;
    void (*startAutoClose)(HWND__* dialog) = nullptr;
    void (*stopAutoClose)(HWND__* dialog) = nullptr;
    void (*resetAutoClose)() = nullptr;
    void (*startKeepOnTop)(HWND__* dialog) = nullptr;
    void (*stopKeepOnTop)(HWND__* dialog) = nullptr;
    ScreenBox (*placementArea)() = nullptr;
    int (*wrappedTextHeight)(const std::string& text, int width, HFONT__* font) = nullptr;
    void (*addReportTextGroup)(int group, const std::string& title, const std::string& text) = nullptr;
    void (*setDialogPainted)(bool painted) = nullptr;
};

// Missing entries keep the stand-ins.
void SetDialogFrameServices(const DialogFrameServices& services);
// The services in force, every entry set.
const DialogFrameServices& FrameServices();
// The stand-ins' painted flag (what setDialogPainted sets unless the dialogs installed theirs).
bool StandInDialogPainted();

} // namespace scryer
