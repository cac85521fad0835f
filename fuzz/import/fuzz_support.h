// Shared by the import's fuzz targets: reads data through a layout, counting events, and traps
// when the count outgrows what the data can carry (a reader that stops making progress).
#pragma once

#include "import_client/filelay.h"

#include <cstdlib>
#include <string_view>

namespace orv::fuzz {

inline void ReadThrough(std::string_view layout, std::string_view data)
{
    int64_t events = 0;
    TFileReader reader([&](TFileReader&, uint8_t, int32_t, std::string_view, std::string_view, std::string_view,
                           uint8_t&) { ++events; });
    try {
        reader.LoadLayout(layout);
    } catch (const Exception&) {
        return;
    }
    // Every line read takes at least one byte and reports at most its items plus two events;
    // every group adds a start and a closing record end.
    int64_t items = 0;
    for (const TFileLayRecordType& t : reader.RecordTypes())
        items = std::max<int64_t>(items, static_cast<int64_t>(t.items.size()));
    const int64_t types = static_cast<int64_t>(reader.RecordTypes().size());
    const int64_t bound = 2 * types + static_cast<int64_t>(data.size()) * (items + 2);
    MemoryStream stream(data);
    try {
        reader.ReadData(stream);
    } catch (const Exception&) {
    }
    if (events > bound || stream.Position() > stream.Size())
        std::abort();
}

} // namespace orv::fuzz
