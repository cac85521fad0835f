/*
 * Decides what the report shows of a focused window's text: nothing for a Unicode window or a
 * multi-line edit or memo, asterisks of equal length for a password edit, else the text itself.
 */
#include "crash_report/engine/FocusedControl.h"

#include <algorithm>
#include <cctype>

namespace scryer {

std::string FocusedTextOf(const std::string& className, bool unicodeWindow, bool multiLine, bool password,
                          const std::string& windowText)
{
    if (unicodeWindow)
        return "";
    std::string upper = className;
    // The class match ignores case, so "TEdit" and "RichEdit20A" both count as edits.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    const bool edit = upper.find("EDIT") != std::string::npos;
    if ((edit || upper.find("MEMO") != std::string::npos) && multiLine)
        return "";
    if (edit && password)
        return std::string(windowText.size(), '*');
    return windowText;
}

} // namespace scryer
