// Hostile options streams in every layout. Byte 0 picks the layout; the rest is the stream. A
// stream that reads must write back in today's layout and read back to the same bytes again.
#include "crash_report/base/LibraryVersion.h"
#include "crash_report/options/OptionsStream.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace scryer;

namespace {

constexpr uint16_t kLayouts[] = {400, 402, 420, 421, 422, 449, 450, 499, 500, 5999, 6000, 6014, 6500};

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    uint16_t version = kLayouts[data[0] % (sizeof kLayouts / sizeof kLayouts[0])];
    std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    TScryerModuleOptions options;
    std::string before;
    options.WriteToStream(before);
    if (!options.ReadFromStream(stream, version)) {
        std::string after;
        options.WriteToStream(after);
        Check(after == before); // a failed read leaves the options as they were
        return 0;
    }
    std::string first;
    options.WriteToStream(first);
    TScryerModuleOptions again;
    Check(again.ReadFromStream(first, kLibraryVersion));
    std::string second;
    again.WriteToStream(second);
    Check(second == first);
    return 0;
}
