/*
 * Maps a field's type letter, size and decimals to a field kind, an edit-buffer width, a row-image
 * form and a writer, and supplies the writers that append a Variant's little-endian image to a
 * byte string. Scalar writers go through integer, float or time-stamp conversions. Text, memo and
 * blob writers take strings, COM streams, data views or record sets, and rebuild the last two as
 * nested record sets through CopyRowsByName and WriteNestedSet. The data-view adapter is one
 * process-wide function pointer that starts as SystemDataView, can be swapped through
 * SetDataViewAdapter, and is consulted by BlobWriter whenever it meets an interface.
 */
#include "holm/server/common/recordset/orvFieldTypes.h"

#include "holm/server/common/runtime/COM.h"
#include "holm/server/common/recordset/orvRecordset.h"
#include "holm/server/common/dictionary/orvintf.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace orv {

const char kUnsupportedInterface[] = "Unsuported interface at orvStream.VarToData.";
const char kCannotConvertVariant[] =
    "Error writing stream at orvStream.VarToData. Could not convert Variant to String or Interface";

const TGUID kIID_IorvData = {0x64564541, 0x5309, 0x11D2, {0xA6, 0xAD, 0x00, 0xC0, 0xDF, 0x46, 0xC8, 0xB4}};
const TGUID kIID_IStreamValue = kIID_IStream;

// --- Little-endian images -------------------------------------------------------------------

void AppendDouble(std::string& out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    // The low word goes first, then the high one, so that with AppendInt32's byte order the eight
    // bytes run from least to most significant, the layout LoadDouble reads back.
    AppendInt32(out, static_cast<int32_t>(bits));
    AppendInt32(out, static_cast<int32_t>(bits >> 32));
}

int32_t LoadInt32(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    // Assembled byte by byte, so the result depends neither on the host's byte order nor on p's
    // alignment.
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int16_t LoadInt16(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<int16_t>(uint16_t(b[0] | b[1] << 8));
}

double LoadDouble(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    // Each half is cast to uint32_t before widening, so a low word with its top bit set does not
    // sign-fill the high 32 bits.
    uint64_t bits = uint64_t(static_cast<uint32_t>(LoadInt32(b))) | uint64_t(static_cast<uint32_t>(LoadInt32(b + 4)))
                                                                        << 32;
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// --- Type table -----------------------------------------------------------------------------

FieldKind FieldTypeOfLetter(char letter, int16_t size, int8_t decimals)
{
    switch (letter) {
    case '+':
    // Any positive decimals count makes a float: "N" with size 10 and decimals 2 is Float, and
    // decimals 0 or negative give Integer. Decimals arrive signed (see SignedDecimals), so a
    // stored byte of 200 reads as -56 and gives Integer.
    case 'N': return decimals > 0 ? FieldKind::Float : FieldKind::Integer;
    // "A" with a positive size is fixed text; a size of 0 or less makes it a memo with no fixed
    // width.
    case 'A': return size > 0 ? FieldKind::String : FieldKind::Memo;
    case 'B': return FieldKind::Boolean;
    case 'D': return FieldKind::Date;
    case 'T': return FieldKind::Time;
    case 'H': return FieldKind::DateTime;
    case 'M': return FieldKind::Currency;
    case 'I':
    case 'R': return FieldKind::Blob;
    default: return FieldKind::None;
    }
}

int32_t FieldSizeOfLetter(FieldKind kind, int16_t size)
{
    // Negative sizes count as 0 for the size-dependent kinds.
    const int32_t n = size > 0 ? size : 0;
    switch (kind) {
    case FieldKind::Integer: return 4;
    case FieldKind::Boolean: return 2;
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime: return 8;
    // One byte more than the declared size, so "A" of size 20 takes 21 bytes, room for the zero
    // that ends the text.
    case FieldKind::String: return n + 1;
    case FieldKind::Memo: return 0;
    // Blob and unknown kinds take their declared size as it stands.
    default: return n;
    }
}

ImageForm ImageFormOf(char letter, int16_t size, int8_t decimals)
{
    // Derived from the kind, so the letter rules live only in FieldTypeOfLetter; Date and Time
    // keep their own forms although they are 8 bytes like Double, because their two int32 halves
    // are filled differently.
    switch (FieldTypeOfLetter(letter, size, decimals)) {
    case FieldKind::Integer: return ImageForm::Int32;
    case FieldKind::Float:
    case FieldKind::DateTime:
    case FieldKind::Currency: return ImageForm::Double;
    case FieldKind::Date: return ImageForm::Date;
    case FieldKind::Time: return ImageForm::Time;
    case FieldKind::Boolean: return ImageForm::Bool16;
    case FieldKind::String: return ImageForm::SizedText;
    case FieldKind::Memo:
    case FieldKind::Blob: return ImageForm::Unsized;
    default: return ImageForm::Raw;
    }
}

int32_t FixedImageWidth(ImageForm form, int16_t size)
{
    switch (form) {
    case ImageForm::Int32: return 4;
    case ImageForm::Double:
    case ImageForm::Date:
    case ImageForm::Time: return 8;
    case ImageForm::Bool16: return 2;
    // Raw is the only form whose width comes from the size; SizedText and Unsized give 0, since
    // their images carry a length prefix instead.
    case ImageForm::Raw: return size > 0 ? size : 0;
    default: return 0;
    }
}

// --- Writers --------------------------------------------------------------------------------

namespace {

void PutBytes(std::string& out, std::string_view bytes, bool withLength)
{
    // The length prefix is an int32, so longer byte runs are refused whether or not a prefix is
    // written.
    if (bytes.size() > 0x7FFFFFFF)
        throw EWriteError("Stream write error");
    if (withLength)
        AppendInt32(out, static_cast<int32_t>(bytes.size()));
    out.append(bytes);
}

std::string TextOf(const Variant& value)
{
    // Wide text is narrowed with WideToAnsi; every other type is taken as StringValue gives it.
    return value.Type() == VarType::WideString ? WideToAnsi(value.WideValue()) : value.StringValue();
}

// One interface reference obtained by QueryInterface, released on scope exit.
template <class T> class QueriedRef {
public:
    QueriedRef(IInterface* unknown, const TGUID& iid)
    {
        void* p = nullptr;
        // A null interface or a failed QueryInterface leaves Get() null, and each caller tests for
        // that.
        if (unknown && unknown->QueryInterface(iid, &p) == kS_OK)
            p_ = static_cast<T*>(p);
    }
    ~QueriedRef()
    {
        // Copies are deleted, so each successful query is matched by exactly one Release.
        if (p_)
            reinterpret_cast<IInterface*>(p_)->Release();
    }
    QueriedRef(const QueriedRef&) = delete;
    QueriedRef& operator=(const QueriedRef&) = delete;
    T* Get() const { return p_; }

private:
    T* p_ = nullptr;
};

// VarToDate first, then split into a day number (Date) and milliseconds within the day (Time).
TimeStamp StampOf(const Variant& value) { return DateTimeToTimeStamp(VarToDate(value)); }

DataViewAdapter& Adapter()
{
    // Initialised on first use with SystemDataView; SetDataViewAdapter writes through this same
    // reference.
    static DataViewAdapter adapter = SystemDataView;
    return adapter;
}

// The nested set written whole (definitions with it), or, when it is empty and its definitions
// come from a dictionary, only an int32 0 with length.
void WriteNestedSet(TorvRecordset& set, uint8_t flags, std::string& out, bool withLength)
{
    // Rows or self-contained definitions force a full write. With withLength, the total-length
    // flag asks SaveToStream to lead with the set's size. An empty set defined by a dictionary
    // writes only a 0 length, or nothing at all without withLength.
    if (set.RecordCount() > 0 || !set.DefinitionsFromDictionary()) {
        if (withLength)
            flags |= kRecordsetTotalLength;
        MemoryStream stream;
        set.SaveToStream(stream, flags);
        out.append(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
    } else if (withLength) {
        AppendInt32(out, 0);
    }
}

// Appends source's rows to target field by field of target, matched by name.
template <class FieldIndexOf, class ValueOf, class Walk>
void CopyRowsByName(TorvRecordset& target, FieldIndexOf fieldIndexOf, ValueOf valueOf, Walk walk)
{
    const int32_t n = target.FieldCount();
    // map[i] is the source index of the target field named like target field i, or negative when
    // the source lacks it; it is built once, not per row.
    std::vector<int32_t> map(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        map[static_cast<size_t>(i)] = fieldIndexOf(target.FieldDef(i).name);
    // Reused for every row; walk moves the source cursor and calls the lambda once per row.
    std::vector<Variant> values(static_cast<size_t>(n));
    walk([&] {
        for (int32_t i = 0; i < n; ++i) {
            int32_t from = map[static_cast<size_t>(i)];
            values[static_cast<size_t>(i)] = from < 0 ? Variant::Null() : valueOf(from);
        }
        target.AppendRowFromArray(values);
    });
}

} // namespace

// Strings are parsed, so "42" gives 42; other variants go through VarToInt.
int32_t VarToFieldInteger(const Variant& value) { return VarIsStr(value) ? StrToInt(TextOf(value)) : VarToInt(value); }

double VarToFieldFloat(const Variant& value) { return VarIsStr(value) ? StrToFloat(TextOf(value)) : VarToFloat(value); }

void DateWriter(const Variant& value, std::string& out, const TORVSymbolDef&, bool)
{
    // The day number goes in the first half and 0 fills the time half, the layout ImageForm::Date
    // reads.
    AppendInt32(out, StampOf(value).Date);
    AppendInt32(out, 0);
}

void TimeWriter(const Variant& value, std::string& out, const TORVSymbolDef&, bool)
{
    TimeStamp stamp = StampOf(value);
    // The mirror of DateWriter: 0 in the date half, then the milliseconds that ImageToVariant
    // reads from offset 4.
    AppendInt32(out, 0);
    AppendInt32(out, stamp.Time);
}

void DateTimeWriter(const Variant& value, std::string& out, const TORVSymbolDef&, bool)
{
    // Stored as a double count of milliseconds; ImageToVariant rounds it back before rebuilding
    // the time stamp.
    AppendDouble(out, static_cast<double>(TimeStampToMSecs(StampOf(value))));
}

void IntegerWriter(const Variant& value, std::string& out, const TORVSymbolDef&, bool)
{
    AppendInt32(out, VarToFieldInteger(value));
}

void FloatWriter(const Variant& value, std::string& out, const TORVSymbolDef&, bool)
{
    AppendDouble(out, VarToFieldFloat(value));
}

void CurrencyWriter(const Variant& value, std::string& out, const TORVSymbolDef& def, bool withLength)
{
    // Currency shares Float's 8-byte double image; the reader turns it back into currency for type
    // "M".
    FloatWriter(value, out, def, withLength);
}

void BooleanWriter(const Variant& value, std::string& out, const TORVSymbolDef&, bool)
{
    int16_t image;
    switch (value.Type()) {
    case VarType::Interface: {
        // A stream value is judged by one byte read from its current position; a failed or short
        // read counts as "F".
        QueriedRef<IComStream> stream(value.InterfaceValue(), kIID_IStreamValue);
        if (!stream.Get())
            throw Exception(kUnsupportedInterface);
        char c = 'F';
        uint32_t done = 0;
        if (stream.Get()->Read(&c, 1, &done) != kS_OK || done != 1)
            c = 'F';
        // True is -1 (all bits set) here and for text and integers; only the default case stores
        // 1.
        image = c == 'T' ? -1 : 0;
        break;
    }
    // Peers read these images too: only "T" is a true text, and an integer is judged by its low
    // byte alone.
    case VarType::String:
    case VarType::WideString: image = TextOf(value) == "T" ? -1 : 0; break;
    case VarType::Int32:
    // For example 256 (0x100) has a low byte of 0 and is written false.
    case VarType::Int64: image = (value.IntValue() & 0xFF) != 0 ? -1 : 0; break;
    default: image = VarToBool(value) ? 1 : 0; break;
    }
    AppendInt16(out, image);
}

void StreamValueWriter(IComStream* stream, std::string& out, bool withLength)
{
    uint64_t end = 0;
    // Seeking to the end gives the size.
    stream->Seek(0, kSeekEnd, &end);
    // The size is the end's low 32 bits read as signed, as the length prefix holds it: a stream
    // reaching 2 GiB or more (in those bits) gives its length and no bytes.
    const auto size = static_cast<int32_t>(static_cast<uint32_t>(end));
    if (withLength)
        AppendInt32(out, size);
    // An empty stream gives only its 0 length, or nothing at all without withLength.
    if (size <= 0)
        return;
    // The stream is rewound first so the whole content is copied, whatever its position was.
    stream->Seek(0, kSeekSet, nullptr);
    MemoryStream bytes;
    CopyFromIStream(stream, bytes, size);
    out.append(reinterpret_cast<const char*>(bytes.Memory()), static_cast<size_t>(bytes.Size()));
}

void SizedTextWriter(const Variant& value, std::string& out, const TORVSymbolDef&, bool withLength)
{
    if (value.Type() == VarType::Interface) {
        QueriedRef<IComStream> stream(value.InterfaceValue(), kIID_IStreamValue);
        if (!stream.Get())
            throw Exception(kUnsupportedInterface);
        StreamValueWriter(stream.Get(), out, withLength);
        return;
    }
    if (value.Type() == VarType::String) {
        PutBytes(out, value.StringValue(), withLength);
        return;
    }
    // Anything other than a stream or narrow string, wide text included, is converted by VarToStr.
    PutBytes(out, VarToStr(value), withLength);
}

void BlobWriter(const Variant& value, std::string& out, const TORVSymbolDef& def, bool withLength)
{
    // The tests run in order: narrow string bytes, an IorvData view, a COM stream, then a
    // record-set object; anything else raises kCannotConvertVariant.
    if (value.Type() == VarType::String) {
        PutBytes(out, value.StringValue(), withLength);
        return;
    }
    if (value.Type() == VarType::Interface) {
        IInterface* unknown = value.InterfaceValue();
        {
            // The enclosing braces release this reference before the stream query, whether or not
            // a view came of it.
            QueriedRef<IInterface> data(unknown, kIID_IorvData);
            // With no adapter, or none that gives a view, the interface falls through to the
            // stream test.
            if (data.Get() && Adapter()) {
                std::unique_ptr<IorvDataView> view = Adapter()(data.Get());
                if (view) {
                    DatasetToRows(*view, def, out, withLength);
                    return;
                }
            }
        }
        QueriedRef<IComStream> stream(unknown, kIID_IStreamValue);
        if (!stream.Get())
            throw Exception(kUnsupportedInterface);
        StreamValueWriter(stream.Get(), out, withLength);
        return;
    }
    if (TorvRecordset* set = value.ObjectAs<TorvRecordset>()) {
        RecordsetToRows(*set, def, out, withLength);
        return;
    }
    throw Exception(kCannotConvertVariant);
}

FieldWriter WriterOfLetter(char letter, int16_t size, int8_t decimals)
{
    // A nullptr here makes StoreFieldValue raise "Unsupported field type" for any non-null value.
    switch (FieldTypeOfLetter(letter, size, decimals)) {
    case FieldKind::Integer: return IntegerWriter;
    case FieldKind::Float: return FloatWriter;
    case FieldKind::Currency: return CurrencyWriter;
    case FieldKind::Boolean: return BooleanWriter;
    case FieldKind::Date: return DateWriter;
    case FieldKind::Time: return TimeWriter;
    case FieldKind::DateTime: return DateTimeWriter;
    case FieldKind::String: return SizedTextWriter;
    case FieldKind::Memo:
    case FieldKind::Blob: return BlobWriter;
    default: return nullptr;
    }
}

// --- Nested record sets ---------------------------------------------------------------------

DataViewAdapter SetDataViewAdapter(DataViewAdapter adapter)
{
    // The previous adapter is returned so a caller can put it back.
    DataViewAdapter previous = Adapter();
    Adapter() = adapter;
    return previous;
}

void DatasetToRows(IorvDataView& data, const TORVSymbolDef& def, std::string& out, bool withLength)
{
    // An empty name with kind 0 gives a set on buffered temp streams; SetInterfaceName then loads
    // the reference definitions that become its fields.
    std::unique_ptr<TorvRecordset> set = TorvRecordset::CreateOnFile("", 0, 0);
    set->SetInterfaceName(def.referenceName);
    CopyRowsByName(
        *set, [&](const std::string& name) { return data.FieldIndex(name); },
        [&](int32_t index) { return data.FieldValue(index); },
        [&](auto appendRow) {
            // The whole view is walked from its first row and is left at its end.
            for (data.First(); !data.Eof(); data.Next())
                appendRow();
        });
    WriteNestedSet(*set, kRecordsetDefinitions, out, withLength);
}

void RecordsetToRows(TorvRecordset& source, const TORVSymbolDef& def, std::string& out, bool withLength)
{
    // With no reference name, or a source already of that name (compared without case), the source
    // itself is written with its full definitions.
    if (def.referenceName.empty() || AnsiSameText(source.InterfaceName(), def.referenceName)) {
        WriteNestedSet(source, kRecordsetDefinitions | kRecordsetFullDefinitions, out, withLength);
        return;
    }
    std::unique_ptr<TorvRecordset> set = TorvRecordset::CreateOnFile("", 0, 0);
    // Definitions the source holds itself are copied, so every field matches by name; dictionary
    // definitions are loaded again by the reference name instead.
    if (source.Definitions() && !source.DefinitionsFromDictionary())
        set->UseDefinitionsCopy(*source.Definitions());
    else
        set->SetInterfaceName(def.referenceName);
    CopyRowsByName(
        *set, [&](const std::string& name) { return source.FieldIndex(name); },
        [&](int32_t index) { return source.GetFieldByIndex(index); },
        [&](auto appendRow) {
            // The source's cursor is moved by this walk and is left at its end.
            for (source.First(); !source.Eof(); source.Next())
                appendRow();
        });
    WriteNestedSet(*set, kRecordsetDefinitions, out, withLength);
}

} // namespace orv
