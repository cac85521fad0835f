// Base64 with the standard alphabet and "=" padding, no line breaks (mail bodies wrap the
// result themselves).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace scryer {

std::string Base64Encode(std::string_view text);
std::string Base64EncodeBuffer(const void* buffer, size_t size);
// A text whose length is 0 or not a multiple of 4 decodes to "". The result has
// length/4*3 bytes, less 2 when the second-last character is "=", else less 1 when the last is;
// bytes that no group fills stay ".". Characters outside the alphabet count as 0.
std::string Base64Decode(std::string_view text);

} // namespace scryer
