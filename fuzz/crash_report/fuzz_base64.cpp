// Arbitrary text through the Base64 decoder: its length rule holds, and what it gives encodes
// and decodes back to itself.
#include "crash_report/base/SBase64.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace scryer;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string decoded = Base64Decode(text);
    if (size == 0 || size % 4 != 0) {
        Check(decoded.empty());
        return 0;
    }
    size_t expected = size / 4 * 3 - (text[size - 2] == '=' ? 2 : text[size - 1] == '=' ? 1 : 0);
    Check(decoded.size() == expected);
    std::string encoded = Base64Encode(decoded);
    Check(encoded.size() == (decoded.size() + 2) / 3 * 4);
    Check(Base64Decode(encoded) == decoded);
    return 0;
}
