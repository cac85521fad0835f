// Peer bytes through the package reader, as the client reads a reply and as the server reads a
// request: signature, header blocks, strings, plain and compressed record sets. The first byte
// picks the side; the connection hands the rest out in uneven pieces, then reports it lost.
#include "fuzz/FuzzBytesConn.h"
#include "holm/server/common/recordset/orvRecordset.h"
#include "holm/server/common/pack/orvpack.h"

namespace {

// Any name gets two fields, without a dictionary.
class Result : public orv::TorvRecordset {
protected:
    std::unique_ptr<orv::TORVSymbolDefs> DefinitionsByName(const std::string& name, uint8_t) override
    {
        auto defs = std::make_unique<orv::TORVSymbolDefs>();
        defs->fullName = name;
        orv::TORVSymbolDef& text = defs->AddField("NOME");
        text.type = 'A';
        text.size = 20;
        orv::TORVSymbolDef& number = defs->AddField("VALOR");
        number.type = 'N';
        number.size = 9;
        defs->UpdateRowOffsets();
        return defs;
    }
};

void WalkRows(orv::TorvRecordset& set)
{
    int32_t n = 0;
    for (set.First(); !set.Eof() && n < 64; set.Next(), ++n)
        for (int32_t i = 0; i < set.FieldCount(); ++i)
            orv::VarToStr(set.GetFieldByIndex(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    orvfuzz::BytesConn conn(data + 1, size - 1, 13);
    orv::TorvPackage package(conn);
    package.SetTimeout(1000); // never waited for: the connection reports the end as lost
    orv::TorvPackageReader reader(package);
    reader.SetRecordsetLimit(1 << 20);
    Result result;
    try {
        switch (data[0] % 3) {
        case 0: { // a reply
            if (package.ReceiveSignature(1000) != orv::sig_request)
                break;
            orv::TorvRequestHeader header;
            std::string error;
            reader.ReadReply(header, error, &result);
            if (header.CommandName().size() > orv::TorvRequestHeader::kMaxName)
                __builtin_trap();
            break;
        }
        case 1: { // a request
            if (package.ReceiveSignature(1000) != orv::sig_request || !reader.NextBlock())
                break;
            orv::TorvRequestHeader header;
            std::string text;
            reader.ReadHeader(header, text);
            reader.ReadCommandAsRecordset(&result);
            reader.EndBlock();
            package.ExpectInt(orv::pack_dt_eof);
            break;
        }
        default: // a locator's answer
            reader.ReadString(64 * 1024);
        }
    } catch (const orv::Exception&) {
    }
    try {
        WalkRows(result);
    } catch (const orv::Exception&) {
    }
    return 0;
}
