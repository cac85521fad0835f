// Hostile symboldef streams (they arrive inside replies from the network): a failure is the
// "Invalid symboldef stream" exception; what loads saves and loads again to the same bytes.
#include "holm/server/common/orvintf.h"

#include <cstdint>
#include <cstdlib>

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MemoryStream in(bytes);
    TORVSymbolDefs defs;
    try {
        defs.LoadFromStream(in);
    } catch (const Exception& e) {
        if (e.Message() != "Invalid symboldef stream")
            std::abort();
        return 0;
    }
    // Completion is applied on every load ("G.I" gains the library, a leading "." goes), so the
    // form settles after one more round; from there save and load must agree byte for byte.
    const bool shortForm = size > 0 && data[0] == 1;
    std::string previous;
    for (int round = 0; round < 3; ++round) {
        MemoryStream out;
        try {
            defs.SaveToStream(out, shortForm);
        } catch (const EWriteError&) {
            return 0; // a text that grew past its prefix when completed with the library
        }
        if (round == 2 && out.Bytes() != previous)
            std::abort();
        previous = out.Bytes();
        out.SetPosition(0);
        defs.LoadFromStream(out);
    }
    return 0;
}
