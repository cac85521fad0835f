// The control that has the keyboard focus when an exception is dispatched, as the report shows it.
#pragma once

#include <string>

namespace scryer {

// Its window class name (up to 255 characters); empty without a focused window.
std::string FocusedControlClass();
// Its text (up to 255 characters): empty for a Unicode window and for multi-line edit and memo
// controls (their text can be anything the user typed), every character "*" in a password edit.
std::string FocusedControlText();

// The same rules over what a window tells about itself.
std::string FocusedTextOf(const std::string& className, bool unicodeWindow, bool multiLine, bool password,
                          const std::string& windowText);

} // namespace scryer
