// Hostile symboldef streams (they arrive inside replies from the network): a failure is the
// "Invalid symboldef stream" exception; what loads saves and loads again to the same fields.
#include "holm/server/common/dictionary/orvintf.h"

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
    // What loaded saves and loads again with the same fields. Names are completed again on each
    // load (a leading "." goes every time), so full and reference names may move on.
    const bool shortForm = size > 0 && data[0] == 1;
    MemoryStream out;
    try {
        defs.SaveToStream(out, shortForm);
    } catch (const EWriteError&) {
        return 0; // a text that grew past its prefix when completed with the library
    }
    out.SetPosition(0);
    TORVSymbolDefs again;
    again.LoadFromStream(out);
    if (again.Count() != defs.Count() || again.libraryName != defs.libraryName || again.kind != defs.kind)
        std::abort();
    for (int32_t i = 0; i < defs.Count(); ++i) {
        const TORVSymbolDef& a = defs.Field(i);
        const TORVSymbolDef& b = again.Field(i);
        if (a.name != b.name || a.type != b.type || a.size != b.size || a.decimals != b.decimals ||
            a.expression != b.expression || a.byte3 != b.byte3 || a.rowOffset != b.rowOffset ||
            (!shortForm && (a.flags != b.flags || a.texts != b.texts || a.number != b.number ||
                            a.checkText != b.checkText || a.byte1 != b.byte1 || a.byte2 != b.byte2)))
            std::abort();
    }
    return 0;
}
