// Record sets over the system's own dictionary (RALVENTO.orv beside the program): the import's
// road, and nested record sets whose reference definitions are loaded by name.
#include "tests/holm/server/common/recordset/RecordsetTestUtil.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orvtest;

namespace {

// Exercises record sets whose field definitions come from the system dictionary, looked up by the
// interface name kBank. The first test fills a set by that name, reads it back, and round-trips it
// through a string with definitions. The later tests feed a query-like view, a data interface
// behind an installed adapter, and a record set under another interface into the nested-set
// writers DatasetToRows, BlobWriter and RecordsetToRows. Each writer maps source columns onto the
// dictionary fields by name and emits a length-prefixed record set.
const char kBank[] = "RALVENTO.TXT_BANCO.TXT_BANCO";

TEST(RecordsetDictionary, ImportRoadByDefinitionName)
{
    TorvRecordset set;
    set.SetInterfaceName(kBank);
    // The dictionary supplies the five fields of the bank interface; no field is declared by the
    // test itself.
    ASSERT_EQ(set.FieldCount(), 5);
    EXPECT_TRUE(set.DefinitionsFromDictionary());
    // The field is looked up in lower case while the writes below use upper case, so the lookup
    // must ignore case.
    EXPECT_EQ(set.FieldDef(set.FieldIndex("cep_fim")).size, 8);
    const char* rows[][3] = {{"001", "01000000", "01999999"}, {"237", "20000000", "28999999"}};
    for (const auto& row : rows) {
        set.Append();
        set.SetFieldByName("COD_BANCO", row[0]);
        set.SetFieldByName("CEP_INI", row[1]);
        set.SetFieldByName("CEP_FIM", row[2]);
        set.Post();
    }
    ASSERT_EQ(set.RecordCount(), 2);
    int i = 0;
    for (set.First(); !set.Eof(); set.Next(), ++i) {
        EXPECT_EQ(VarToStr(set.GetFieldByName("COD_BANCO")), rows[i][0]);
        EXPECT_EQ(VarToStr(set.GetFieldByName("CEP_INI")), rows[i][1]);
        EXPECT_EQ(VarToStr(set.GetFieldByName("CEP_FIM")), rows[i][2]);
        // NOME_BANCO is never written, so it reads back as Empty rather than an empty string.
        EXPECT_TRUE(set.GetFieldByName("NOME_BANCO").IsEmpty());
    }
    // Travelling as a command's parameters: written with definitions, read back whole.
    TorvRecordset received;
    // kRecordsetDefinitions puts the definitions in the bytes, so the receiver needs no prior
    // set-up to rebuild both the interface name and the rows.
    received.LoadFromString(SaveBytes(set, kRecordsetDefinitions));
    EXPECT_EQ(received.InterfaceName(), kBank);
    EXPECT_EQ(Dump(received), Dump(set));
}

// A query result of the application server, as the server module's adapter presents it.
struct IFakeData : IInterface {
    static constexpr TGUID Guid = {0x64564541, 0x5309, 0x11D2, {0xA6, 0xAD, 0x00, 0xC0, 0xDF, 0x46, 0xC8, 0xB4}};
};
class FakeData : public TInterfacedObject<IFakeData>, public IorvDataView {
public:
    // Serves a fixed table of rows; field names are matched without regard to case, and an unknown
    // name gives -1.
    FakeData(std::vector<std::string> names, std::vector<std::vector<Variant>> rows)
        : names_(std::move(names)), rows_(std::move(rows))
    {
    }
    int32_t FieldIndex(const std::string& name) override
    {
        for (size_t i = 0; i < names_.size(); ++i)
            if (SameText(names_[i], name))
                return static_cast<int32_t>(i);
        return -1;
    }
    void First() override { row_ = 0; }
    // The row cursor runs from 0 to rows_.size(); Eof is true once it reaches the end, and also at
    // once for an empty table.
    bool Eof() override { return row_ >= rows_.size(); }
    void Next() override { ++row_; }
    Variant FieldValue(int32_t index) override { return rows_[row_][static_cast<size_t>(index)]; }

private:
    std::vector<std::string> names_;
    std::vector<std::vector<Variant>> rows_;
    size_t row_ = 0;
};

// Views the fake through a second object, as an adapter over the binary interface would.
class ForwardingView : public IorvDataView {
public:
    // Holds only a reference, so the FakeData must outlive this view.
    explicit ForwardingView(FakeData& data) : data_(data) {}
    int32_t FieldIndex(const std::string& name) override { return data_.FieldIndex(name); }
    void First() override { data_.First(); }
    bool Eof() override { return data_.Eof(); }
    void Next() override { data_.Next(); }
    Variant FieldValue(int32_t index) override { return data_.FieldValue(index); }

private:
    FakeData& data_;
};

// Builds the symbol definition that the writers resolve; its referenceName is what the writers
// load from the dictionary.
TORVSymbolDef BankReference()
{
    TORVSymbolDef def;
    def.name = "BANKS";
    def.type = 'R';
    def.referenceName = kBank;
    return def;
}

TEST(RecordsetDictionary, QueryResultsBecomeNestedSetsMatchedByName)
{
    // Columns are out of dictionary order, one is lower case, and EXTRA has no dictionary field;
    // the second row's bank code is an empty Variant.
    FakeData data({"CEP_INI", "cod_banco", "EXTRA"},
                  {{Variant("01000000"), Variant("001"), Variant(1)}, {Variant("02000000"), Variant(), Variant(2)}});
    std::string out;
    DatasetToRows(data, BankReference(), out, true);
    ASSERT_GT(out.size(), 4u);
    // The leading int32 counts every byte after itself.
    EXPECT_EQ(LoadInt32(out.data()), static_cast<int32_t>(out.size() - 4));
    // After the four length bytes come the version byte and the flags byte; 3 is definitions plus
    // total length.
    EXPECT_EQ(out[5], char(3));
    TorvRecordset nested;
    nested.LoadFromString(out.substr(4));
    EXPECT_EQ(nested.InterfaceName(), kBank);
    // COD_BANCO lands in field 1 and CEP_INI in field 3 by name, EXTRA is dropped, and the empty
    // Variant stays Empty.
    EXPECT_EQ(Dump(nested), "Empty,String('001'),Empty,String('01000000'),Empty|"
                            "Empty,Empty,Empty,String('02000000'),Empty");

    // No rows under dictionary definitions: only the length, zero.
    FakeData none({"COD_BANCO"}, {});
    std::string empty;
    DatasetToRows(none, BankReference(), empty, true);
    // With the last argument true, a source without rows still yields a four-byte zero length.
    EXPECT_EQ(Hex(empty), "00000000");
    empty.clear();
    // With false, a source without rows writes nothing at all.
    DatasetToRows(none, BankReference(), empty, false);
    EXPECT_EQ(empty, "");
}

TEST(RecordsetDictionary, DataInterfacesGoThroughTheInstalledAdapter)
{
    FakeData* data = new FakeData({"COD_BANCO"}, {{Variant("341")}});
    Variant value = Variant::FromInterface(static_cast<IFakeData*>(data));
    std::string out;
    // Keeps the installed adapter so it can be restored, then clears it so the next call has no
    // way to view the interface.
    DataViewAdapter previous = SetDataViewAdapter(nullptr);
    EXPECT_THROW(BlobWriter(value, out, BankReference(), true), Exception); // no adapter
    SetDataViewAdapter([](IInterface* unknown) -> std::unique_ptr<IorvDataView> {
        // Casting back to FakeData holds only because this test built the Variant from a FakeData.
        return std::make_unique<ForwardingView>(*static_cast<FakeData*>(static_cast<IFakeData*>(unknown)));
    });
    BlobWriter(value, out, BankReference(), true);
    SetDataViewAdapter(previous);
    TorvRecordset nested;
    // Skips the four-byte total length to reach the record set itself.
    nested.LoadFromString(out.substr(4));
    EXPECT_EQ(VarToStr(nested.GetFieldByName("COD_BANCO")), "341");
}

TEST(RecordsetDictionary, RecordsetUnderAnotherReferenceIsCopiedByName)
{
    TorvRecordset source;
    source.SetInterfaceName("RALVENTO.PROCESSAMENTOS.FIXUPDATES");
    source.Append();
    source.SetFieldByName("COD_BANCO", "104");
    source.SetFieldByName("START_CEP", "30000000");
    source.SetFieldByName("CLEAR", true);
    source.Post();
    std::string out;
    RecordsetToRows(source, BankReference(), out, true);
    TorvRecordset nested;
    nested.LoadFromString(out.substr(4));
    EXPECT_EQ(nested.InterfaceName(), kBank);
    // Only COD_BANCO exists in the bank definitions; START_CEP and CLEAR have no matching field
    // and are left out.
    EXPECT_EQ(Dump(nested), "Empty,String('104'),Empty,Empty,Empty");
}

} // namespace
