// Random layouts (and, after a NUL byte, random data) through the layout reader; without a NUL
// the layout reads a small sample bank file.
#include "fuzz_support.h"
#include "import_client/BankFileGen.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static const std::string sample = orv::BankFileText({"237", "BANCO", 3});
    const std::string_view in(reinterpret_cast<const char*>(bytes), size);
    const size_t nul = in.find('\0');
    if (nul == std::string_view::npos)
        orv::fuzz::ReadThrough(in, sample);
    else
        orv::fuzz::ReadThrough(in.substr(0, nul), in.substr(nul + 1));
    return 0;
}
