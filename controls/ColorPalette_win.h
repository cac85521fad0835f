// The display's colour depth as read at start, and the one halftone palette shared by the
// controls on displays of 8 bits per pixel or fewer.
#pragma once

#include <windows.h>

namespace ctl {

// Fewer than 9 bits per pixel.
bool IsLowColorDisplay();
// Made once from the desktop's device context on low-colour displays; none elsewhere.
HPALETTE GetHalftonePalette();

} // namespace ctl
