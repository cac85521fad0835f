// Field types and value writers: the letter table, every writer's bytes and messages, stream
// values and nested record sets.
#include "tests/holm/server/common/streams/BytesIStream.h"
#include "tests/holm/server/common/recordset/RecordsetTestUtil.h"

#include "holm/server/common/runtime/COM.h"

#include <gtest/gtest.h>

using namespace orv;
using namespace orvtest;

namespace {

// Each row runs one letter, size and decimals through the four lookups in the order the code
// chains them: the kind from the letter, the edit width from that kind, the image form from the
// letter, and the fixed width from that form. The rows cover cases the letter alone doesn't
// settle. 'N' with decimals -2 is Integer, while with 2 it is Float. 'A' with size 0 is Memo,
// while any size gives String.
TEST(FieldTypes, LetterTable)
{
    struct Case {
        char letter;
        int16_t size;
        int8_t decimals;
        FieldKind kind;
        // The expected FieldSizeOfLetter result; for sized 'A' rows it is one more than the size,
        // so 1 gives 2 and 255 gives 256.
        int32_t editWidth;
        ImageForm form;
        // Zero for forms without a fixed width, such as SizedText and Unsized, even when the field
        // has a size, as the 'R' 12 row shows; Raw keeps its size.
        int32_t imageWidth;
    };
    const Case cases[] = {
        {'+', 0, 0, FieldKind::Integer, 4, ImageForm::Int32, 4},
        {'N', 9, -2, FieldKind::Integer, 4, ImageForm::Int32, 4},
        {'N', 9, 2, FieldKind::Float, 8, ImageForm::Double, 8},
        {'+', 0, 1, FieldKind::Float, 8, ImageForm::Double, 8},
        {'A', 0, 0, FieldKind::Memo, 0, ImageForm::Unsized, 0},
        {'A', 1, 0, FieldKind::String, 2, ImageForm::SizedText, 0},
        {'A', 255, 0, FieldKind::String, 256, ImageForm::SizedText, 0},
        {'B', 0, 0, FieldKind::Boolean, 2, ImageForm::Bool16, 2},
        {'D', 0, 0, FieldKind::Date, 8, ImageForm::Date, 8},
        {'T', 0, 0, FieldKind::Time, 8, ImageForm::Time, 8},
        {'H', 0, 0, FieldKind::DateTime, 8, ImageForm::Double, 8},
        {'M', 0, 4, FieldKind::Currency, 8, ImageForm::Double, 8},
        {'I', 0, 0, FieldKind::Blob, 0, ImageForm::Unsized, 0},
        {'R', 12, 0, FieldKind::Blob, 12, ImageForm::Unsized, 0},
        {'Z', 6, 0, FieldKind::None, 6, ImageForm::Raw, 6},
    };
    for (const Case& c : cases) {
        // Labels failures with the case's letter, size and decimals, since 'N', '+' and 'A' each
        // appear more than once.
        SCOPED_TRACE(std::string(1, c.letter) + " " + std::to_string(c.size) + " " + std::to_string(c.decimals));
        FieldKind kind = FieldTypeOfLetter(c.letter, c.size, c.decimals);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(FieldSizeOfLetter(kind, c.size), c.editWidth);
        ImageForm form = ImageFormOf(c.letter, c.size, c.decimals);
        EXPECT_EQ(form, c.form);
        EXPECT_EQ(FixedImageWidth(form, c.size), c.imageWidth);
        // In this table only the 'Z' row, whose kind is None, expects WriterOfLetter to return no
        // writer.
        EXPECT_EQ(WriterOfLetter(c.letter, c.size, c.decimals) == nullptr, c.kind == FieldKind::None);
    }
    // 255 reads back as -1, the value an int8 -1 takes after CheckWriters casts decimals into the
    // uint8 definition field.
    EXPECT_EQ(SignedDecimals(255), -1);
}

// The bytes a writer renders for (letter, size, decimals, value, with length), or its message.
struct WriterCase {
    char letter;
    int16_t size;
    int8_t decimals;
    Variant value;
    // Asks the writer to prefix the bytes with a length, four bytes in the rows shown; fixed-width
    // images such as 'N' come out the same either way.
    bool withLength;
    const char* expected; // hex, or "!" + message
};

// Builds a definition from the case, calls the letter's writer directly, and compares either the
// output or, when an Exception is thrown, "!" plus its message with the expected text. A case that
// expects bytes but throws fails on the message comparison. A case that expects a message but
// writes fails on the byte comparison.
void CheckWriters(const std::vector<WriterCase>& cases)
{
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " " + VarDebugText(c.value) + (c.withLength ? " with length" : ""));
        TORVSymbolDef def;
        def.type = c.letter;
        def.size = c.size;
        // The int8 decimals pass through uint8 here, so -1 is stored as 255.
        def.decimals = static_cast<uint8_t>(c.decimals);
        std::string out;
        try {
            // The writer is fetched and called in one expression, so every case must use a letter
            // whose kind isn't None.
            WriterOfLetter(c.letter, c.size, c.decimals)(c.value, out, def, c.withLength);
            // Both sides go through Hex so a mismatch prints readable hex; Unhex also accepts the
            // spaced groups used in expected strings elsewhere.
            EXPECT_EQ(Hex(out), Hex(Unhex(c.expected)));
        } catch (const Exception& e) {
            EXPECT_EQ("!" + e.Message(), c.expected);
        }
    }
}

// Brazilian settings make text parse with a decimal comma and day-first dates. Under them "12,5"
// reads as 12.5 for 'N' but is refused by '+'. "29/02/2024" writes the same bytes as
// EncodeDate(2024, 2, 29).
TEST(FieldTypes, ScalarWriters)
{
    FormatSettingsScope brazilian(FormatSettings::Brazilian());
    // Currency{123456} writes the same bytes as 12.3456, so the Currency value counts units of one
    // ten-thousandth. The é in a sized 'A' field becomes the single byte e9.
    CheckWriters({
        {'N', 9, 2, Variant("12,5"), false, "0000000000002940"},
        {'N', 9, 2, Variant(12.5), true, "0000000000002940"},
        {'+', 0, 0, Variant("-7"), false, "f9ffffff"},
        {'+', 0, 0, Variant(std::u16string(u"42")), false, "2a000000"},
        {'+', 0, 0, Variant(true), false, "ffffffff"},
        {'+', 0, 0, Variant("12,5"), false, "!'12,5' is not a valid integer value"},
        {'M', 0, 4, Variant(12.3456), false, "c5feb27bf2b02840"},
        {'M', 0, 4, Variant(Currency{123456}), false, "c5feb27bf2b02840"},
        {'A', 10, 0, Variant(5), true, "0100000035"},
        {'A', 10, 0, Variant(5), false, "35"},
        {'A', 10, 0, Variant(std::u16string(u"\u00e9")), false, "e9"},
        {'A', 0, 0, Variant("memo"), true, "040000006d656d6f"},
        {'D', 0, 0, Variant::FromDate(EncodeDate(2024, 2, 29)), true, "81460b0000000000"},
        {'D', 0, 0, Variant("29/02/2024"), false, "81460b0000000000"},
        // Days before 0001-01-01 are written as they come: day 0 and below.
        {'D', 0, 0, Variant::FromDate(-693594), false, "0000000000000000"},
        {'D', 0, 0, Variant::FromDate(-693595.5), false, "ffffffff00000000"},
        {'T', 0, 0, Variant::FromDate(EncodeTime(23, 59, 59, 999)), false, "00000000ff5b2605"},
        {'H', 0, 0, Variant::FromDate(45351.5), false, "0000c5078608cd42"},
    });
    // Half a millisecond before midnight rounds into the next day.
    CheckWriters({{'H', 0, 0, Variant::FromDate(45351 + 86399999.6 / MSecsPerDay), false, "00005c518708cd42"}});
    // Declared inside the Brazilian scope; with '.' as the decimal separator and ',' as thousands,
    // "12.5" now writes what "12,5" wrote above.
    FormatSettingsScope decimalPoint('.', ',');
    CheckWriters({{'N', 9, 2, Variant("12.5"), false, "0000000000002940"}});
}

// Unsized letters — 'A' with size 0, 'I' and 'R' — refuse a wide string, an integer or a date with
// the cannot-convert message. A sized 'A' field does accept wide text, as the é case shows.
TEST(FieldTypes, TextValuesOfUnsizedFieldsOnly)
{
    // Kept in a named string because each case stores only a const char*, which must stay valid
    // while CheckWriters runs.
    const std::string cannot = std::string("!") + kCannotConvertVariant;
    CheckWriters({
        {'A', 0, 0, Variant(std::u16string(u"wide")), false, cannot.c_str()},
        {'I', 0, 0, Variant(5), false, cannot.c_str()},
        {'R', 0, 0, Variant::FromDate(2), true, cannot.c_str()},
    });
}

// Text and integer values that count as true write ffff, while other kinds write 0100. The
// low-byte rule means 256 (low byte 0) and -256 are false, while 257 (low byte 1) and -1 are true.
TEST(FieldTypes, BooleanWriter)
{
    CheckWriters({
        // A text is true only as "T", whatever its kind.
        {'B', 0, 0, Variant("T"), false, "ffff"},
        {'B', 0, 0, Variant(std::u16string(u"T")), false, "ffff"},
        {'B', 0, 0, Variant("t"), false, "0000"},
        {'B', 0, 0, Variant("True"), false, "0000"},
        {'B', 0, 0, Variant(std::u16string(u"True")), false, "0000"},
        {'B', 0, 0, Variant("-1"), false, "0000"},
        {'B', 0, 0, Variant("1"), false, "0000"},
        {'B', 0, 0, Variant("T "), false, "0000"},
        {'B', 0, 0, Variant("S"), false, "0000"},
        // An integer by its low byte alone.
        {'B', 0, 0, Variant(1), false, "ffff"},
        {'B', 0, 0, Variant(-1), false, "ffff"},
        {'B', 0, 0, Variant(255), false, "ffff"},
        {'B', 0, 0, Variant(256), false, "0000"},
        {'B', 0, 0, Variant(257), false, "ffff"},
        {'B', 0, 0, Variant(-256), false, "0000"},
        {'B', 0, 0, Variant(0), false, "0000"},
        {'B', 0, 0, Variant(int64_t(1) << 40), false, "0000"},
        {'B', 0, 0, Variant((int64_t(1) << 40) + 2), false, "ffff"},
        // Anything else: 1 when it converts to true.
        {'B', 0, 0, Variant(true), false, "0100"},
        {'B', 0, 0, Variant(false), false, "0000"},
        {'B', 0, 0, Variant(0.5), false, "0100"},
        {'B', 0, 0, Variant(256.0), false, "0100"},
        {'B', 0, 0, Variant(0.0), false, "0000"},
        {'B', 0, 0, Variant(Currency{1}), false, "0100"},
        {'B', 0, 0, Variant::FromDate(0), false, "0000"},
    });
}

// --- Stream and interface values ------------------------------------------------------------

// An interface that is neither a stream nor a data set.
struct IPlain : IInterface {
    // Gives IPlain an identifier of its own, different from the kIID_IStream that IFarEndStream
    // uses.
    static constexpr TGUID Guid = {0x1A2B3C4D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
};
class Plain : public TInterfacedObject<IPlain> {};

// Releases the reference NewBytesIStream handed back once the Variant has been built from the
// stream.
Variant StreamValue(const std::string& bytes)
{
    IComStream* stream = NewBytesIStream(bytes);
    Variant v = Variant::FromInterface(stream);
    stream->Release();
    return v;
}

// A stream that holds a few bytes but puts its end wherever it is told to.
struct IFarEndStream : IComStream {
    static constexpr TGUID Guid = kIID_IStream;
};
// Serves the bytes it holds from its position, but reports whatever end it was given when asked to
// seek to the end. With "abc" and end 0x100000003, three bytes can be read while the end claims
// four GiB plus three.
class FarEndStream final : public TInterfacedObject<IFarEndStream> {
public:
    FarEndStream(std::string bytes, uint64_t end) : bytes_(std::move(bytes)), end_(end) {}
    HResult ORV_STDCALL Read(void* buffer, uint32_t count, uint32_t* done) override
    {
        // Reads at most what remains and nothing once the position is at or past the held bytes;
        // asking for 5 with 1 left gives 1.
        const size_t n = position_ < bytes_.size() ? std::min<size_t>(count, bytes_.size() - position_) : 0;
        bytes_.copy(static_cast<char*>(buffer), n, position_);
        position_ += n;
        *done = static_cast<uint32_t>(n);
        // A short read sets done and returns S_FALSE, the IStream way of reporting the end.
        return n == count ? kS_OK : kS_FALSE;
    }
    HResult ORV_STDCALL Write(const void*, uint32_t, uint32_t*) override { return kE_NOTIMPL; }
    HResult ORV_STDCALL Seek(int64_t move, uint32_t origin, uint64_t* position) override
    {
        // A seek to the end reports end_ whatever bytes are held. Any other origin takes move as
        // an absolute position.
        const uint64_t at = origin == kSeekEnd ? end_ : static_cast<uint64_t>(move);
        // The read position is clamped to the held bytes while the reported position is not. With
        // "abc" and end 0xFFFFFFFF, the caller is told 4294967295, and a read right after starts
        // at 3 and yields nothing.
        position_ = static_cast<size_t>(std::min<uint64_t>(at, bytes_.size()));
        if (position)
            *position = at;
        return kS_OK;
    }
    HResult ORV_STDCALL SetSize(uint64_t) override { return kE_NOTIMPL; }

private:
    std::string bytes_;
    uint64_t end_;
    size_t position_ = 0;
};

Variant FarEndValue(const std::string& bytes, uint64_t end)
{
    return Variant::FromInterface(new FarEndStream(bytes, end));
}

// Stream values are read whole into text, blob and boolean fields, with a length prefix on
// request. A stream beginning "T" with more after it is true for 'B', unlike the text "T "
// earlier. 0x100000003 keeps its low 32 bits, 3, so three bytes follow the length. An interface
// that is neither stream nor data set raises the unsupported-interface message.
TEST(FieldTypes, StreamAndInterfaceValues)
{
    Plain* plain = new Plain;
    Variant plainValue = Variant::FromInterface(plain);
    // Named for the same reason as the message in the text-values test: the cases hold only its
    // c_str().
    const std::string unsupported = std::string("!") + kUnsupportedInterface;
    CheckWriters({
        {'A', 10, 0, StreamValue("hello"), true, "0500000068656c6c6f"},
        {'A', 10, 0, StreamValue(""), true, "00000000"},
        {'A', 0, 0, StreamValue("hello"), false, "68656c6c6f"},
        {'I', 0, 0, StreamValue(std::string("\0\1", 2)), true, "020000000001"},
        // The size is the end's low 32 bits, signed: 2 GiB or more there gives the length alone.
        {'A', 10, 0, FarEndValue("abc", 0x100000003), true, "03000000616263"},
        {'I', 0, 0, FarEndValue("abc", 0x80000000), true, "00000080"},
        {'R', 0, 0, FarEndValue("abc", 0xFFFFFFFF), true, "ffffffff"},
        {'A', 10, 0, FarEndValue("abc", 0xFFFFFFFF), false, ""},
        {'B', 0, 0, StreamValue("Tx"), false, "ffff"},
        {'B', 0, 0, StreamValue("x"), false, "0000"},
        {'B', 0, 0, StreamValue(""), false, "0000"},
        {'A', 10, 0, plainValue, false, unsupported.c_str()},
        {'R', 0, 0, plainValue, false, unsupported.c_str()},
        {'B', 0, 0, plainValue, false, unsupported.c_str()},
    });
}

// --- Nested record sets ---------------------------------------------------------------------

TORVSymbolDef NestedDef(const char* reference)
{
    TORVSymbolDef def;
    def.name = "NESTED";
    def.type = 'R';
    // The reference names the interface the field expects; later tests vary its case or leave it
    // empty, and the saved bytes still carry the set's own name.
    def.referenceName = reference;
    return def;
}

// Calls BlobWriter directly with the set wrapped as an object Variant, so the tests see the
// writer's bytes without any outer record set.
std::string Nested(TorvRecordset& set, const char* reference, bool withLength)
{
    std::string out;
    BlobWriter(Variant::FromObject(&set), out, NestedDef(reference), withLength);
    return out;
}

// A nested set with no rows and unmodified definitions writes a zero length, or nothing at all
// without the length. Stored in an outer row, it is still present rather than null.
TEST(FieldTypes, EmptyNestedSetFromADictionaryIsFourZeroBytes)
{
    auto inner = MakeSet({{"V", '+'}}, "LIB.GRP.CHILD");
    // The four zero bytes expected below are for this unmodified state.
    inner->Definitions()->modified = false; // as loaded from a dictionary
    EXPECT_EQ(Hex(Nested(*inner, "LIB.GRP.CHILD", true)), "00000000");
    EXPECT_EQ(Nested(*inner, "LIB.GRP.CHILD", false), "");

    // As a field value, set by name and posted or appended whole, it is present and empty: the
    // row holds a length of 0 for it.
    auto outer = MakeSet({{"NESTED", 'R', 0, 0, "LIB.GRP.CHILD"}});
    outer->Append();
    outer->SetFieldByName("NESTED", Variant::FromObject(inner.get()));
    EXPECT_FALSE(outer->GetFieldIsNull(0));
    outer->Post();
    // The second row goes through the array path, so both ways of filling a row are compared
    // against the same bytes.
    outer->AppendRowFromArray({Variant::FromObject(inner.get())});
    // Each row is the null map with field 0 present, followed by a zero length for the empty
    // nested value.
    EXPECT_EQ(Hex(DataBytes(*outer)), Hex(Unhex("04feffffff 00000000 04feffffff 00000000")));
    for (outer->First(); !outer->Eof(); outer->Next()) {
        EXPECT_FALSE(outer->GetFieldIsNull(0));
        // Present but empty: the image and value read as empty text, not as null.
        EXPECT_EQ(outer->GetFieldImage(0), "");
        EXPECT_EQ(outer->GetFieldByIndex(0), Variant(""));
    }
    // Rewriting a row that held bytes with the empty set keeps it present as well.
    outer->First();
    // Row 0 first grows to hold "bytes" and is then rewritten with the empty set, shrinking it
    // back in place.
    outer->SetFieldByName("NESTED", "bytes");
    outer->UpdateRow();
    outer->SetFieldByName("NESTED", Variant::FromObject(inner.get()));
    outer->UpdateRow();
    // Moving away and back makes the checks read row 0 as stored.
    outer->Last();
    outer->First();
    EXPECT_FALSE(outer->GetFieldIsNull(0));
    // The same bytes as before the two rewrites, so the row shrank back with nothing left over.
    EXPECT_EQ(Hex(DataBytes(*outer)), Hex(Unhex("04feffffff 00000000 04feffffff 00000000")));
}

// With its length, the value is a 4-byte count of the rest followed by the set's saved form.
// Without it, the same saved form is written except its second byte, which is 19 with the length
// and 17 without.
TEST(FieldTypes, NestedSetWithItsLengthRestoresRowsAndDefinitions)
{
    auto inner = MakeSet({{"V", '+'}, {"S", 'A', 4}}, "LIB.GRP.CHILD");
    inner->AppendRowFromArray({Variant(1), Variant("a")});
    inner->AppendRowFromArray({Variant(), Variant("b")});
    // A lowercase reference and an empty one both load back as LIB.GRP.CHILD, so the reference
    // doesn't rename the nested set.
    for (const char* reference : {"lib.grp.child", ""}) {
        SCOPED_TRACE(reference);
        const std::string value = Nested(*inner, reference, true);
        ASSERT_GT(value.size(), 6u);
        // The leading int32 counts what follows it: a 60-byte value would hold 56.
        EXPECT_EQ(LoadInt32(value.data()), static_cast<int32_t>(value.size() - 4));
        EXPECT_EQ(value[5], char(19)); // itself, definitions in full form, with the total length
        TorvRecordset copy;
        copy.LoadFromString(value.substr(4));
        EXPECT_EQ(copy.InterfaceName(), "LIB.GRP.CHILD");
        // The null integer of the second row reads back as Empty.
        EXPECT_EQ(Dump(copy), "Integer(1),String('a')|Empty,String('b')");
        EXPECT_EQ(Nested(*inner, reference, false), value.substr(4).replace(1, 1, 1, char(17)));
    }
}

// A NamedRecordset subclass is stored in an outer field and reads back with the same rows, whether
// the field's reference matches its interface name or names another.
TEST(FieldTypes, RecordsetOfADerivedClassIsNestedLikeAnyRecordset)
{
    NamedRecordset derived({{"LIB.GRP.CHILD", {{"V", '+'}}}});
    derived.SetInterfaceName("LIB.GRP.CHILD");
    derived.AppendRowFromArray({Variant(5)});
    for (const char* reference : {"LIB.GRP.CHILD", "LIB.GRP.OTHER"}) {
        SCOPED_TRACE(reference);
        auto outer = MakeSet({{"NESTED", 'R', 0, 0, reference}});
        outer->Append();
        outer->SetFieldByName("NESTED", Variant::FromObject(&derived));
        outer->Post();
        TorvRecordset copy;
        // The field's value, read back through VarToStr, is the nested set's saved bytes, loaded
        // here into a plain TorvRecordset.
        copy.LoadFromString(VarToStr(outer->GetFieldByName("NESTED")));
        EXPECT_EQ(Dump(copy), "Integer(5)");
    }
}

// A set under one interface, stored in a field whose reference names another, is pinned byte for
// byte, so any change to the nested layout fails here.
TEST(FieldTypes, NestedCopyUnderAnotherReferenceGoldenBytes)
{
    auto source = MakeSet({{"V", '+'}}, "LIB.GRP.OTHER");
    source->AppendRowFromArray({Variant(7)});
    auto outer = MakeSet({{"NESTED", 'R', 0, 0, "LIB.GRP.CHILD"}});
    outer->AppendRowFromArray({Variant::FromObject(source.get())});
    // The row: null map, then the nested set whose total length (83) is the field's length.
    const std::string nested = "53000000 0103 04000000 00000000"
                               " 2c000000 01 03000000 4c4942 0d000000 4c49422e4752502e4f54484552 00000000 01"
                               " 01000000 01 56 2b 0000 00 00 0000 00"
                               " 09000000 04feffffff 07000000"
                               " 08000000 00000000 09000000";
    // The row is the one-field null map followed directly by the nested value, whose first four
    // bytes hold its own length.
    EXPECT_EQ(Hex(DataBytes(*outer)), Hex(Unhex("04feffffff") + Unhex(nested)));
}

} // namespace
