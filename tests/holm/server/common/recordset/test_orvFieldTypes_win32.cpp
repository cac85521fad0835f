// Nested record sets from the application server's data interface as the server hands it over:
// an object with the binary IorvData slots, its values VARIANTs. No adapter is installed: the
// record set reads the interface itself.
#include "tests/holm/server/common/recordset/RecordsetTestUtil.h"

#include "holm/server/common/recordset/orvDataIntf_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv;
using namespace orvtest;

namespace {

const char kBank[] = "RALVENTO.TXT_BANCO.TXT_BANCO";

VARIANT Text(const wchar_t* text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

VARIANT Of(VARTYPE type, int32_t value = 0)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    v.lVal = value;
    return v;
}

// A query result with named columns and rows of VARIANTs.
class TestDataSet final : public IorvData {
public:
    TestDataSet(std::vector<std::string> names, std::vector<std::vector<VARIANT>> rows)
        : names_(std::move(names)), rows_(std::move(rows))
    {
    }
    ~TestDataSet()
    {
        for (auto& row : rows_)
            for (VARIANT& v : row)
                VariantClear(&v);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid != IID_IUnknown && iid != IID_IorvData) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IorvData*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; } // lives on the test's stack

    void ORV_REGISTER Reserved3() override {}
    void ORV_REGISTER Reserved4() override {}
    void ORV_REGISTER Reserved5() override {}
    void ORV_REGISTER FieldByIndex(int32_t index, VARIANT* out) override
    {
        VariantCopy(out, &rows_.at(row_).at(static_cast<size_t>(index)));
    }
    void ORV_REGISTER Reserved7() override {}
    void ORV_REGISTER FieldText(const char*, char** out) override { *out = nullptr; }
    void ORV_REGISTER First() override { row_ = 0; }
    void ORV_REGISTER Reserved10() override {}
    void ORV_REGISTER Reserved11() override {}
    void ORV_REGISTER Reserved12() override {}
    int32_t ORV_REGISTER FieldIndex(const char* name) override
    {
        for (size_t i = 0; i < names_.size(); ++i)
            if (SameText(names_[i], name))
                return static_cast<int32_t>(i);
        return -1;
    }
    int32_t ORV_REGISTER Eof() override { return row_ >= rows_.size() ? 1 : 0; }
    void ORV_REGISTER Next() override { ++row_; }
    void ORV_REGISTER Reserved16() override {}
    void ORV_REGISTER Reserved17() override {}

    ULONG refs = 1;

private:
    std::vector<std::string> names_;
    std::vector<std::vector<VARIANT>> rows_;
    size_t row_ = 0;
};

// An interface that is neither the data interface nor a stream.
class Unrelated final : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IUnknown ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

std::unique_ptr<TorvRecordset> BankHolder() { return MakeSet({{"BANKS", 'R', 0, 0, kBank}}); }

// The nested set a row's BANKS field holds.
std::string NestedDump(TorvRecordset& holder)
{
    TorvRecordset nested;
    nested.LoadFromString(VarToStr(holder.GetFieldByName("BANKS")));
    EXPECT_EQ(nested.InterfaceName(), kBank);
    return Dump(nested);
}

TEST(DataInterface, QueryResultsBecomeNestedSetsMatchedByName)
{
    TestDataSet data({"CEP_INI", "cod_banco", "EXTRA"},
                     {{Text(L"01000000"), Text(L"001"), Of(VT_I4, 1)}, {Text(L"02000000"), Of(VT_NULL), Of(VT_I4, 2)}});
    const char* expected = "Empty,String('001'),Empty,String('01000000'),Empty|"
                           "Empty,Empty,Empty,String('02000000'),Empty";
    {
        // Set by name and posted.
        auto holder = BankHolder();
        holder->Append();
        holder->SetFieldByName("BANKS", Variant::FromInterface(ComCast<IInterface>(&data)));
        holder->Post();
        holder->First();
        EXPECT_EQ(NestedDump(*holder), expected);
    }
    {
        // A whole row, the nested set with its total length as the field's length.
        auto holder = BankHolder();
        holder->AppendRowFromArray({Variant::FromInterface(ComCast<IInterface>(&data))});
        holder->First();
        EXPECT_EQ(NestedDump(*holder), expected);
        const std::string row = DataBytes(*holder);
        EXPECT_EQ(LoadInt32(row.data() + 5), static_cast<int32_t>(row.size() - 9));
    }
    EXPECT_EQ(data.refs, 1u); // every reference taken was given back
}

TEST(DataInterface, EmptyResultIsAPresentEmptyValue)
{
    TestDataSet none({"COD_BANCO"}, {});
    auto holder = BankHolder();
    holder->Append();
    holder->SetFieldByName("BANKS", Variant::FromInterface(ComCast<IInterface>(&none)));
    holder->Post();
    holder->AppendRowFromArray({Variant::FromInterface(ComCast<IInterface>(&none))});
    EXPECT_EQ(Hex(DataBytes(*holder)), Hex(Unhex("04feffffff 00000000 04feffffff 00000000")));
    holder->First();
    EXPECT_FALSE(holder->GetFieldIsNull(0));
}

TEST(DataInterface, ValueTypesAndRefusals)
{
    // Numbers, booleans and dates of the data arrive converted by the nested fields' writers.
    TestDataSet typed({"COD_BANCO", "CEP_INI"}, {{Of(VT_I2, 341), Of(VT_BOOL, VARIANT_TRUE)}});
    auto holder = BankHolder();
    holder->AppendRowFromArray({Variant::FromInterface(ComCast<IInterface>(&typed))});
    holder->First();
    EXPECT_EQ(NestedDump(*holder), "Empty,String('341'),Empty,String('-1'),Empty");

    // A value the framework has no type for fails the field, naming it.
    TestDataSet odd({"COD_BANCO"}, {{Of(VT_ERROR, 5)}});
    auto failing = BankHolder();
    failing->Append();
    try {
        failing->SetFieldByName("BANKS", Variant::FromInterface(ComCast<IInterface>(&odd)));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("Invalid variant type"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(odd.refs, 1u);

    // An interface that is neither data nor a stream.
    Unrelated unrelated;
    EXPECT_THROW(
        {
            try {
                failing->SetFieldByName("BANKS", Variant::FromInterface(ComCast<IInterface>(&unrelated)));
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), kUnsupportedInterface);
                throw;
            }
        },
        Exception);
}

} // namespace
