// Hostile record-set streams. Byte 0 picks the reader (LoadFromStream with or without replacing
// the definitions, or AttachStream); the rest is the stream. Every row is then walked, every field
// read (memos lazily and through blob streams, nested values parsed again as record sets), and
// the first row rewritten in place: nothing may crash, and only the framework's exceptions may
// escape.
#include "holm/server/common/recordset/orvRecordset.h"

#include <cstdint>
#include <memory>
#include <string>

using namespace orv;

namespace {

// One field of every letter, plus a memo, a blob and an unknown letter.
std::unique_ptr<TORVSymbolDefs> FuzzDefinitions()
{
    struct Spec {
        const char* name;
        char type;
        int16_t size;
        uint8_t decimals;
    };
    static const Spec specs[] = {{"I", '+', 0, 0}, {"N", 'N', 9, 2}, {"A", 'A', 5, 0}, {"M", 'A', 0, 0},
                                 {"B", 'B', 0, 0}, {"D", 'D', 0, 0}, {"T", 'T', 0, 0}, {"H", 'H', 0, 0},
                                 {"C", 'M', 0, 4}, {"R", 'R', 0, 0}, {"X", 'Q', 3, 0}};
    auto defs = std::make_unique<TORVSymbolDefs>();
    defs->fullName = "FUZZ.GRP.ALL";
    for (const Spec& s : specs) {
        TORVSymbolDef& f = defs->AddField(s.name);
        f.type = s.type;
        f.size = s.size;
        f.decimals = s.decimals;
    }
    return defs;
}

void ReadEverything(TorvRecordset& set, int depth)
{
    int32_t rows = 0;
    for (set.First(); !set.Eof() && rows < 4096; set.Next(), ++rows) {
        for (int32_t i = 0; i < set.FieldCount(); ++i) {
            try {
                set.GetFieldIsNull(i);
                Variant v = set.GetFieldByIndex(i);
                if (depth < 2 && v.Type() == VarType::String && v.StringValue().size() > 2) {
                    TorvRecordset nested;
                    nested.LoadFromString(v.StringValue());
                    ReadEverything(nested, depth + 1);
                }
                if (std::unique_ptr<Stream> blob = set.CreateBlobStream(set.FieldDef(i).name, 0)) {
                    char buffer[64];
                    while (blob->Read(buffer, sizeof buffer) > 0) {
                    }
                }
            } catch (const Exception&) {
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 3;
    MemoryStream in(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    TorvRecordset set;
    try {
        set.UseDefinitions(FuzzDefinitions());
        if (mode == 2)
            set.AttachStream(in);
        else
            set.LoadFromStream(in, mode == 1);
    } catch (const Exception&) {
        return 0;
    }
    ReadEverything(set, 0);
    try {
        set.First();
        set.UpdateRow();
        set.Post();
        ReadEverything(set, 0);
    } catch (const Exception&) {
    }
    return 0;
}
