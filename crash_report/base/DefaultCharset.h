// The character set the dialogs create their fonts with.
#pragma once

#include <cstdint>

namespace scryer {

// Windows: the user's default ANSI code page translated to a font character set. Elsewhere the
// texts are Windows-1252 anyway, so ANSI_CHARSET (0).
uint8_t DefaultCharset();

} // namespace scryer
