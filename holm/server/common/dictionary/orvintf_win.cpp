/*
 * Writes dictionary debug text to the attached Windows debugger through OutputDebugStringA.
 */
#include "holm/server/common/dictionary/orvintf.h"

#include <windows.h>

namespace orv {

void platform::DebugOutput(const std::string& text) { OutputDebugStringA(text.c_str()); }

} // namespace orv
