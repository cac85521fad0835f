// Hostile exception tables through the reader: the first byte picks the pointer size, the rest is
// the table, read from an exact heap copy. Every call-site address, action chain and type entry
// the header announces is visited; nothing may read outside or loop without end.
#include "crash_report/capture/LsdaTable.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::vector<uint8_t> exact(data + 1, data + size);
    scryer::LsdaBases bases;
    bases.PointerSize = (data[0] & 1) ? 8 : 4;
    bases.Function = 0x400000;
    bases.Text = 0x10000;
    bases.Data = 0x20000;
    scryer::LsdaTable table;
    if (!table.Open(scryer::ByteView(std::span<const uint8_t>(exact)), 0x1000, bases))
        return 0;
    const uint64_t offsets[] = {0, 1, 0x10, 0x40, 0x100, 0x1000, uint64_t(data[0]) << 4};
    for (uint64_t offset : offsets) {
        scryer::LsdaCallSite site;
        if (table.Find(bases.Function + offset, site) != scryer::LsdaSite::LandingPad)
            continue;
        if (offset - (site.Start - bases.Function) >= site.Length)
            std::abort(); // the site must hold the address
        auto cursor = table.Actions(site);
        int64_t filter;
        size_t records = 0;
        while (cursor.Next(filter)) {
            if (++records > exact.size())
                std::abort();
            scryer::LsdaType type;
            if (filter > 0) {
                table.CatchType(filter, type);
            } else if (filter < 0) {
                for (unsigned i = 0; i < 64 && table.SpecType(filter, i, type); ++i) {
                }
            }
        }
    }
    return 0;
}
