// The screenshot a report may carry: captured at the moment of the exception, written later as
// an 8-bit palette PNG, released at the end of the exception's processing. One capture at a time.
#pragma once

#include "crash_report/base/ProcessWindows.h"
#include "crash_report/options/OptionBits.h"

#include <cstdint>
#include <string>

struct HWND__;
struct HICON__;

namespace scryer {

// What central processing hands the capture: the options in force and what it recorded when the
// exception happened.
struct ScreenshotInputs {
    SendOptionSet SendOptions;     // ActiveWindowOnly: the foreground window only
    HWND__* FocusWindow = nullptr; // framed twice in red
    HICON__* Cursor = nullptr;     // drawn at its position less its hot spot
    int32_t CursorX = 0, CursorY = 0;
};

// The window routines that give the default area: the union of this process's visible top-level
// windows (all -1 when none), and its widening to the monitors nearest its corners (false when
// that cannot be done). By default the system's (ProcessWindowsRect, MonitorRectOfArea); without
// them the default area is the desktop window's.
struct ScreenshotAreaRoutines {
    ScreenRect (*ProcessWindowsRect)(uint32_t processId) = nullptr;
    bool (*MonitorRectOfArea)(ScreenRect& area) = nullptr;
};
// A seam: a test replaces the window routines.
void SetScreenshotAreaRoutines(const ScreenshotAreaRoutines& routines);
ScreenshotAreaRoutines SystemScreenshotAreaRoutines();

// Captures into the process-wide capture state, replacing an earlier capture. False when nothing
// could be captured.
bool CaptureScreenshot(const ScreenshotInputs& inputs);
// The captured area in screen coordinates (empty without a capture).
ScreenRect ScreenshotArea();
// Writes the capture as a PNG file; nothing for an empty name or without a capture. Failures are
// swallowed: the report goes on without the file.
void SaveScreenshotPng(const std::string& fileName);
void ReleaseScreenshot();

} // namespace scryer
