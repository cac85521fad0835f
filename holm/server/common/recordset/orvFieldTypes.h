// Field types of record sets: what a type letter (with its size and decimals) means for the edit
// buffer and the row image, and the value writers that turn a Variant into that image, including
// nested record sets built from streams, the application server's query results and other
// record sets.
#pragma once

#include "holm/server/common/runtime/COM.h"
#include "holm/server/common/runtime/orvVariant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orv {

class TORVSymbolDef;
class TorvRecordset;

// Field kinds, numbered as the class library's field types.
enum class FieldKind : uint8_t {
    None = 0,
    String = 1,
    Integer = 3,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Blob = 15,
    Memo = 16,
};

// How a field's value sits in a row image.
enum class ImageForm : uint8_t {
    Int32,     // 4 bytes
    Double,    // 8 bytes ("+"/"N" with decimals, "H", "M")
    Date,      // int32 day number, int32 0
    Time,      // int32 0, int32 milliseconds
    Bool16,    // 2 bytes
    SizedText, // int32 length + text up to its first zero
    Unsized,   // int32 length + bytes (memo, blob, nested record set)
    Raw,       // the edit buffer's bytes (unknown letters), size bytes
};

// Decimals are stored in one byte and read as signed.
inline int8_t SignedDecimals(uint8_t decimals) { return static_cast<int8_t>(decimals); }

FieldKind FieldTypeOfLetter(char letter, int16_t size, int8_t decimals);
// Edit-buffer width of a kind.
int32_t FieldSizeOfLetter(FieldKind kind, int16_t size);
ImageForm ImageFormOf(char letter, int16_t size, int8_t decimals);
// Bytes of a fixed image (Int32 4, Double/Date/Time 8, Bool16 2, Raw size); 0 for length-prefixed.
int32_t FixedImageWidth(ImageForm form, int16_t size);

// Little-endian images. Inline: rows append several of them per field.
inline void StoreInt32(void* p, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}
inline void AppendInt32(std::string& out, int32_t value)
{
    char b[4];
    StoreInt32(b, value);
    out.append(b, 4);
}
inline void AppendInt16(std::string& out, int16_t value)
{
    const uint16_t v = static_cast<uint16_t>(value);
    const char b[2] = {char(v), char(v >> 8)};
    out.append(b, 2);
}
void AppendDouble(std::string& out, double value);
int32_t LoadInt32(const void* p);
int16_t LoadInt16(const void* p);
double LoadDouble(const void* p);

// --- Writers --------------------------------------------------------------------------------

// Appends the image of value for def to out; with withLength, length-prefixed images start with
// their int32 length. Failures raise (conversion errors, or the messages below).
using FieldWriter = void (*)(const Variant& value, std::string& out, const TORVSymbolDef& def, bool withLength);

void DateWriter(const Variant& value, std::string& out, const TORVSymbolDef& def, bool withLength);
void TimeWriter(const Variant& value, std::string& out, const TORVSymbolDef& def, bool withLength);
void DateTimeWriter(const Variant& value, std::string& out, const TORVSymbolDef& def, bool withLength);
void IntegerWriter(const Variant& value, std::string& out, const TORVSymbolDef& def, bool withLength);
void FloatWriter(const Variant& value, std::string& out, const TORVSymbolDef& def, bool withLength);
void CurrencyWriter(const Variant& value, std::string& out, const TORVSymbolDef& def, bool withLength);
void BooleanWriter(const Variant& value, std::string& out, const TORVSymbolDef& def, bool withLength);
void SizedTextWriter(const Variant& value, std::string& out, const TORVSymbolDef& def, bool withLength);
void BlobWriter(const Variant& value, std::string& out, const TORVSymbolDef& def, bool withLength);

// The writer of a letter; nullptr for letters without one.
FieldWriter WriterOfLetter(char letter, int16_t size, int8_t decimals);

// Texts of the writers' failures.
extern const char kUnsupportedInterface[]; // "Unsuported interface at orvStream.VarToData."
extern const char kCannotConvertVariant[]; // "Error writing stream at orvStream.VarToData. Could not ..."

// Integer and float conversions shared by the writers and the record set's numeric fields.
int32_t VarToFieldInteger(const Variant& value);
double VarToFieldFloat(const Variant& value);

// The whole content of a COM stream (from its start), with its int32 size first when asked.
void StreamValueWriter(IComStream* stream, std::string& out, bool withLength);

// --- Nested record sets ---------------------------------------------------------------------

// The rows of an application-server query result, as DatasetToRows walks them.
class IorvDataView {
public:
    virtual ~IorvDataView() = default;
    virtual int32_t FieldIndex(const std::string& name) = 0; // -1 when absent
    virtual void First() = 0;
    virtual bool Eof() = 0;
    virtual void Next() = 0;
    virtual Variant FieldValue(int32_t index) = 0;
};

// {64564541-5309-11D2-A6AD-00C0DF46C8B4}
extern const TGUID kIID_IorvData;
extern const TGUID kIID_IStreamValue; // the system IStream

// Wraps an interface that answered kIID_IorvData (one reference held by the caller) as a view.
// The one in use from the start is SystemDataView; with none (nullptr), or one that gives no view,
// such values are refused like any unsupported interface. Returns the previous one.
using DataViewAdapter = std::unique_ptr<IorvDataView> (*)(IInterface* data);
DataViewAdapter SetDataViewAdapter(DataViewAdapter adapter);
// Win32: the application server's binary interface (slots 6, 9, 13, 14, 15), its values taken
// over from VARIANTs; natively none (nullptr).
std::unique_ptr<IorvDataView> SystemDataView(IInterface* data);

// A query result as a nested record set of the field's reference definition, fields matched by
// name (absent ones null).
void DatasetToRows(IorvDataView& data, const TORVSymbolDef& def, std::string& out, bool withLength);
// A record set as the value of def: itself when it already has the reference definition, else
// a copy with the fields matched by name.
void RecordsetToRows(TorvRecordset& source, const TORVSymbolDef& def, std::string& out, bool withLength);

} // namespace orv
