// The application server's data interface as a data view: slots 6, 9, 13, 14 and 15 of the binary
// IorvData, each value a VARIANT taken over into a Variant.
#include "holm/server/common/recordset/orvFieldTypes.h"

#include "holm/server/common/runtime/COM.h"

#include "holm/server/common/recordset/orvDataIntf_win.h"

#include <string>

namespace orv {

namespace {

Variant VariantOf(const VARIANT& v)
{
    switch (v.vt) {
    case VT_EMPTY: return Variant();
    case VT_NULL: return Variant::Null();
    case VT_I1: return Variant(int32_t(v.cVal));
    case VT_UI1: return Variant(int32_t(v.bVal));
    case VT_I2: return Variant(int32_t(v.iVal));
    case VT_UI2: return Variant(int32_t(v.uiVal));
    case VT_I4:
    case VT_INT: return Variant(int32_t(v.lVal));
    case VT_UI4:
    case VT_UINT: return Variant(int64_t(v.ulVal));
    case VT_I8: return Variant(int64_t(v.llVal));
    case VT_R4: return Variant(double(v.fltVal));
    case VT_R8: return Variant(v.dblVal);
    case VT_CY: return Variant(Currency{v.cyVal.int64});
    case VT_DATE: return Variant::FromDate(v.date);
    case VT_BOOL: return Variant(v.boolVal != VARIANT_FALSE);
    case VT_BSTR: {
        // A wide text stays wide, as the writers expect of it.
        const auto* text = reinterpret_cast<const char16_t*>(v.bstrVal);
        return Variant(std::u16string(text ? text : u"", text ? SysStringLen(v.bstrVal) : 0));
    }
    case VT_UNKNOWN: return Variant::FromInterface(ComCast<IInterface>(v.punkVal));
    default: throw EVariantError("Invalid variant type " + std::to_string(v.vt) + " in a data field");
    }
}

class BinaryDataView final : public IorvDataView {
public:
    // data: an interface that answered IorvData's identity; the caller holds its reference.
    explicit BinaryDataView(IInterface* data) : data_(ComCast<IorvData>(data)) {}
    int32_t FieldIndex(const std::string& name) override { return data_->FieldIndex(name.c_str()); }
    void First() override { data_->First(); }
    bool Eof() override { return data_->Eof() != 0; }
    void Next() override { data_->Next(); }
    Variant FieldValue(int32_t index) override
    {
        VARIANT value;
        VariantInit(&value);
        data_->FieldByIndex(index, &value);
        struct Clear {
            VARIANT& v;
            ~Clear() { VariantClear(&v); }
        } clear{value};
        return VariantOf(value);
    }

private:
    IorvData* data_;
};

} // namespace

std::unique_ptr<IorvDataView> SystemDataView(IInterface* data) { return std::make_unique<BinaryDataView>(data); }

} // namespace orv
