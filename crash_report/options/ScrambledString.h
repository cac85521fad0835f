// The stream form of an option text: an int32 byte count, then the bytes XORed with 0xA7. A
// text longer than one character whose first CR LF pair ends it loses that CR LF on writing.
#pragma once

#include "crash_report/options/OptionsBytes.h"

#include <string>
#include <string_view>

namespace scryer {

constexpr uint8_t kScrambleKey = 0xA7;

void WriteScrambledString(ByteWriter& writer, std::string_view text);
// A count of 0 or less gives ""; a count beyond the bytes left fails the reader.
std::string ReadScrambledString(ByteReader& reader);

} // namespace scryer
