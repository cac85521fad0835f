/*
 * Checks the dictionary of symbol definitions: how interface names split and get completed with a
 * library, how fields are added, grouped, indexed and laid out in a row, and how a definition set
 * is written to a byte stream and read back. Saved returns the bytes one SaveToStream call writes.
 * TwoFields fills a fixed header and two fields whose bytes are compared against expected hex.
 * ExpectStreamError loads arbitrary bytes and reports the message of the framework exception
 * raised. Forged and truncated inputs are built by cutting a saved stream or by writing a header
 * by hand, since loading expects the layout that saving produces.
 */
#include "dictionary_support.h"
#include "holm/server/common/dictionary/orvintf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv;
using orv::test::Hex;

namespace {

// The stream starts empty, so the result is exactly what this one save wrote; shortForm selects
// the compact record layout.
std::string Saved(const TORVCustomSymbolDefs& defs, bool shortForm)
{
    MemoryStream s;
    defs.SaveToStream(s, shortForm);
    return s.Bytes();
}

// X fills the members that the short form leaves out, its texts and number, next to those both
// forms write, and F1 has flags; the two golden layouts therefore differ in visible places.
void TwoFields(TORVSymbolDefs& defs)
{
    defs.libraryName = "LIB";
    defs.fullName = "LIB.G.I";
    defs.definitionVersion = 7;
    defs.kind = 1;
    TORVSymbolDef& a = defs.AddField("F1");
    a.type = 'A';
    a.size = 3;
    a.flags = 0x10;
    TORVSymbolDef& x = defs.AddField("X");
    x.type = 'N';
    x.size = 5;
    x.decimals = 2;
    x.referenceName = "LIB.G.R";
    x.expression = "F1*2";
    x.byte3 = 9;
    x.texts[0] = "t1";
    x.texts[10] = "k";
    x.number = 0x102;
}

// Only the framework Exception is caught, so any other type escapes and fails the test; a load
// that raises nothing yields "no error", so tables compare one string.
std::string ExpectStreamError(const std::string& bytes)
{
    TORVSymbolDefs defs;
    MemoryStream s(bytes);
    try {
        defs.LoadFromStream(s);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no error";
}

} // namespace

// SplitInterfaceName cuts the library off at the first point, and the key keeps a point even when
// a part is missing: "L.X" gives ".X" and "NOPOINT" gives ".". CompleteInterfaceName prefixes the
// library to a name that starts with a point or has just one point ("G.I" becomes "RALVENTO.G.I"),
// and leaves names with two points, no point or no text unchanged.
TEST(InterfaceNames, SplitAndCompletion)
{
    const struct {
        const char* full;
        const char* library;
        const char* key;
    } splits[] = {
        {"RALVENTO.TXT_BANCO.TXT_BANCO", "RALVENTO", "TXT_BANCO.TXT_BANCO"},
        {"L.A.B.C", "L", "A.B.C"},
        {"L.X", "L", ".X"},
        {"NOPOINT", "NOPOINT", "."},
    };
    for (const auto& c : splits) {
        const InterfaceName n = SplitInterfaceName(c.full);
        EXPECT_EQ(n.library, c.library) << c.full;
        EXPECT_EQ(n.Key(), c.key) << c.full;
    }
    const struct {
        const char* name;
        const char* completed;
    } completions[] = {
        {".TXT_BANCO.TXT_BANCO", "RALVENTO.TXT_BANCO.TXT_BANCO"},
        {"A.B.C", "A.B.C"},
        {"G.I", "RALVENTO.G.I"},
        {"NOPOINT", "NOPOINT"},
        {"", ""},
    };
    for (const auto& c : completions)
        EXPECT_EQ(CompleteInterfaceName(c.name, "RALVENTO"), c.completed) << c.name;
}

TEST(SymbolDefs, AddFieldGroupsAndOffsets)
{
    TORVSymbolDefs defs;
    TORVSymbolDef& a = defs.AddField("COD");
    a.type = 'N';
    // The name lands in a group object of kind 1 that the field points to, while the field's own
    // groupName stays empty.
    a.SetGroupName("Dados Gerais");
    EXPECT_EQ(a.groupName, "");
    ASSERT_NE(a.group, nullptr);
    EXPECT_EQ(a.group->kind, 1);
    TORVSymbolDef& b = defs.AddField("NOME");
    b.type = 'A';
    b.size = 10;
    b.SetGroupName("");
    EXPECT_EQ(b.group, a.group); // same group by name
    TORVSymbolDef& c = defs.AddField("VALOR");
    c.type = 'N';
    c.decimals = 2;
    // Offsets are filled only by this call: COD, numeric with no size, takes 4 bytes and NOME,
    // text of size 10, takes 11, so NOME starts at 4 and VALOR at 4 + 11 = 15.
    defs.UpdateRowOffsets();
    EXPECT_EQ(b.rowOffset, 4);
    EXPECT_EQ(c.rowOffset, 15);
    // Lookup ignores case and answers -1 for an unknown name.
    EXPECT_EQ(defs.IndexOf("nome"), 1);
    EXPECT_EQ(defs.IndexOf("absent"), -1);
    EXPECT_EQ(c.Index(), 2);

    TORVSymbolDefs copy;
    // Assign rebuilds the groups inside copy, so a copied field points at copy's own group;
    // offsets and name lookup come across too.
    copy.Assign(defs);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.GroupCount(), 1);
    EXPECT_EQ(copy.Field(0).group, &copy.Group(0));
    EXPECT_EQ(copy.Field(2).rowOffset, 15);
    EXPECT_EQ(copy.IndexOf("VALOR"), 2);
}

// Both forms share the header after the first byte; the short form drops F1's flags and X's texts
// and number, which the full form writes.
TEST(SymbolDefs, StreamGoldenBytesShortAndFull)
{
    TORVSymbolDefs defs;
    TwoFields(defs);
    const std::string head = "03000000 4C4942 07000000 4C49422E472E49 07000000 01 02000000";
    EXPECT_EQ(Saved(defs, true), Hex("01" + head +
                                     // F1: name, type, size, decimals, reference, expression, byte 3
                                     " 02 4631 41 0300 00 00 0000 00"
                                     // X
                                     " 01 58 4E 0500 02 07 4C49422E472E52 0400 46312A32 09"));
    EXPECT_EQ(Saved(defs, false),
              Hex("00" + head +
                  // F1: name type size flags decimals check group text1 text2-5 reference number text6
                  // text7 byte1 text8-11 byte2 expression byte3
                  " 02 4631 41 0300 1000 00 00 FFFF 0000 00000000 00 0000 00 0000 00 0000000000000000 00 0000 00"
                  " 01 58 4E 0500 0000 02 00 FFFF 0200 7431 00000000 07 4C49422E472E52 0201 00 0000 00"
                  " 000000000000 01006B 00 0400 46312A32 09"));
}

// Every member of X gets a non-default value, so a member the full form skipped would show up as a
// mismatch after the load.
TEST(SymbolDefs, StreamRoundTripCarriesEveryField)
{
    TORVSymbolDefs defs;
    TwoFields(defs);
    TORVSymbolDef& x = defs.Field(1);
    for (size_t t = 0; t < x.texts.size(); ++t)
        x.texts[t] = "text" + std::to_string(t + 1);
    x.checkText = "X > 0";
    x.byte1 = 1;
    x.byte2 = 2;
    x.flags = 0x1234;
    MemoryStream s;
    defs.SaveToStream(s, false);
    s.SetPosition(0);
    TORVSymbolDefs back;
    back.LoadFromStream(s);
    EXPECT_EQ(back.libraryName, "LIB");
    EXPECT_EQ(back.fullName, "LIB.G.I");
    EXPECT_EQ(back.definitionVersion, 7);
    EXPECT_EQ(back.kind, 1);
    ASSERT_EQ(back.Count(), 2);
    const TORVSymbolDef& y = back.Field(1);
    EXPECT_EQ(y.texts, x.texts);
    EXPECT_EQ(y.checkText, x.checkText);
    EXPECT_EQ(y.flags, 0x1234);
    EXPECT_EQ(y.number, 0x102);
    // One check for three bytes: 1 + 2 * 10 + 9 * 100 = 921 only when each came back in its own
    // place.
    EXPECT_EQ(y.byte1 + y.byte2 * 10 + y.byte3 * 100, 921);
    EXPECT_EQ(y.expression, "F1*2");
    EXPECT_EQ(y.referenceName, "LIB.G.R");
    EXPECT_EQ(y.decimals, 2);
    // Offsets are computed on load: F1, text of size 3, takes 4 bytes, so X starts at 4.
    EXPECT_EQ(y.rowOffset, 4);
    EXPECT_EQ(y.group, nullptr);
    EXPECT_EQ(back.IndexOf("x"), 1);
    // Saving what was loaded gives back the same bytes, so the load lost nothing the full form
    // holds.
    EXPECT_EQ(Saved(back, false), s.Bytes());

    // A stream's names are completed with its library.
    TORVSymbolDefs partial;
    partial.libraryName = "RALVENTO";
    partial.fullName = ".TXT_BANCO.TXT_BANCO";
    MemoryStream p;
    partial.SaveToStream(p, true);
    p.SetPosition(0);
    // Loading into a used set replaces its contents, two fields down to none, and the full name
    // starting with a point is completed with the stream's library.
    back.LoadFromStream(p);
    EXPECT_EQ(back.fullName, "RALVENTO.TXT_BANCO.TXT_BANCO");
    EXPECT_EQ(back.Count(), 0);
}

TEST(SymbolDefs, ForgedStreamsFailCleanly)
{
    TORVSymbolDefs defs;
    TwoFields(defs);
    const std::string good = Saved(defs, true);
    // A short-form header up to the field count, which withCount appends in host byte order before
    // its records.
    const std::string head = Hex("01 03000000 4C4942 00000000 00000000 01");
    // Record names cycle through n0 to n9, so 120 records repeat names; duplicates load, which is
    // why withCount(120, 120) still succeeds.
    auto withCount = [&](int32_t count, int records) {
        std::string bytes = head + std::string(reinterpret_cast<const char*>(&count), 4);
        for (int i = 0; i < records; ++i) // distinct short records: name "n" + i
            bytes += Hex("02 6E") + static_cast<char>('0' + i % 10) + Hex("41 0100 00 00 0000 00");
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"name length 70,000 with fewer bytes", Hex("01 70110100") + "LIB"},
        {"name length 60,000 with fewer bytes", Hex("01 60EA0000") + "LIB"},
        {"negative name length", Hex("01 FFFFFFFF")},
        {"count 120 with 50 records", withCount(120, 50)},
        {"count 3 with 2 records", withCount(3, 2)},
        {"negative count", withCount(-1, 0)},
        {"record cut in its expression", good.substr(0, good.size() - 3)},
        {"empty", ""},
    };
    // A length past the end, a negative length or count, a count promising more records than
    // follow, a cut record and empty input all raise this one message.
    for (const auto& c : cases)
        EXPECT_EQ(ExpectStreamError(c.bytes), "Invalid symboldef stream") << c.what;
    // With as many records as the count promises, the same builder loads, so the failing count
    // cases fail only on the missing records.
    EXPECT_EQ(ExpectStreamError(withCount(120, 120)), "no error");
}

namespace {

// Adds each name in turn, every one an "N" field; the messages of the additions that raised.
std::vector<std::string> AddNames(TORVSymbolDefs& defs, const std::vector<std::string>& names)
{
    std::vector<std::string> raised;
    for (const std::string& name : names) {
        try {
            // A repeated name raises here but the field is appended anyway, so the next line
            // always finds the new field at the end.
            defs.AddField(name);
        } catch (const Exception& e) {
            raised.push_back(e.Message());
        }
        defs.Field(defs.Count() - 1).type = 'N';
    }
    // Offsets are computed once, after every addition.
    defs.UpdateRowOffsets();
    return raised;
}

} // namespace

TEST(SymbolDefs, AddFieldKeepsARepeatedNameAppended)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> raised;
        std::vector<std::pair<std::string, int32_t>> found; // IndexOf
    };
    const Case cases[] = {
        {{"A", "a"}, {"Duplicated item: a"}, {{"A", 0}, {"a", 0}}},
        {{"COD", "NOME", "Cod", "NOME", "VALOR"},
         {"Duplicated item: Cod", "Duplicated item: NOME"},
         {{"cod", 0}, {"nome", 1}, {"VALOR", 4}}}, // a name after repeats is indexed at its place
        {{"X", "X", "X"}, {"Duplicated item: X", "Duplicated item: X"}, {{"x", 0}}},
        {{"A", "B"}, {}, {{"B", 1}, {"C", -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front() + " ... " + c.names.back());
        TORVSymbolDefs defs;
        // Cleared first so the final check shows that adding fields sets the flag.
        defs.modified = false;
        EXPECT_EQ(AddNames(defs, c.names), c.raised);
        ASSERT_EQ(defs.Count(), static_cast<int32_t>(c.names.size()));
        for (int32_t i = 0; i < defs.Count(); ++i) {
            EXPECT_EQ(defs.Field(i).name, c.names[static_cast<size_t>(i)]);
            EXPECT_EQ(defs.Field(i).owner, &defs);
            // Each numeric field without size takes 4 bytes, repeats included, so field i starts
            // at 4 * i.
            EXPECT_EQ(defs.Field(i).rowOffset, 4 * i);
        }
        // IndexOf answers the first field of a name in any case; repeats do not shift later names,
        // so VALOR is found at its place, 4.
        for (const auto& [name, index] : c.found)
            EXPECT_EQ(defs.IndexOf(name), index) << name;
        EXPECT_TRUE(defs.modified);
    }
}

TEST(SymbolDefs, DuplicateNamesLoadAndIndexTheFirst)
{
    std::vector<std::string> messages;
    // The previous sink comes back right after the load, so later tests no longer write into this
    // test's vector.
    IntfMessageSink previous = SetIntfDebugSink([&](const std::string& m) { messages.push_back(m); });
    TORVSymbolDefs defs;
    defs.libraryName = "L";
    defs.fullName = "L.G.I";
    AddNames(defs, {"A", "a"});
    const std::string bytes = Saved(defs, true);
    MemoryStream s(bytes);
    TORVSymbolDefs back;
    // The repeated name does not raise on load; it reaches the sink as one debug message naming
    // the later spelling and the full name.
    back.LoadFromStream(s);
    SetIntfDebugSink(previous);
    EXPECT_EQ(back.Count(), 2);
    EXPECT_EQ(back.IndexOf("A"), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"Detected duplicated item a in L.G.I"});
}

// Names of 256 characters and expressions of 65536 do not fit the stream's length prefixes, so
// saving raises EWriteError instead of cutting them.
TEST(SymbolDefs, OverlongTextsAreRefusedOnSave)
{
    TORVSymbolDefs defs;
    defs.AddField(std::string(256, 'n'));
    MemoryStream s;
    EXPECT_THROW(defs.SaveToStream(s, true), EWriteError);
    // Cleared so the second save fails on the expression alone.
    defs.Clear();
    defs.AddField("E").expression = std::string(65536, 'e');
    EXPECT_THROW(defs.SaveToStream(s, true), EWriteError);
}
