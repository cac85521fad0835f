// Filling the dialogs' rich-edit pages.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

// Loads RTF text into a rich-edit control (EM_STREAMIN, SF_RTF). False when the control refuses it.
bool RichEditLoadRTF(uintptr_t window, const std::string& rtf);
// Sets the background colour (a COLORREF); a negative value is a system colour index in its low
// byte.
void RichEditSetBackground(uintptr_t window, int32_t colour);

} // namespace scryer
