// Definitions built in memory and record sets that find them by name, for the record-set tests.
#pragma once

#include "holm/server/common/recordset/orvRecordset.h"
#include "tests/holm/server/common/streams/StreamTestUtil.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvtest {

// Fields default to size 0, no decimals and empty reference and expression text; MakeDefs copies
// every member into one field definition.
struct FieldSpec {
    const char* name;
    char type;
    int16_t size = 0;
    int8_t decimals = 0;
    const char* reference = "";
    const char* expression = "";
};

inline std::unique_ptr<orv::TORVSymbolDefs> MakeDefs(const std::string& fullName, const std::vector<FieldSpec>& fields,
                                                     uint8_t kind = orv::TORVCustomSymbolDefs::OutputKind)
{
    // The library name is taken from fullName, so the name has to be in the form
    // SplitInterfaceName accepts.
    auto defs = std::make_unique<orv::TORVSymbolDefs>();
    defs->fullName = fullName;
    defs->libraryName = orv::SplitInterfaceName(fullName).library;
    defs->kind = kind;
    for (const FieldSpec& spec : fields) {
        try {
            defs->AddField(spec.name);
        } catch (const orv::Exception&) { // a repeated name: appended all the same
        }
        // Each spec fills in the field added last, so fields keep the order of the specs, repeats
        // included.
        orv::TORVSymbolDef& f = defs->Field(defs->Count() - 1);
        f.type = spec.type;
        f.size = spec.size;
        f.decimals = static_cast<uint8_t>(spec.decimals);
        f.referenceName = spec.reference;
        f.expression = spec.expression;
    }
    // Runs once, after every field's type and size has been set.
    defs->UpdateRowOffsets();
    return defs;
}

// A record set over in-memory definitions named like interfaces.
class NamedRecordset : public orv::TorvRecordset {
public:
    using Catalog = std::map<std::string, std::vector<FieldSpec>>;
    explicit NamedRecordset(Catalog catalog) : catalog_(std::move(catalog)) {}
    // Counts calls to DefinitionsByName, so a test can see how often a name was looked up.
    int lookups = 0;

protected:
    // The name is matched with SameText against each catalog key; the definitions built carry the
    // key's spelling and the requested list kind, and an unknown name throws.
    std::unique_ptr<orv::TORVSymbolDefs> DefinitionsByName(const std::string& name, uint8_t listKind) override
    {
        ++lookups;
        for (const auto& [key, fields] : catalog_)
            if (orv::SameText(key, name))
                return MakeDefs(key, fields, listKind);
        throw orv::Exception("Interface não encontrada:" + name);
    }

private:
    Catalog catalog_;
};

// A record set with the given fields under the name LIB.GRP.INTF.
inline std::unique_ptr<orv::TorvRecordset> MakeSet(const std::vector<FieldSpec>& fields,
                                                   const std::string& name = "LIB.GRP.INTF")
{
    auto set = std::make_unique<orv::TorvRecordset>();
    set->UseDefinitions(MakeDefs(name, fields));
    return set;
}

inline std::string DataBytes(orv::TorvRecordset& set)
{
    orv::MemoryStream copy;
    // The whole data stream is copied into memory and returned as a string.
    orv::CopyStreams(set.DataStream(), copy, 0);
    return copy.Bytes();
}

inline std::string IndexBytes(orv::TorvRecordset& set)
{
    orv::MemoryStream copy;
    orv::CopyStreams(set.IndexStream(), copy, 0);
    return copy.Bytes();
}

inline std::string SaveBytes(orv::TorvRecordset& set, uint8_t flags)
{
    orv::MemoryStream out;
    set.SaveToStream(out, flags);
    return out.Bytes();
}

// Every field of every row as debug text, rows separated by "|".
inline std::string Dump(orv::TorvRecordset& set)
{
    std::string out;
    // The loop moves the set's cursor from First to Eof and leaves it at Eof; fields within a row
    // are separated by commas.
    for (set.First(); !set.Eof(); set.Next()) {
        if (!out.empty())
            out += "|";
        for (int32_t i = 0; i < set.FieldCount(); ++i)
            out += (i ? "," : "") + orv::VarDebugText(set.GetFieldByIndex(i));
    }
    return out;
}

} // namespace orvtest
