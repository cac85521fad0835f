// The record-set stream: golden bytes, round trips over the flags, versions, definitions, the file
// hand-off policy and hostile rows and blocks.
#include "tests/holm/server/common/recordset/RecordsetTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orv;
using namespace orvtest;

namespace {

// Checks the binary record-set stream at the byte level and through round trips. The stream is a
// version byte, a flags byte, a tag block, an optional definition block, a data block and an index
// block, and may carry a leading total length or trailing file names. The helpers build a one-row
// set, wrap bytes in an int32 length (Block) and render field definitions for comparison (Fields).
// The tests read the stream back in two ways, LoadFromStream and AttachStream. They check golden
// bytes, every writer flag, version refusal, progress and the trust policy for file hand-off, and
// they show that damaged rows and oversized block lengths raise exceptions.
const std::vector<FieldSpec> kTwoFields = {{"ID", '+'}, {"NAME", 'A', 10}};
// Serialises to 18 bytes, as asserted below.
const char kEmptySet[] = "0100 04000000 00000000 00000000 00000000";
// One row ID 5, NAME "ab": null map fcffffff (fields 0 and 1 present), the images, and its entry.
const char kOneRowBlocks[] = "0f000000 04fcffffff 05000000 02000000 6162  08000000 00000000 0f000000";
// Short-form definitions of LIB.GRP.INTF with ID "+" and NAME "A" 10.
const char kShortDefs[] = "01 03000000 4c4942 0c000000 4c49422e4752502e494e5446 00000000 01 02000000"
                          " 02 4944 2b 0000 00 00 0000 00"
                          " 04 4e414d45 41 0a00 00 00 0000 00";

// Returns a one-row set over kTwoFields holding ID 5 and NAME "ab", the row behind kOneRowBlocks.
std::unique_ptr<TorvRecordset> OneRowSet()
{
    auto set = MakeSet(kTwoFields);
    set->Append();
    set->SetFieldByName("ID", 5);
    set->SetFieldByName("NAME", "ab");
    set->Post();
    return set;
}

// Prefixes the bytes with their length as an int32, the framing every block in the stream uses.
std::string Block(const std::string& bytes)
{
    std::string out;
    AppendInt32(out, static_cast<int32_t>(bytes.size()));
    return out + bytes;
}

// Renders each field as name:type followed by its size, so two sets' definitions compare as a
// single string.
std::string Fields(TorvRecordset& set)
{
    std::string out;
    for (int32_t i = 0; i < set.FieldCount(); ++i)
        out += set.FieldDef(i).name + ":" + set.FieldDef(i).type + std::to_string(set.FieldDef(i).size) + " ";
    return out;
}

// By attributes: a file open for deletion on close refuses to be opened again without delete
// sharing under Windows.
bool FileExists(const std::string& name) { return std::filesystem::exists(name); }

TEST(RecordsetStream, GoldenBytes)
{
    TorvRecordset empty;
    EXPECT_EQ(Hex(empty.SaveToString()), Hex(Unhex(kEmptySet)));
    EXPECT_EQ(empty.SaveToString().size(), 18u);

    auto set = OneRowSet();
    // With no flags the header bytes are 01 and 00, followed by the empty tag block and the row
    // blocks.
    EXPECT_EQ(Hex(SaveBytes(*set, 0)), Hex(Unhex(std::string("0100 04000000 00000000 ") + kOneRowBlocks)));
    // Total length: tags 4 + data 15 + index 8 + 14 = 41.
    EXPECT_EQ(Hex(SaveBytes(*set, kRecordsetTotalLength)),
              Hex(Unhex(std::string("29000000 0102 04000000 00000000 ") + kOneRowBlocks)));
    // With definitions: + 57 bytes of definitions + 4.
    const std::string withDefs = SaveBytes(*set, kRecordsetDefinitions | kRecordsetTotalLength);
    // Definitions plus total length give flags 03, and the length-framed definition block sits
    // between the tags and the data.
    EXPECT_EQ(Hex(withDefs),
              Hex(Unhex("66000000 0103 04000000 00000000 ") + Block(Unhex(kShortDefs)) + Unhex(kOneRowBlocks)));
    EXPECT_EQ(LoadInt32(withDefs.data()), static_cast<int32_t>(withDefs.size() - 4));

    // A single tag grows the tag block from 4 to 14 bytes (0e), with the count followed by the
    // length-prefixed key and value.
    set->Tags().Add("K", "V");
    EXPECT_EQ(Hex(SaveBytes(*set, 0)),
              Hex(Unhex(std::string("0100 0e000000 01000000 01000000 4b 01000000 56 ") + kOneRowBlocks)));
}

TEST(RecordsetStream, FullAndShortDefinitionsDifferOnlyInTheirBlock)
{
    auto set = OneRowSet();
    const std::string shortForm = SaveBytes(*set, kRecordsetDefinitions);
    const std::string fullForm = SaveBytes(*set, kRecordsetDefinitions | kRecordsetFullDefinitions);
    // The offset is 10 because one version byte and one flags byte precede the 8 bytes of the
    // empty tag block.
    const size_t defsAt = 2 + 8; // version, flags, empty tag block
    const size_t shortLength = static_cast<size_t>(LoadInt32(shortForm.data() + defsAt));
    const size_t fullLength = static_cast<size_t>(LoadInt32(fullForm.data() + defsAt));
    EXPECT_GT(fullLength, shortLength);
    EXPECT_EQ(shortForm.substr(0, 1), fullForm.substr(0, 1));
    // The flags byte is 17 here, which is 1 for definitions plus 16 for full definitions.
    EXPECT_EQ(fullForm[1], char(17));
    EXPECT_EQ(shortForm.substr(2, defsAt - 2), fullForm.substr(2, defsAt - 2));
    // Everything after the two definition blocks is identical, so the full form changes nothing
    // but its own block.
    EXPECT_EQ(shortForm.substr(defsAt + 4 + shortLength), fullForm.substr(defsAt + 4 + fullLength));
    // The full block opens with 0, while the short block in kShortDefs opens with 01.
    EXPECT_EQ(fullForm[defsAt + 4], 0); // full-form marker
}

// Rows with nulls and memos, tags, and an empty set, through every writer flag and both readers.
TEST(RecordsetStream, RoundTripsOverFlagsAndReaders)
{
    const std::vector<FieldSpec> fields = {{"ID", '+'}, {"NAME", 'A', 10}, {"MEMO", 'A'}, {"WHEN", 'H'}};
    auto full = MakeSet(fields);
    full->AppendRowFromArray(
        {Variant(1), Variant("one"), Variant(std::string(70000, 'm')), Variant::FromDate(45351.25)});
    full->AppendRowFromArray({Variant(2), Variant::Null(), Variant(""), Variant()});
    full->AppendRowFromArray({Variant(), Variant("three"), Variant::Null(), Variant::FromDate(1.5)});
    full->Tags().Add("b", "2");
    full->Tags().Add("A", "1");
    auto empty = MakeSet(fields);

    for (TorvRecordset* source : {full.get(), empty.get()}) {
        const std::string rows = Dump(*source);
        // The flag sets are 0 alone, definitions, definitions with total length, and each of those
        // two with full definitions.
        for (uint8_t flags : {0, 1, 3, 17, 19}) {
            SCOPED_TRACE(std::to_string(flags) + (source == empty.get() ? " empty" : " rows"));
            std::string bytes = SaveBytes(*source, flags);
            if (flags & kRecordsetTotalLength)
                bytes = bytes.substr(4); // the caller consumes the total length
            // Without a definition block the reader has to have the definitions already.
            auto loaded = MakeSet(flags & kRecordsetDefinitions ? std::vector<FieldSpec>{} : fields, "");
            MemoryStream in(bytes);
            loaded->LoadFromStream(in, true);
            // The reader must consume exactly the bytes written, no more and no fewer.
            EXPECT_EQ(in.Position(), in.Size());
            EXPECT_EQ(Dump(*loaded), rows);
            EXPECT_EQ(Fields(*loaded), Fields(*source));
            EXPECT_EQ(loaded->Tags().Count(), source->Tags().Count());
            // The tag was added as "A" and is looked up as "a", so tag lookup ignores case.
            EXPECT_EQ(loaded->Tags().Value("a"), source->Tags().Value("A"));
            EXPECT_EQ(loaded->StreamFlags(), flags);
            if (flags & kRecordsetDefinitions) {
                EXPECT_EQ(loaded->InterfaceName(), "LIB.GRP.INTF");
            }

            MemoryStream place(bytes);
            auto attached = MakeSet(flags & kRecordsetDefinitions ? std::vector<FieldSpec>{} : fields, "");
            // Attaching reads the same bytes as a second reader and must reproduce the rows,
            // fields and tags.
            attached->AttachStream(place);
            EXPECT_EQ(Dump(*attached), rows);
            EXPECT_EQ(Fields(*attached), Fields(*source));
            EXPECT_EQ(attached->Tags().Value("b"), source->Tags().Value("b"));
        }
    }
}

TEST(RecordsetStream, LoadingReplacesRowsAndKeepsOrReplacesDefinitions)
{
    auto source = OneRowSet();
    const std::string bytes = SaveBytes(*source, kRecordsetDefinitions);
    for (bool replace : {false, true}) {
        auto target = MakeSet({{"ID", '+'}}, "LIB.GRP.MINE");
        target->AppendRowFromArray({Variant(99)});
        MemoryStream in(bytes);
        // Rows are always replaced, since the count is 1 and the 99 row is gone; the definitions
        // change only when the second argument is true.
        target->LoadFromStream(in, replace);
        EXPECT_EQ(target->RecordCount(), 1);
        EXPECT_EQ(target->InterfaceName(), replace ? "LIB.GRP.INTF" : "LIB.GRP.MINE");
        // When the definitions are kept, only ID is read from the incoming row, so NAME is not
        // present.
        EXPECT_EQ(Dump(*target), replace ? "Integer(5),String('ab')" : "Integer(5)");
    }
    // LoadFromString of an empty text just empties the set.
    source->LoadFromString("");
    EXPECT_EQ(source->RecordCount(), 0);
    // The two fields survive; only the rows are emptied.
    EXPECT_EQ(source->FieldCount(), 2);
}

TEST(RecordsetStream, VersionAboveOneIsRefusedByLoadAndTakenByAttach)
{
    std::string bytes = OneRowSet()->SaveToString();
    // Raises the version byte to 2 and leaves the rest of the stream unchanged.
    bytes[0] = 2;
    auto target = MakeSet(kTwoFields);
    MemoryStream in(bytes);
    try {
        target->LoadFromStream(in, true);
        FAIL();
    } catch (const EorvRecordsetError& e) {
        EXPECT_EQ(e.Message(), "Unsupported recordset version");
    }
    MemoryStream place(bytes);
    target->AttachStream(place);
    // AttachStream accepts the higher version and still reads the row.
    EXPECT_EQ(Dump(*target), "Integer(5),String('ab')");
}

TEST(RecordsetStream, ProgressRisesThroughTheBlocks)
{
    auto source = MakeSet({{"M", 'A'}});
    for (int i = 0; i < 20; ++i)
        source->AppendRowFromArray({Variant(std::string(10000, 'x'))});
    const std::string bytes = SaveBytes(*source, kRecordsetDefinitions);
    TorvRecordset target;
    std::vector<int32_t> seen;
    target.OnProgress = [&](TorvRecordset&, int32_t percent) { seen.push_back(percent); };
    MemoryStream in(bytes);
    target.LoadFromStream(in, true);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The reports never decrease and end at 100.
    EXPECT_EQ(seen.back(), 100);
    EXPECT_GE(seen.front(), 0);
}

TEST(RecordsetStream, FileNamesNeedATrustedHandOff)
{
    // A file-backed set, whose rows live in files named in the stream when kRecordsetFileNames is
    // set.
    auto source = TorvRecordset::CreateOnFile("", 0, 0);
    source->UseDefinitions(MakeDefs("LIB.GRP.INTF", kTwoFields));
    source->AppendRowFromArray({Variant(5), Variant("ab")});
    // File names may not be combined with a total length, so this write throws.
    EXPECT_THROW(SaveBytes(*source, kRecordsetFileNames | kRecordsetTotalLength), EorvRecordsetError);
    const std::string bytes = SaveBytes(*source, kRecordsetDefinitions | kRecordsetFileNames);

    // The names follow the definition block: uint16 length + name, twice.
    size_t at = 2 + 8;
    // Skips the definition block by its length prefix so that `at` points at the first name.
    at += 4 + static_cast<size_t>(LoadInt32(bytes.data() + at));
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        // Each name carries a little-endian uint16 length.
        size_t n = static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
        names.push_back(bytes.substr(at + 2, n));
        at += 2 + n;
    }
    // The two names end the stream; nothing follows them.
    ASSERT_EQ(at, bytes.size());
    EXPECT_TRUE(FileExists(names[0]) && FileExists(names[1]));

    for (bool attach : {false, true}) {
        TorvRecordset untrusted;
        MemoryStream in(bytes);
        // Without trust, both readers refuse the file names, and the files stay in place.
        EXPECT_THROW(attach ? untrusted.AttachStream(in) : untrusted.LoadFromStream(in, true), EorvRecordsetError);
    }
    EXPECT_TRUE(FileExists(names[0]) && FileExists(names[1]));

    {
        TorvRecordset trusted;
        MemoryStream in(bytes);
        // StreamTrust::TrustedLocal lets the reader take over the named files.
        trusted.LoadFromStream(in, true, StreamTrust::TrustedLocal);
        EXPECT_EQ(Dump(trusted), "Integer(5),String('ab')");
        source.reset();
    }
    // Once the source is reset and the trusted reader is destroyed, both files are gone.
    EXPECT_FALSE(FileExists(names[0]));
    EXPECT_FALSE(FileExists(names[1]));
}

// Hostile rows under the definitions ID "+", NAME "A" 10, MEMO "A": each must fail with the
// record set's read error, never crash or allocate what the bytes do not hold.
TEST(RecordsetStream, HostileRowsRaiseTheReadError)
{
    struct Case {
        const char* what;
        const char* data;
        const char* index;
    };
    const Case cases[] = {
        {"truncated row", "04f8ffffff 05", "00000000 06000000"},
        {"text length 0x7FFFFFFF", "04fcffffff 05000000 ffffff7f 61", "00000000 0e000000"},
        {"negative text length", "04fcffffff 05000000 ffffffff 61", "00000000 0e000000"},
        {"memo length past the row", "04f8ffffff 05000000 00000000 10000000 61", "00000000 12000000"},
        {"null map of 3 bytes", "03 000000 05000000", "00000000 08000000"},
        {"null map of 255 bytes", "ff 00000000", "00000000 05000000"},
        {"entry past the data end", "04ffffffff", "00000000 64000000"},
        {"entry at a huge offset", "04ffffffff", "f0ffff7f 05000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto set = MakeSet({{"ID", '+'}, {"NAME", 'A', 10}, {"MEMO", 'A'}});
        // The flags byte is 00, so the set's own three definitions apply; the stream is the
        // header, an empty tag block, then the framed data and index blocks.
        MemoryStream in(Unhex("0100 04000000 00000000") + Block(Unhex(c.data)) + Block(Unhex(c.index)));
        // Loading succeeds because the row is only decoded when a field is read, so the error must
        // appear in GetFieldByIndex.
        set->LoadFromStream(in, false);
        ASSERT_EQ(set->RecordCount(), 1);
        try {
            for (int32_t i = 0; i < set->FieldCount(); ++i)
                set->GetFieldByIndex(i);
            ADD_FAILURE() << "no exception";
        } catch (const EorvRecordsetError& e) {
            // The message names the interface LIB.GRP.INTF that MakeSet gives the set.
            EXPECT_EQ(e.Message(), "EOF error trying to read a LIB.GRP.INTF recordset");
        }
    }
    // A negative offset or an empty entry is a row of nulls, not an error.
    auto set = MakeSet({{"ID", '+'}});
    // The index holds two entries, one at a negative offset and one of zero length.
    MemoryStream in(Unhex("0100 04000000 00000000 00000000 10000000 ffffffff 05000000 00000000 00000000"));
    set->LoadFromStream(in, false);
    EXPECT_EQ(Dump(*set), "Empty|Empty");
}

TEST(RecordsetStream, ForgedBlockLengthsFailWithoutAllocating)
{
    const std::string head = Unhex("0100 04000000 00000000");
    // Each stream declares a block length or tag count near 0x7FFFFFFF while the bytes that follow
    // it are only a few.
    const std::string forged[] = {
        head + Unhex("ffffff7f 0102"),                     // data block
        head + Unhex("00000000 ffffff7f 0102"),            // index block
        Unhex("0101 04000000 00000000 ffffff7f 01"),       // definition block
        Unhex("0100 ffffff7f 01000000"),                   // tag block
        Unhex("0100 0c000000 ffffff7f 00000000 00000000"), // tag count
    };
    for (const std::string& bytes : forged) {
        SCOPED_TRACE(Hex(bytes));
        auto set = MakeSet(kTwoFields);
        MemoryStream in(bytes);
        // The load must throw and leave no rows behind.
        EXPECT_THROW(set->LoadFromStream(in, true), Exception);
        EXPECT_EQ(set->RecordCount(), 0);
        MemoryStream place(bytes);
        auto attached = MakeSet(kTwoFields);
        // Attaching the same bytes must throw as well.
        EXPECT_THROW(attached->AttachStream(place), Exception);
    }
}

} // namespace
