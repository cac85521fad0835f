// What the web probes and their tests agree on.
#pragma once

#include <cstdint>

namespace webprobe {

enum Detected { Console = 1, Cgi = 2, WinCgi = 4, Dialogs = 8, Written = 16 };
constexpr uint32_t kPageNumber = 0x0BADCAFE;
constexpr const char* kReport = "Access violation at <00401003> in \"App.exe\"\r\n  next & last";

} // namespace webprobe
