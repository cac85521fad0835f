/*
 * Converts shortcut values to text by naming the low-byte key and prefixing the modifiers, and
 * matches "/name" command-line switches without regard to letter case.
 */
#include "controls/window/uiShortCuts.h"

#include <cctype>

namespace ui {

namespace {

std::string KeyName(int key)
{
    struct Named {
        int key;
        const char* name;
    };
    static const Named names[] = {{0x08, "BkSp"}, {0x09, "Tab"},   {0x0D, "Enter"}, {0x1B, "Esc"},  {0x20, "Space"},
                                  {0x21, "PgUp"}, {0x22, "PgDn"},  {0x23, "End"},   {0x24, "Home"}, {0x25, "Left"},
                                  {0x26, "Up"},   {0x27, "Right"}, {0x28, "Down"},  {0x2D, "Ins"},  {0x2E, "Del"}};
    for (const auto& n : names)
        if (n.key == key)
            return n.name;
    // Virtual-key codes of digits and capital letters equal their ASCII codes.
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return std::string(1, char(key));
    // For example, 0x70 gives "F" + (0x70 - 0x6F) = "F1", and 0x7B gives "F12".
    if (key >= 0x70 && key <= 0x7B) // VK_F1 .. VK_F12
        return "F" + std::to_string(key - 0x6F);
    return {};
}

} // namespace

std::string ShortCutToText(TShortCut shortCut)
{
    // For example, ShortCut(0x0D, scCtrl) = 0x400D: the low byte 0x0D names "Enter", giving
    // "Ctrl+Enter"; modifiers are always written in Shift, Ctrl, Alt order.
    const std::string name = KeyName(shortCut & 0xFF);
    if (name.empty())
        return {};
    std::string text;
    if (shortCut & scShift)
        text += "Shift+";
    if (shortCut & scCtrl)
        text += "Ctrl+";
    if (shortCut & scAlt)
        text += "Alt+";
    return text + name;
}

bool FindCmdLineSwitch(const std::vector<std::string>& args, const std::string& name)
{
    for (const auto& arg : args) {
        // The length check rules out longer arguments: "/debugx" does not match "debug".
        if (arg.size() != name.size() + 1 || arg[0] != '/')
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(arg[i + 1])) ==
                   std::tolower(static_cast<unsigned char>(name[i]));
        if (same)
            return true;
    }
    return false;
}

} // namespace ui
