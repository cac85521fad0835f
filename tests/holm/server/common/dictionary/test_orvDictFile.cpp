/*
 * Checks the dictionary file format by building files byte by byte and through WriteDictionary,
 * then reading them back with ReadDictDirectory and DictRecordReader. A hand-made file is a head
 * with a 16-bit entry count in bytes 6 and 7, the records from offset 8, one directory entry, and
 * a trailing 32-bit offset of that directory. The tests compare these bytes with writer output,
 * then check the loaded header, field lists and group count. Further cases cover per-version
 * rules, group indexes, the string size limit and corrupt files, which must raise
 * TORVInterfaceError with a known message.
 */
#include "dictionary_support.h"
#include "holm/server/common/dictionary/orvDictFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv;
using namespace orv::test;

namespace {

// Builds one directory entry of kDictEntrySize zero bytes: the name's length in byte 0, the name
// from byte 1, the hidden flag in byte 59, and the record offset little-endian in bytes 64 to 67,
// so offset 8 puts 08 00 00 00 there.
std::string Entry(std::string_view name, uint8_t hidden, int32_t offset)
{
    std::string e(kDictEntrySize, '\0');
    e[0] = static_cast<char>(name.size());
    e.replace(1, name.size(), name);
    e[59] = static_cast<char>(hidden);
    for (int b = 0; b < 4; ++b)
        e[64 + b] = static_cast<char>(offset >> (8 * b));
    return e;
}

// Takes the four bytes of v in the order memory holds them, used for record offsets and the
// directory offset in the file's tail.
std::string LE32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// What one load yields: the directory, the first interface's header, its input and output lists,
// and the group count ReadLists returns.
struct Loaded {
    DictDirectory dir;
    DictHeader header;
    TORVCustomSymbolDefs input, output;
    int32_t groups = 0;
};

// Reads the first interface of a dictionary.
void Load(const std::string& bytes, Loaded& out, const std::string& library = "LIB")
{
    MemoryStream file(bytes);
    out.dir = ReadDictDirectory(file);
    // ASSERT_FALSE only returns from Load, so a caller goes on checking an empty Loaded after this
    // fails.
    ASSERT_FALSE(out.dir.entries.empty());
    DictRecordReader reader(file, out.dir.version);
    int64_t lists = 0;
    // ReadHeader reads at the first entry's offset and sets lists to where the field lists start,
    // which ReadLists needs next.
    out.header = reader.ReadHeader(out.dir.entries[0].offset, lists);
    out.groups = reader.ReadLists(lists, out.header, library, out.input, out.output);
}

std::string ErrorOf(const std::string& bytes)
{
    // Only TORVInterfaceError is turned into a message; any other exception leaves the test.
    try {
        Loaded l;
        Load(bytes, l);
    } catch (const TORVInterfaceError& e) {
        return e.Message();
    }
    return "no error";
}

// A v8 file by hand: one interface G.I, input field A (text 5, required), output field B (N 4.2).
const std::string kV8Record = Hex("01 47  01 49  00000000  00  0100 0100 0000  05  0300  01" // header
                                  // name, type, size, flags, decimals, check, group name, text 1, texts 2-5, reference,
                                  // number, text 6, text 7, byte 1
                                  " 01 41  41 0500 10 00  00  00  0000  00000000  00  07  00 0000 00"
                                  " 01 42  4E 0400 00 02  00  00  0000  00000000  00  00  00 0000 00");

// Writer-side twin of kV8Record with the same names, types, sizes, decimals, flag 0x10 and number
// 7, so WriteDictionary must produce exactly those bytes.
DictWriterInterface V8Interface()
{
    DictWriterInterface i;
    i.header.group = "G";
    i.header.interface_ = "I";
    i.header.definitionKind = 5;
    i.header.definitionVersion = 3;
    i.input = {Field("A", 'A', 5, 0, 0, "", 0x10)};
    i.input[0].def.number = 7;
    i.output = {Field("B", 'N', 4, 2, 0)};
    return i;
}

// A v13 file by hand with stored blocks: the same interface with two groups.
const std::string kV13Header = Hex("01 47  01 49  00000000  00  0100 0100 0200  05  0300  01  00  00");
// Two group records come before the fields; in the v13 field rows, the group column holds 0 for A
// and 1 for B.
const std::string kV13Lists =
    Hex("02 4750 0100 00 00"  // group "GP" number 1, input
        " 02 4753 0200 04 01" // group "GS" number 2, group byte 4, output
        // name type size flags decimals check group text1 texts2-5 ref number text6 text7 byte1 text8 text9
        " 01 41  41 0500 10 00  00  0000  0000  00000000  00  07  00 0000 00  0000 0000"
        " 01 42  4E 0400 00 02  00  0100  0000  00000000  00  00  00 0000 00  0000 0000");

DictWriterInterface V13Interface()
{
    // Built on V8Interface so the fields stay the same; B moves to group 1, GS with group byte 4,
    // which reads back as groupName GS and groupFlag 4.
    DictWriterInterface i = V8Interface();
    i.groups = {Group("GP", 0, 1), Group("GS", 1, 2)};
    i.groups[1].groupByte = 4;
    i.output[0].groupIndex = 1;
    return i;
}

std::string StoredRun(const std::string& data)
{
    // The 16-bit length counts the 0x80 marker byte together with the data, as the compressed
    // block in the v24 test does, so a 20-byte record gets 21; two zero bytes follow the data.
    const uint16_t n = static_cast<uint16_t>(data.size() + 1);
    return std::string(reinterpret_cast<const char*>(&n), 2) + "\x80" + data + std::string(2, '\0');
}

} // namespace

TEST(DictionaryFile, VersionHeads)
{
    const struct {
        const char* head;
        int32_t version;
    } cases[] = {
        {"HLM24 ", 24}, {"HLMS9 ", 9}, {"HLMxx ", -1}, {"XYZ08 ", 8}, {"HLM2x ", -1}, {"HLM", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictVersionFromHead(c.head), c.version) << c.head;
    // An empty stream yields an empty directory, not an exception.
    MemoryStream empty;
    EXPECT_TRUE(ReadDictDirectory(empty).entries.empty());
}

TEST(DictionaryFile, HandMadeV8MatchesWriterAndReads)
{
    // The directory starts after the 8 bytes before the records plus the record itself, so the
    // tail holds 8 plus the record size, and the entry points the interface at offset 8.
    const std::string file =
        Hex("484C4D303820 0100") + kV8Record + Entry("G.I", 0, 8) + LE32(8 + int32_t(kV8Record.size()));
    DictWriterOptions v8;
    v8.version = 8;
    EXPECT_EQ(WriteDictionary({V8Interface()}, v8), file);

    Loaded l;
    Load(file, l);
    EXPECT_EQ(l.dir.version, 8);
    EXPECT_EQ(l.header.Name(), "G.I");
    EXPECT_EQ(l.header.definitionKind, 5);
    EXPECT_EQ(l.header.definitionVersion, 3);
    ASSERT_EQ(l.input.Count(), 1);
    ASSERT_EQ(l.output.Count(), 1);
    EXPECT_EQ(l.input.Field(0).name, "A");
    EXPECT_EQ(l.input.Field(0).flags, 0x10);
    EXPECT_EQ(l.input.Field(0).number, 7);
    EXPECT_EQ(l.output.Field(0).type, 'N');
    EXPECT_EQ(l.output.Field(0).decimals, 2);
    EXPECT_EQ(l.groups, 2); // one unnamed group per list
}

TEST(DictionaryFile, HandMadeV13StoredBlocksMatchWriterAndRead)
{
    // Header and lists are wrapped as separate stored runs, one after the other.
    const std::string records = StoredRun(kV13Header) + StoredRun(kV13Lists);
    const std::string file =
        Hex("484C4D313320 0100") + records + Entry("G.I", 0, 8) + LE32(8 + int32_t(records.size()));
    DictWriterOptions v13;
    v13.version = 13;
    v13.storedBlocks = true;
    EXPECT_EQ(WriteDictionary({V13Interface()}, v13), file);

    Loaded l;
    Load(file, l);
    EXPECT_EQ(l.dir.version, 13);
    ASSERT_EQ(l.output.Count(), 1);
    ASSERT_NE(l.output.Field(0).group, nullptr);
    EXPECT_EQ(l.output.Field(0).groupName, "GS");
    EXPECT_EQ(l.output.Field(0).groupFlag, 4);
    EXPECT_EQ(l.input.Field(0).groupName, "GP");
    EXPECT_EQ(l.groups, 2);
}

TEST(DictionaryFile, HandMadeV24CompressedBlockReads)
{
    // The header as one literal-only fastlzw block (0x40, control words of 0), the lists stored.
    const std::string header = Hex("01 47  01 49  00000000  00  0000 0100 0000  05  0300  01  00  0000 01");
    std::string block = "\x40";
    // Each slice of up to 16 header bytes is preceded by a zero control word, which makes every
    // byte in it a literal; a 40-byte header would give slices of 16, 16 and 8.
    for (size_t at = 0; at < header.size(); at += 16)
        block += std::string(2, '\0') + header.substr(at, 16);
    // The length counts the 0x40 marker along with the control words and slices, as StoredRun's
    // count does.
    const uint16_t n = static_cast<uint16_t>(block.size());
    const std::string lists = Hex(
        // name type size flags(16) decimals check group text1 texts2-5 ref number(16) text6 text7 byte1
        // text8-11 byte2 expression byte3
        "01 42 4E 0400 1000 02 00 0000 0000 00000000 00 0900 00 0000 00 0000000000000000 00 0300 412B31 00");
    // The compressed run also ends with two zero bytes, and the lists follow as a stored run.
    const std::string records =
        std::string(reinterpret_cast<const char*>(&n), 2) + block + std::string(2, '\0') + StoredRun(lists);
    const std::string file =
        Hex("484C4D323420 0100") + records + Entry("G.I", 0, 8) + LE32(8 + int32_t(records.size()));
    Loaded l;
    Load(file, l);
    EXPECT_EQ(l.dir.version, 24);
    ASSERT_EQ(l.output.Count(), 1);
    EXPECT_EQ(l.output.Field(0).flags, 0x10);
    EXPECT_EQ(l.output.Field(0).number, 9);
    EXPECT_EQ(l.output.Field(0).expression, "A+1");
}

TEST(DictionaryFile, VersionMatrixReadsBackTheSameInterface)
{
    for (int32_t v : {2, 3, 5, 8, 9, 12, 13, 15, 17, 21, 24, 25}) {
        for (bool stored : {false, true}) {
            // Stored blocks are only tested from version 13, so the stored variant of older
            // versions is skipped.
            if (stored && v < 13)
                continue;
            SCOPED_TRACE("version " + std::to_string(v) + (stored ? " stored" : ""));
            Loaded l;
            Load(Dictionary(v, {SampleInterface()}, stored), l);
            EXPECT_EQ(l.dir.version, v);
            EXPECT_EQ(l.header.Name(), "CAD.CLIENTE");
            // definitionKind reads back 0 up to version 2 and definitionVersion 0 up to version 5;
            // after those versions, the values 2 and 7 survive the round trip.
            EXPECT_EQ(l.header.definitionKind, v > 2 ? 2 : 0);
            EXPECT_EQ(l.header.definitionVersion, v > 5 ? 7 : 0);
            ASSERT_EQ(l.input.Count(), 3);
            ASSERT_EQ(l.output.Count(), 2);
            const char* inputNames[] = {"CODIGO", "NOME", "VALOR"};
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(l.input.Field(k).name, inputNames[k]);
            EXPECT_EQ(l.input.Field(1).type, 'A');
            EXPECT_EQ(l.input.Field(1).size, 40);
            EXPECT_EQ(l.input.Field(2).decimals, 2);
            EXPECT_EQ(l.input.Field(0).flags, 0x10);
            EXPECT_EQ(l.output.Field(1).type, 'D');
            EXPECT_EQ(l.input.Field(2).rowOffset, 45);
            // Groups exist as objects from version 9; before, each list has one unnamed group.
            const std::string in = v > 8 ? "ENTRADA" : "", out = v > 8 ? "SAIDA" : "";
            for (int k = 0; k < 3; ++k) {
                ASSERT_NE(l.input.Field(k).group, nullptr);
                EXPECT_EQ(l.input.Field(k).group->name, in);
            }
            EXPECT_EQ(l.output.Field(0).groupName, out);
            EXPECT_EQ(l.input.GroupCount(), 1);
            EXPECT_EQ(l.output.GroupCount(), 1);
            EXPECT_EQ(l.groups, 2);
            // IndexOf finds the second output field although the name is asked in lower case.
            EXPECT_EQ(l.output.IndexOf("data"), 1);
        }
    }
}

TEST(DictionaryFile, VersionRules)
{
    // Version 3: "NOT NULL" becomes the required flag.
    DictWriterInterface i = SampleInterface();
    // At version 3 only the upper-case text becomes flag 0x10 with its text cleared; the
    // lower-case one stays as check text, and version 5 keeps the upper-case text with no flag.
    i.input[1].def.checkText = "NOT NULL";
    i.input[2].def.checkText = "not null";
    Loaded l3;
    Load(Dictionary(3, {i}), l3);
    EXPECT_EQ(l3.input.Field(1).flags, 0x10);
    EXPECT_EQ(l3.input.Field(1).checkText, "");
    EXPECT_EQ(l3.input.Field(2).checkText, "not null");
    Loaded l5;
    Load(Dictionary(5, {i}), l5);
    EXPECT_EQ(l5.input.Field(1).flags, 0);
    EXPECT_EQ(l5.input.Field(1).checkText, "NOT NULL");

    // Hidden directory entries vanish from version 17.
    DictWriterInterface hidden = SampleInterface("CAD", "OCULTA");
    hidden.hiddenEntry = 1;
    // Version 16 still lists the hidden entry, while version 17 leaves it out of the directory.
    for (int32_t v : {16, 17}) {
        MemoryStream file(Dictionary(v, {SampleInterface(), hidden}));
        EXPECT_EQ(ReadDictDirectory(file).entries.size(), v == 16 ? 2u : 1u) << v;
    }

    // A repeated group name in one list is dropped up to version 14; indexes refer to kept groups.
    DictWriterInterface dup = SampleInterface();
    // X and x clash when case is ignored; the inputs and outputs point at groups 3, 1 and 2.
    dup.groups = {Group("X", 1), Group("x", 1), Group("Y", 1), Group("IN", 0)};
    dup.input = {Field("I1", 'A', 1, 0, 3)};
    dup.output = {Field("O1", 'A', 1, 0, 1), Field("O2", 'A', 1, 0, 2)};
    Loaded l14, l15;
    Load(Dictionary(14, {dup}), l14);
    Load(Dictionary(15, {dup}), l15);
    // v14: kept groups X, Y, IN: index 1 is Y, index 3 is out of range.
    EXPECT_EQ(l14.output.Field(0).groupName, "Y");
    EXPECT_EQ(l14.output.Field(1).groupName, "IN");
    EXPECT_EQ(l14.input.Field(0).groupName, "");
    // At version 15 all four groups stay, so indexes 1, 2 and 3 give x, Y and IN, the output list
    // holds X, x and Y, and ReadLists counts 4.
    EXPECT_EQ(l15.output.Field(0).groupName, "x");
    EXPECT_EQ(l15.output.Field(1).groupName, "Y");
    EXPECT_EQ(l15.input.Field(0).groupName, "IN");
    EXPECT_EQ(l15.output.GroupCount(), 3);
    EXPECT_EQ(l15.groups, 4);
}

TEST(DictionaryFile, OutOfRangeGroupIndexLeavesNoGroup)
{
    std::vector<std::string> messages;
    // The sink captures the local vector by reference, so it is put back right after Load and
    // before the vector goes away.
    IntfMessageSink previous = SetIntfDebugSink([&](const std::string& m) { messages.push_back(m); });
    DictWriterInterface i = SampleInterface();
    // Index 9 is past every group, so the field is left without a group and the reader sends one
    // debug message.
    i.output[1].groupIndex = 9;
    Loaded l;
    Load(Dictionary(24, {i}), l);
    SetIntfDebugSink(previous);
    EXPECT_EQ(l.output.Field(1).group, nullptr);
    EXPECT_EQ(l.output.Field(1).groupName, "");
    EXPECT_EQ(messages, std::vector<std::string>{"IIIGGGGGG!!!"});
}

TEST(DictionaryFile, StringLimitIs102400)
{
    // 102400 characters read back with no error, while one more raises the bad-size message.
    for (int32_t size : {102400, 102401}) {
        DictWriterInterface i = SampleInterface();
        i.longText = std::string(static_cast<size_t>(size), 'L');
        EXPECT_EQ(ErrorOf(Dictionary(12, {i})),
                  size == 102400 ? "no error" : "Bad string size.The orv file can be corrupt");
    }
}

TEST(DictionaryFile, CorruptFilesRaiseInterfaceErrors)
{
    const std::string good = Dictionary(24, {SampleInterface()});
    const std::string plain = Dictionary(12, {SampleInterface()});
    // d is where the single directory entry starts, since the file ends with that entry and the
    // 4-byte directory offset.
    const int32_t d = static_cast<int32_t>(good.size()) - 4 - kDictEntrySize;
    // Replaces the trailing directory offset and leaves the rest of the file as it was.
    auto withTail = [](std::string bytes, int32_t directory) {
        bytes.replace(bytes.size() - 4, 4, LE32(directory));
        return bytes;
    };
    // Overwrites with.size() bytes starting at at, so offset 6 hits the entry count, 8 the first
    // run's length or first string length, and d + 64 the entry's record offset.
    auto patched = [](std::string bytes, size_t at, std::string_view with) {
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"1-byte file", "H", kDictCorrupt},
        {"11-byte file", "HLM24 \x01\x00\x00\x00\x00", kDictCorrupt},
        {"directory beyond the end", withTail(good, 1 << 30), kDictCorrupt},
        {"directory before the records", withTail(good, 2), kDictCorrupt},
        {"negative directory", withTail(good, -5), kDictCorrupt},
        {"more entries than the directory holds", patched(good, 6, std::string("\x02\x00", 2)), kDictCorrupt},
        {"name longer than 58", patched(good, size_t(d), "\x3B"), kDictCorrupt},
        {"record offset beyond the end", patched(good, size_t(d) + 64, LE32(1 << 30)), kDictCorrupt},
        {"block count above 8192", patched(good, 8, "\x01\x20"), kDictCorrupt},
        {"block beyond the end", patched(good, 8, std::string("\x00\x20", 2)), kDictCorrupt},
        {"block copying from before its output", patched(good, 10, std::string("\x40\x80\x00\x00\x10", 5)),
         kDictCorrupt},
        {"record running past the end",
         patched(plain, plain.size() - 4 - kDictEntrySize + 64, LE32(int32_t(plain.size()) - 2)), kDictCorrupt},
        {"negative 4-byte string length", patched(Dictionary(5, {SampleInterface()}), 8, "\xFF\xFF\xFF\xFF"),
         kDictBadStringSize},
    };
    // Every case must fail with its exact message; a file that loads gives "no error" and fails
    // the check.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.bytes), c.message) << c.what;
}
