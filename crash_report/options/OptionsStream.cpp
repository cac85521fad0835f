/*
 * Writes and reads the current options layout: the head fields named by
 * SCRYER_OPTIONS_STREAM_HEAD, the filter list, the mail body, each entry of Texts and the texts'
 * language, in the same order on both sides. Put and Get overloads exist for each field type, so
 * one field list expands into matching writer and reader calls and each field's width follows from
 * its C++ type. Layouts below kCurrentLayoutFirst go to the legacy reader. After a failed read the
 * reader stays failed and the result is false.
 */
#include "crash_report/options/OptionsStream.h"

#include "crash_report/options/ScrambledString.h"

namespace scryer {

namespace {

void Put(ByteWriter& w, uint8_t v) { w.U8(v); }
void Put(ByteWriter& w, uint16_t v) { w.U16(v); }
void Put(ByteWriter& w, int32_t v) { w.I32(v); }
void Put(ByteWriter& w, uint32_t v) { w.U32(v); }
// ShownFields is written in six bytes, and Get reads it back with Bits(6).
void Put(ByteWriter& w, const ShownFieldSet& v) { w.U48(v.bits); }
// A set is written through the overload that matches the type of its Bits(), so that type sets the
// width.
template <OptionBit E> void Put(ByteWriter& w, OptionSet<E> v) { Put(w, v.Bits()); }
void Put(ByteWriter& w, const std::string& v) { WriteScrambledString(w, v); }

void Get(ByteReader& r, uint8_t& v) { v = r.U8(); }
void Get(ByteReader& r, uint16_t& v) { v = r.U16(); }
void Get(ByteReader& r, int32_t& v) { v = r.I32(); }
void Get(ByteReader& r, uint32_t& v) { v = r.U32(); }
void Get(ByteReader& r, ShownFieldSet& v) { v.bits = r.Bits(6); }
template <OptionBit E> void Get(ByteReader& r, OptionSet<E>& v)
{
    // Reads the width of the Stored type, then rebuilds the set with FromBits.
    typename OptionSet<E>::Stored bits = 0;
    Get(r, bits);
    v = OptionSet<E>::FromBits(bits);
}
void Get(ByteReader& r, std::string& v) { v = ReadScrambledString(r); }

// Smallest stream form of a filter record: 1 + 4 + 4 + 4 bytes (old layouts: 8).
constexpr size_t kMinFilterBytes = 8;

} // namespace

void WriteFilterList(ByteWriter& writer, const std::vector<TScryerExceptionFilter>& filters)
{
    // The int32 count comes first so ReadFilterList can bound it before reading any record.
    writer.I32(static_cast<int32_t>(filters.size()));
    for (const TScryerExceptionFilter& f : filters) {
        writer.U8(f.Active);
        WriteScrambledString(writer, f.ExceptionClass);
        WriteScrambledString(writer, f.MessageText);
        writer.U8(f.KindCondition);
        writer.U8(f.DialogChoice);
        writer.U8(f.HandlingChoice);
        writer.U8(f.Action);
    }
}

bool ReadFilterList(ByteReader& reader, bool fullRecords, std::vector<TScryerExceptionFilter>& filters)
{
    filters.clear();
    int32_t count = reader.I32();
    // The count must fit in the bytes left at the smallest record size, and this is checked before
    // reserve: with 80 bytes left, at most 10 records pass.
    if (!reader.Ok() || count < 0 || static_cast<size_t>(count) > reader.Left() / kMinFilterBytes) {
        reader.Fail();
        return false;
    }
    filters.reserve(static_cast<size_t>(count));
    // The loop stops once the reader fails, and the function then returns false.
    for (int32_t i = 0; i < count && reader.Ok(); ++i) {
        TScryerExceptionFilter f;
        if (fullRecords) {
            f.Active = reader.U8();
            f.ExceptionClass = ReadScrambledString(reader);
            f.MessageText = ReadScrambledString(reader);
            f.KindCondition = reader.U8();
            f.DialogChoice = reader.U8();
            f.HandlingChoice = reader.U8();
            f.Action = reader.U8();
        } else {
            f.ExceptionClass = ReadScrambledString(reader);
            f.MessageText = ReadScrambledString(reader);
            f.Active = 1;
            f.KindCondition = 2;
            f.DialogChoice = f.MessageText.empty() ? 0 : 2;
            f.HandlingChoice = 0;
            f.Action = 0;
        }
        filters.push_back(std::move(f));
    }
    return reader.Ok();
}

void WriteOptionsStream(ByteWriter& writer, const OptionsStreamContent& content)
{
    const ScryerOptionValues& v = content.values;
// Each head field becomes one Put in list order; the Get expansion below walks the same list,
// which keeps both sides aligned.
#define SCRYER_PUT_FIELD(name) Put(writer, v.name);
    SCRYER_OPTIONS_STREAM_HEAD(SCRYER_PUT_FIELD)
#undef SCRYER_PUT_FIELD
    WriteFilterList(writer, content.filters);
    Put(writer, v.MailBodyText);
    for (const std::string& text : v.Texts)
        Put(writer, text);
    Put(writer, v.TextsLanguage);
}

bool ReadOptionsStream(ByteReader& reader, uint16_t version, OptionsStreamContent& content)
{
    // Legacy reads start from the same content, so fields an older layout lacks keep their current
    // values.
    if (version < kCurrentLayoutFirst)
        return ReadLegacyOptionsStream(reader, version, content);
    ScryerOptionValues& v = content.values;
#define SCRYER_GET_FIELD(name) Get(reader, v.name);
    SCRYER_OPTIONS_STREAM_HEAD(SCRYER_GET_FIELD)
#undef SCRYER_GET_FIELD
    if (!ReadFilterList(reader, true, content.filters))
        return false;
    Get(reader, v.MailBodyText);
    // One string is read per entry of Texts, the same count the writer wrote.
    for (std::string& text : v.Texts)
        Get(reader, text);
    Get(reader, v.TextsLanguage);
    // Any short read in the texts or the language shows up only here, through the reader's sticky
    // failure.
    return reader.Ok();
}

} // namespace scryer
