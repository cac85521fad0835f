// Keyboard shortcuts as 16-bit values: virtual key | 0x2000 Shift | 0x4000 Ctrl | 0x8000 Alt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

using TShortCut = std::uint16_t;

constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
constexpr TShortCut ShortCut(int key, TShortCut modifiers) { return TShortCut((key & 0xFF) | modifiers); }

// "Ctrl+Enter", "Esc", "Shift+F2", "A": empty for 0 and for keys without a name.
std::string ShortCutToText(TShortCut shortCut);

// True when a command-line argument is "/" + name, in any letter case.
bool FindCmdLineSwitch(const std::vector<std::string>& args, const std::string& name);

} // namespace ui
