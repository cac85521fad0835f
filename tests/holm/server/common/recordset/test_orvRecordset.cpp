// TorvRecordset: fields, row states, posting and rewriting rows, names, messages, sorting.
#include "tests/holm/server/common/recordset/RecordsetTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace orv;
using namespace orvtest;

namespace {

const std::vector<FieldSpec> kBankFields = {{"COD_BANCO", 'A', 3}, {"CEP_INI", 'A', 8}, {"CEP_FIM", 'A', 8}};

std::string NotAFieldMessage(const char* name, const char* interfaceName)
{
    // "Não existe ..." in the system's Windows-1252 bytes.
    return std::string("N\xE3") + "o existe um campo chamado \"" + name + "\" em " + interfaceName;
}

TEST(Recordset, ImportFillsAndWalksRowsByName)
{
    auto set = MakeSet(kBankFields);
    for (int i = 0; i < 3; ++i) {
        set->Append();
        set->SetFieldByName("cod_banco", "237");
        set->SetFieldByName("CEP_INI", std::to_string(10000000 + i));
        set->SetFieldByName("CEP_FIM", std::to_string(19999999 - i));
        set->Post();
    }
    ASSERT_EQ(set->RecordCount(), 3);
    std::vector<std::string> seen;
    for (set->First(); !set->Eof(); set->Next())
        seen.push_back(VarToStr(set->GetFieldByName("COD_BANCO")) + " " + VarToStr(set->GetFieldByName("CEP_INI")) +
                       "-" + VarToStr(set->GetFieldByName("CEP_FIM")));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"237 10000000-19999999", "237 10000001-19999998", "237 10000002-19999997"}));
}

// One field of each letter: the value stored, the exact row bytes, and the value read back.
struct TypeCase {
    FieldSpec field;
    Variant value;
    const char* image; // the field's image after the 5-byte null map
    Variant expected;
};

TEST(Recordset, RowImagePerTypeLetter)
{
    FormatSettingsScope decimalComma(',', '.');
    const TypeCase cases[] = {
        {{"F", '+'}, Variant(7), "07000000", Variant(7)},
        {{"F", 'N'}, Variant("-2"), "feffffff", Variant(-2)},
        {{"F", 'N', 0, -1}, Variant(2.5), "02000000", Variant(2)}, // negative decimals: integer, halves to even
        {{"F", 'N', 0, 2}, Variant("12,5"), "0000000000002940", Variant(12.5)},
        {{"F", 'A', 10}, Variant("abc"), "03000000616263", Variant("abc")},
        {{"F", 'A', 2}, Variant("abcdef"), "06000000616263646566", Variant("abcdef")}, // size not enforced
        {{"F", 'A', 10}, Variant(5), "0100000035", Variant("5")},
        {{"F", 'A'}, Variant("hello"), "0500000068656c6c6f", Variant("hello")},
        {{"F", 'I'}, Variant(std::string("x\0y", 3)), "03000000780079", Variant(std::string("x\0y", 3))},
        {{"F", 'R', 8}, Variant(std::string("\0\1", 2)), "020000000001", Variant(std::string("\0\1", 2))},
        {{"F", 'B'}, Variant(true), "0100", Variant(true)},
        {{"F", 'B'}, Variant("T"), "ffff", Variant(true)},
        {{"F", 'B'}, Variant("True"), "0000", Variant(false)}, // only "T" is a true text
        {{"F", 'B'}, Variant(256), "0000", Variant(false)},    // an integer's low byte decides
        {{"F", 'B'}, Variant(257), "ffff", Variant(true)},
        {{"F", 'D'}, Variant::FromDate(-693595), "ffffffff00000000", Variant::FromDate(-693595)}, // before year 1
        {{"F", 'D'}, Variant::FromDate(EncodeDate(2024, 2, 29)), "81460b0000000000", Variant::FromDate(45351)},
        {{"F", 'T'},
         Variant::FromDate(EncodeTime(23, 59, 59, 999)),
         "00000000ff5b2605",
         Variant::FromDate(86399999.0 / MSecsPerDay)},
        {{"F", 'H'}, Variant::FromDate(45351.5), "0000c5078608cd42", Variant::FromDate(45351.5)},
        {{"F", 'M'}, Variant(12.3456), "c5feb27bf2b02840", Variant(Currency{123456})},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(std::string(1, c.field.type) + " " + std::to_string(c.field.size) + " " + VarDebugText(c.value));
        auto set = MakeSet({c.field});
        set->Append();
        set->SetFieldByIndex(0, c.value);
        set->Post();
        // Null map: 4 bytes, bit 0 clear (field 0 present); unused bits stay set.
        EXPECT_EQ(Hex(DataBytes(*set)), std::string("04feffffff") + c.image);
        EXPECT_EQ(Hex(IndexBytes(*set)),
                  Hex(Unhex("00000000") + std::string(1, char(5 + strlen(c.image) / 2)) + Unhex("000000")));
        set->First();
        EXPECT_EQ(set->GetFieldByIndex(0), c.expected);
    }
}

TEST(Recordset, EmptyAndNullValuesStoreNullAndReadEmpty)
{
    auto set = MakeSet({{"A", 'A', 5}, {"N", '+'}, {"M", 'A'}});
    set->Append();
    set->SetFieldByIndex(0, "");
    set->SetFieldByIndex(1, Variant::Null());
    set->SetFieldByIndex(2, std::u16string());
    set->Post();
    EXPECT_EQ(Hex(DataBytes(*set)), "04ffffffff"); // every bit set, no images
    set->First();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(set->GetFieldIsNull(i));
        EXPECT_TRUE(set->GetFieldByIndex(i).IsEmpty());
    }
}

TEST(Recordset, UnknownLetterGivenAValueRaises)
{
    auto set = MakeSet({{"X", 'Q', 3}});
    set->Append();
    EXPECT_THROW(set->SetFieldByIndex(0, "abc"), EorvRecordsetError);
    set->SetFieldImage(0, "xyz");
    set->Post();
    EXPECT_EQ(Hex(DataBytes(*set)), "04feffffff" + Hex("xyz"));
    set->First();
    EXPECT_EQ(set->GetFieldImage(0), "xyz");
}

// Images of every length up to past the short-text paths, with a zero byte nowhere, first, in the
// middle or last, one row after another so that each field takes a longer or shorter text than
// the row before (or none): a text row holds up to its first zero, a fixed image its width padded
// with zeros, and a field left unset in a row is null whatever the row before held.
TEST(Recordset, ImagesOfEveryLengthPostAsTheRowHoldsThem)
{
    constexpr size_t kWidth = 20;
    auto set = MakeSet({{"TEXT", 'A', 40}, {"RAW", 'Q', kWidth}, {"SOMETIMES", 'A', 40}});
    struct Expected {
        std::string text, raw, sometimes;
        bool textNull, sometimesNull;
    };
    std::vector<Expected> rows;
    for (size_t length = 0; length <= 40; ++length) {
        std::vector<size_t> zeros = {length}; // at the length: none
        if (length > 0)
            zeros.insert(zeros.end(), {0, length / 2, length - 1});
        for (size_t zeroAt : zeros) {
            std::string bytes;
            for (size_t i = 0; i < length; ++i)
                bytes += static_cast<char>('a' + (i + rows.size()) % 26);
            if (zeroAt < length)
                bytes[zeroAt] = '\0';
            const bool setSometimes = rows.size() % 3 != 1;
            set->Append();
            set->SetFieldImage(0, bytes);
            set->SetFieldImage(1, bytes);
            if (setSometimes)
                set->SetFieldImage(2, bytes.substr(0, rows.size() % 40));
            set->Post();
            std::string raw = bytes.substr(0, kWidth);
            raw.resize(bytes.empty() ? 0 : kWidth, '\0');
            const std::string sometimes = setSometimes ? bytes.substr(0, rows.size() % 40) : "";
            rows.push_back({bytes.substr(0, zeroAt), raw, sometimes.substr(0, sometimes.find('\0')), bytes.empty(),
                            sometimes.empty()});
        }
    }
    ASSERT_EQ(set->RecordCount(), static_cast<int32_t>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        set->SetRecNo(static_cast<int32_t>(r));
        EXPECT_EQ(set->GetFieldIsNull(0), rows[r].textNull);
        EXPECT_EQ(Hex(set->GetFieldImage(0)), Hex(rows[r].text));
        EXPECT_EQ(Hex(set->GetFieldImage(1)), Hex(rows[r].raw));
        EXPECT_EQ(set->GetFieldIsNull(2), rows[r].sometimesNull);
        EXPECT_EQ(Hex(set->GetFieldImage(2)), Hex(rows[r].sometimes));
    }
}

// Rows posted one after another, each from the edit buffers the row before left, with the
// buffers changed between posts by every kind of writer: the same or another length, the same
// value again, an embedded zero, null and back, a value through its variant, a row read back
// and an append. Each posted row holds exactly the bytes a fresh set posting that row alone
// writes, and reads back as posted.
TEST(Recordset, RowsPostedFromTheBuffersOfTheRowBeforeHoldTheirOwnValues)
{
    const std::vector<FieldSpec> fields = {{"A", 'A', 10}, {"B", 'A', 10}, {"C", 'A', 20}};
    auto set = MakeSet(fields);
    struct Step {
        std::function<void(TorvRecordset&)> change;
        std::vector<const char*> row; // A, B, C as posted; nullptr: null
    };
    const auto image = [](int32_t field, std::string bytes) {
        return [=](TorvRecordset& s) { s.SetFieldImage(field, bytes); };
    };
    const Step steps[] = {
        {[](TorvRecordset& s) {
             s.Append();
             s.SetFieldImage(0, "aaaa");
             s.SetFieldImage(1, "bb");
             s.SetFieldImage(2, "c");
         },
         {"aaaa", "bb", "c"}},
        {image(0, "abcd"), {"abcd", "bb", "c"}},                  // same length
        {image(0, "abcd"), {"abcd", "bb", "c"}},                  // the same value again
        {image(1, "xy"), {"abcd", "xy", "c"}},                    // same length, another field
        {image(2, "longer text"), {"abcd", "xy", "longer text"}}, // another length
        {image(1, ""), {"abcd", nullptr, "longer text"}},         // null
        {image(1, "zz"), {"abcd", "zz", "longer text"}},          // and back
        {[](TorvRecordset& s) { s.SetFieldByName("A", Variant("wxyz")); }, {"wxyz", "zz", "longer text"}},
        {[](TorvRecordset& s) { s.SetFieldByName("C", Variant()); }, {"wxyz", "zz", nullptr}},
        {[](TorvRecordset& s) { s.SetFieldByName("C", Variant("longer text")); }, {"wxyz", "zz", "longer text"}},
        {[](TorvRecordset& s) {
             s.SetRecNo(0);
             s.SetFieldImage(1, "qq");
         },
         {"aaaa", "qq", "c"}},                        // the first row read back into the buffers
        {[](TorvRecordset&) {}, {"aaaa", "qq", "c"}}, // posted again unchanged
        {[](TorvRecordset& s) {
             s.Append();
             s.SetFieldImage(0, "mmmm");
         },
         {"mmmm", nullptr, nullptr}},
        {image(0, std::string("nn\0n", 4)), {"nn", nullptr, nullptr}}, // a text ends at its first zero
        {image(0, "pppp"), {"pppp", nullptr, nullptr}},
        {image(0, "pp"), {"pp", nullptr, nullptr}},
    };
    std::string expectedBytes;
    for (const Step& step : steps) {
        step.change(*set);
        set->Post();
        auto alone = MakeSet(fields);
        alone->Append();
        for (int32_t f = 0; f < 3; ++f)
            if (step.row[static_cast<size_t>(f)])
                alone->SetFieldImage(f, step.row[static_cast<size_t>(f)]);
        alone->Post();
        expectedBytes += DataBytes(*alone);
    }
    EXPECT_EQ(Hex(DataBytes(*set)), Hex(expectedBytes));
    ASSERT_EQ(set->RecordCount(), static_cast<int32_t>(std::size(steps)));
    for (size_t r = 0; r < std::size(steps); ++r) {
        SCOPED_TRACE(r);
        set->SetRecNo(static_cast<int32_t>(r));
        for (int32_t f = 0; f < 3; ++f) {
            const char* value = steps[r].row[static_cast<size_t>(f)];
            EXPECT_EQ(set->GetFieldIsNull(f), value == nullptr);
            EXPECT_EQ(set->GetFieldImage(f), value ? value : "");
        }
    }
}

// Sequences: A append, S set (next number), P post, F first, N next, R prior, L last.
struct StateCase {
    const char* ops;
    int32_t count;
    bool eof;
    int32_t recNo;
    const char* value; // field read after the sequence ("" null)
};

TEST(Recordset, RowStates)
{
    const StateCase cases[] = {
        {"", 0, true, -1, ""},
        {"F", 0, true, 0, ""},          // First on an empty set keeps Eof
        {"SPP", 2, false, 1, "1"},      // each Post appends the buffers again
        {"ASPAN", 1, true, 1, ""},      // an unmodified append is dropped by a move
        {"ASF", 1, false, 0, "1"},      // a modified append is posted by a move
        {"ASPASF", 2, false, 0, "1"},   // ... even when the move names the current row
        {"ASPASPFNN", 2, true, 2, ""},  // Next from the last row
        {"ASPASPFR", 2, false, -1, ""}, // Prior from row 0: before the first row, all null
        {"ASPASPASPFL", 3, false, 2, "3"},
        {"ASPASPFNR", 2, false, 0, "1"},
        {"ASPSP", 2, false, 1, "2"}, // setting a browsed row and posting appends a copy
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.ops);
        auto set = MakeSet({{"V", '+'}});
        int next = 0;
        for (const char* op = c.ops; *op; ++op) {
            switch (*op) {
            case 'A': set->Append(); break;
            case 'S': set->SetFieldByIndex(0, ++next); break;
            case 'P': set->Post(); break;
            case 'F': set->First(); break;
            case 'N': set->Next(); break;
            case 'R': set->Prior(); break;
            case 'L': set->Last(); break;
            }
        }
        EXPECT_EQ(set->RecordCount(), c.count);
        EXPECT_EQ(set->Eof(), c.eof);
        EXPECT_EQ(set->RecNo(), c.recNo);
        EXPECT_EQ(VarToStr(set->GetFieldByIndex(0)), c.value);
    }
}

class UpdateRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set = MakeSet({{"ID", '+'}, {"NOTE", 'A'}, {"NAME", 'A', 20}});
        for (int i = 0; i < 5; ++i) {
            set->Append();
            set->SetFieldByName("ID", i);
            set->SetFieldByName("NOTE", "note " + std::to_string(i));
            set->SetFieldByName("NAME", "name " + std::to_string(i));
            set->Post();
        }
        before = Dump(*set);
    }

    std::vector<int32_t> Offsets()
    {
        std::string index = IndexBytes(*set);
        std::vector<int32_t> offsets;
        for (size_t i = 0; i < index.size(); i += 8)
            offsets.push_back(LoadInt32(index.data() + i));
        return offsets;
    }

    std::string Expect(int row, const std::string& note)
    {
        std::string dump = before;
        std::string old = "String('note " + std::to_string(row) + "')";
        return dump.replace(dump.find(old), old.size(), "String('" + note + "')");
    }

    std::unique_ptr<TorvRecordset> set;
    std::string before;
};

TEST_F(UpdateRowTest, MiddleRowGrowsAndShrinksWithOtherRowsIntact)
{
    ASSERT_FALSE(set->EagerBlobs());
    const std::vector<int32_t> offsets = Offsets();
    size_t previous = 6; // "note 2"
    for (const std::string& note : {std::string("a much longer note for row two"), std::string("n")}) {
        SCOPED_TRACE(note);
        const int64_t sizeBefore = set->DataStream().Size();
        set->SetRecNo(2);
        set->SetFieldByName("NOTE", note);
        set->UpdateRow();
        const int32_t delta = static_cast<int32_t>(note.size()) - 6;
        EXPECT_EQ(set->DataStream().Size(), sizeBefore + int64_t(note.size()) - int64_t(previous));
        previous = note.size();
        EXPECT_EQ(set->RecordCount(), 5);
        std::vector<int32_t> moved = Offsets();
        EXPECT_EQ(moved[0], offsets[0]);
        EXPECT_EQ(moved[2], offsets[2]);
        EXPECT_EQ(moved[3], offsets[3] + delta);
        EXPECT_EQ(moved[4], offsets[4] + delta);
        EXPECT_EQ(VarToStr(set->GetFieldByName("NOTE")), note);
        EXPECT_EQ(Dump(*set), Expect(2, note));
    }
    // A following Post lands after the last byte.
    const int64_t end = set->DataStream().Size();
    set->Append();
    set->SetFieldByName("ID", 9);
    set->Post();
    EXPECT_EQ(Offsets()[5], end);
    EXPECT_EQ(Dump(*set), Expect(2, "n") + "|Integer(9),Empty,Empty");
}

TEST_F(UpdateRowTest, RowNotYetReadKeepsItsOwnValues)
{
    set->SetRecNo(1);
    (void)set->GetFieldByName("NOTE");
    set->SetRecNo(3); // no field access before the rewrite
    set->UpdateRow();
    EXPECT_EQ(Dump(*set), before);
}

TEST_F(UpdateRowTest, OutsideTheRowsRaisesAndWritesNothing)
{
    const std::string data = DataBytes(*set);
    for (int32_t row : {-1, 5}) {
        set->SetRecNo(row);
        EXPECT_THROW(set->UpdateRow(), EorvRecordsetError) << row;
    }
    EXPECT_EQ(DataBytes(*set), data);
}

TEST_F(UpdateRowTest, WhileAppendingPostsANewRow)
{
    set->SetRecNo(1);
    set->Append();
    set->SetFieldByName("ID", 7);
    set->UpdateRow();
    EXPECT_EQ(set->RecordCount(), 6);
    EXPECT_EQ(Dump(*set), before + "|Integer(7),Empty,Empty");
}

TEST_F(UpdateRowTest, LazyMemosSurviveAPostOfABrowsedRow)
{
    set->SetRecNo(4);
    set->Post(); // a copy of row 4, whose memo was never read
    set->SetRecNo(5);
    EXPECT_EQ(VarToStr(set->GetFieldByName("NOTE")), "note 4");
}

TEST_F(UpdateRowTest, BlobStreamsReadStoredAndBufferedValues)
{
    set->SetRecNo(3);
    auto read = set->CreateBlobStream("NOTE", TorvBlobStream::ReadMode);
    ASSERT_TRUE(read);
    std::string bytes(static_cast<size_t>(read->Size()), '\0');
    read->ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(bytes, "note 3");
    {
        auto write = set->CreateBlobStream("NOTE", TorvBlobStream::WriteMode);
        write->WriteBuffer("new", 3);
    }
    EXPECT_EQ(VarToStr(set->GetFieldByName("NOTE")), "new");
    set->SetFieldByName("NOTE", Variant::Null()); // dropping to null forgets the stored bytes
    EXPECT_EQ(set->CreateBlobStream("NOTE", TorvBlobStream::ReadMode), nullptr);
}

TEST(Recordset, InterfaceNameRulesAndFieldMessages)
{
    NamedRecordset set({{"LIB.GRP.INTF", {{"A", 'A', 5}}}, {"LIB.GRP.OTHER", {{"B", '+'}}}});
    int changes = 0;
    set.OnChange = [&](TorvRecordset&) { ++changes; };
    set.SetInterfaceName("SRV:LIB.GRP.INTF");
    EXPECT_EQ(set.InterfaceName(), "LIB.GRP.INTF");
    set.Append();
    set.SetFieldByName("a", "x");
    set.Post();
    set.SetInterfaceName("lib.grp.intf"); // the same interface: rows stay
    EXPECT_EQ(set.RecordCount(), 1);
    EXPECT_EQ(set.lookups, 1);
    EXPECT_EQ(changes, 1);
    try {
        set.GetFieldByName("X");
        FAIL();
    } catch (const EorvRecordsetError& e) {
        EXPECT_EQ(e.Message(), NotAFieldMessage("X", "LIB.GRP.INTF"));
    }
    try {
        set.SetFieldByName("Y", 1);
        FAIL();
    } catch (const EorvRecordsetError& e) {
        EXPECT_EQ(e.Message(), NotAFieldMessage("Y", "LIB.GRP.INTF"));
    }
    set.SetInterfaceName("LIB.GRP.OTHER");
    EXPECT_EQ(set.RecordCount(), 0);
    EXPECT_EQ(set.FieldCount(), 1);
    EXPECT_EQ(set.FieldIndex("B"), 0);
    // A failed lookup leaves no name behind, so asking again tries again.
    EXPECT_THROW(set.SetInterfaceName("LIB.GRP.MISSING"), Exception);
    EXPECT_EQ(set.InterfaceName(), "");
    EXPECT_EQ(set.FieldCount(), 0);
    EXPECT_THROW(set.SetInterfaceName("LIB.GRP.MISSING"), Exception);
}

TEST(Recordset, AttachedSetRefusesEveryWriteAndLeavesTheSourceAlone)
{
    auto filled = MakeSet({{"A", 'A', 5}, {"M", 'A'}});
    filled->Append();
    filled->SetFieldByName("A", "abc");
    filled->SetFieldByName("M", "memo");
    filled->Post();
    MemoryStream source(SaveBytes(*filled, kRecordsetDefinitions));
    const std::string original = source.Bytes();

    TorvRecordset attached(source);
    EXPECT_TRUE(attached.ReadOnly());
    EXPECT_EQ(Dump(attached), "String('abc'),String('memo')");
    const std::function<void()> writes[] = {
        [&] { attached.Post(); },
        [&] { attached.UpdateRow(); },
        [&] { attached.ClearRows(); },
        [&] {
            attached.AppendRowFromArray({Variant("x"), Variant("y")});
        },
        [&] { attached.LoadFromString(filled->SaveToString()); },
        [&] { attached.SetInterfaceName("LIB.GRP.OTHER"); },
    };
    for (const auto& write : writes) {
        try {
            attached.First();
            attached.SetFieldByName("A", "zzzzz");
            write();
            ADD_FAILURE() << "no exception";
        } catch (const EorvRecordsetError& e) {
            EXPECT_EQ(e.Message(), "Can not write to a ReadOnly recordset");
        }
    }
    EXPECT_EQ(source.Bytes(), original);
    EXPECT_EQ(attached.RecordCount(), 1);
}

TEST(Recordset, CompareRowsNullsFirstInBothDirections)
{
    // Key buffer: null byte, then an int32 image.
    auto key = [](bool null, int32_t v) {
        std::string b(1, null ? 1 : 0);
        AppendInt32(b, v);
        return b;
    };
    auto byValue = [](const uint8_t* a, const uint8_t* b) {
        int32_t x = LoadInt32(a), y = LoadInt32(b);
        return x < y ? -1 : x > y ? 1 : 0;
    };
    struct Case {
        bool nullA, nullB;
        int8_t direction;
        int32_t a, b;
        int expected;
    };
    const Case cases[] = {
        {false, false, 1, 1, 2, -1}, {false, false, -1, 1, 2, 1}, {false, false, 1, 5, 5, 0},
        {true, false, 1, 0, 2, -1},  {true, false, -1, 0, 2, -1}, {false, true, 1, 2, 0, 1},
        {false, true, -1, 2, 0, 1},  {true, true, 1, 0, 0, 0},    {true, true, -1, 0, 0, 0},
    };
    TorvRecordset set;
    RecordsetSortKeys().clear();
    EXPECT_EQ(set.CompareRows(nullptr, nullptr), 0);
    for (const Case& c : cases) {
        RecordsetSortKeys() = {TorvSortKey{byValue, c.direction, 0}};
        std::string a = key(c.nullA, c.a), b = key(c.nullB, c.b);
        EXPECT_EQ(
            set.CompareRows(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data())),
            c.expected)
            << c.nullA << c.nullB << int(c.direction) << " " << c.a << " " << c.b;
    }
    // A second key decides when the first is equal.
    RecordsetSortKeys() = {TorvSortKey{byValue, 1, 0}, TorvSortKey{byValue, -1, 5}};
    std::string a = key(false, 1) + key(false, 1), b = key(false, 1) + key(false, 2);
    EXPECT_EQ(set.CompareRows(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data())),
              1);
    RecordsetSortKeys().clear();
}

TEST(Recordset, TakeOverLeavesTheSourceEmptyAndUsable)
{
    auto source = MakeSet(kBankFields);
    source->Append();
    source->SetFieldByName("COD_BANCO", "001");
    source->Post();
    source->Tags().Add("K", "V");
    TorvRecordset target;
    target.TakeOver(*source);
    EXPECT_EQ(target.InterfaceName(), "LIB.GRP.INTF");
    EXPECT_EQ(target.Tags().Value("K"), "V");
    EXPECT_EQ(Dump(target), "String('001'),Empty,Empty");
    EXPECT_EQ(source->RecordCount(), 0);
    EXPECT_EQ(source->FieldCount(), 0);
    EXPECT_EQ(source->Tags().Count(), 0);
    EXPECT_EQ(source->SaveToString(), Unhex("0100 04000000 00000000 00000000 00000000"));
    source->UseDefinitions(MakeDefs("LIB.GRP.X", {{"V", '+'}}));
    source->Append();
    source->SetFieldByIndex(0, 1);
    source->Post();
    EXPECT_EQ(source->RecordCount(), 1);
}

// The copy's change handler fires once, when the copy is complete: it reads the new fields and
// rows, whatever fields the copy had before.
TEST(Recordset, CopyFromCopiesOrSharesReadOnly)
{
    auto source = MakeSet({{"V", '+'}, {"M", 'A'}, {"D", 'D'}});
    for (int i = 0; i < 3; ++i)
        source->AppendRowFromArray({Variant(i), Variant("m" + std::to_string(i)), Variant::FromDate(i)});
    const std::string expected = "3:" + Dump(*source);
    const std::vector<std::vector<FieldSpec>> before = {
        {},
        {{"S", 'A', 2}},
        {{"B", 'B'}, {"R", 'R'}, {"N", 'N', 9, 2}, {"A", 'A', 40}, {"H", 'H'}},
    };
    for (const std::vector<FieldSpec>& fields : before) {
        for (bool share : {false, true}) {
            SCOPED_TRACE(std::to_string(fields.size()) + " fields before" + (share ? ", shared" : ""));
            TorvRecordset copy;
            if (!fields.empty()) {
                copy.UseDefinitions(MakeDefs("LIB.GRP.OLD", fields));
                copy.AppendRowFromArray(std::vector<Variant>(fields.size(), Variant("1")));
            }
            std::vector<std::string> seen;
            copy.OnChange = [&](TorvRecordset& set) {
                seen.push_back(std::to_string(set.FieldCount()) + ":" + Dump(set));
            };
            copy.CopyFrom(*source, share);
            EXPECT_EQ(seen, std::vector<std::string>{expected});
            EXPECT_EQ("3:" + Dump(copy), expected);
            EXPECT_EQ(copy.ReadOnly(), share);
            if (share) {
                EXPECT_THROW(copy.Post(), EorvRecordsetError);
            }
        }
    }
}

TEST(Recordset, ErrorStateAndExecute)
{
    auto set = MakeSet({{"V", '+'}});
    set->SetErrorState(2, "falhou");
    EXPECT_EQ(set->ErrorCode(), 2);
    EXPECT_EQ(set->ErrorText(), "falhou");
    set->Execute();
    EXPECT_EQ(set->ErrorCode(), 0);
    EXPECT_EQ(set->ErrorText(), "");
}

TEST(Recordset, PlainQueriesGiveZeroAndTrue)
{
    TorvRecordset set;
    EXPECT_EQ(set.IntegerQuery(), 0);
    EXPECT_TRUE(set.BooleanQuery());
}

// A record set shared across threads: its hooks enter the critical section.
class SharedRecordset : public TorvRecordset {
public:
    int locks = 0;
    int depth = 0;
    std::recursive_mutex& Section() { return CriticalSection(); }

protected:
    void Lock() override
    {
        CriticalSection().lock();
        ++locks;
        ++depth;
    }
    void Unlock() override
    {
        --depth;
        CriticalSection().unlock();
    }
};

TEST(Recordset, IndexAccessIsBracketedByTheLockHooks)
{
    SharedRecordset set;
    set.UseDefinitions(MakeDefs("LIB.GRP.INTF", {{"V", '+'}, {"M", 'A'}}));
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"append",
         [&] {
             set.AppendRowFromArray({Variant(1), Variant("a")});
             set.AppendRowFromArray({Variant(2), Variant("b")});
         }},
        {"read a row",
         [&] {
             set.First();
             EXPECT_EQ(set.GetFieldByName("V"), Variant(1));
         }},
        {"grow a row",
         [&] {
             set.SetFieldByName("M", "longer");
             set.UpdateRow();
         }},
        {"load", [&] { set.LoadFromString(SaveBytes(set, 0)); }},
        {"failed load", [&] { EXPECT_THROW(set.LoadFromString("\x01"), Exception); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = set.locks;
        step.run();
        EXPECT_GT(set.locks, before);
        EXPECT_EQ(set.depth, 0);
    }
    // Another thread's load waits while this one holds the section.
    set.Section().lock();
    std::atomic<bool> loaded{false};
    std::thread other([&] {
        set.LoadFromString("");
        loaded = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(loaded);
    set.Section().unlock();
    other.join();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(set.RecordCount(), 0);
}

// Expressions for the tests: "double:<field>", "self" (reads itself), "fail", "stored".
class TestExpression : public TorvFieldExpression {
public:
    TestExpression(std::string text, std::string self) : text_(std::move(text)), self_(std::move(self)) {}
    bool Stored() const override { return text_ == "stored"; }
    Variant Evaluate(TorvRecordset& set) override
    {
        ++evaluations;
        if (text_ == "self")
            return set.GetFieldByName(self_);
        if (text_ == "fail")
            throw Exception("division by zero");
        return Variant(VarToInt(set.GetFieldByName(text_.substr(7))) * 2);
    }
    static inline int evaluations = 0;

private:
    std::string text_, self_;
};

std::unique_ptr<TorvFieldExpression> CompileTestExpression(TorvRecordset&, const TORVSymbolDef& field)
{
    return std::make_unique<TestExpression>(field.expression, field.name);
}

class ComputedFields : public ::testing::Test {
protected:
    void SetUp() override { previous = SetFieldExpressionCompiler(CompileTestExpression); }
    void TearDown() override { SetFieldExpressionCompiler(previous); }
    FieldExpressionCompiler previous = nullptr;
    const std::vector<FieldSpec> fields = {{"A", '+'},
                                           {"C", '+', 0, 0, "", "double:A"},
                                           {"S", '+', 0, 0, "", "self"},
                                           {"F", '+', 0, 0, "", "fail"},
                                           {"G", '+', 0, 0, "", "stored"}};
};

TEST_F(ComputedFields, FollowTheRowAndNeverMarkItModified)
{
    auto set = MakeSet(fields);
    set->Append();
    set->SetFieldByName("A", 1);
    EXPECT_EQ(set->GetFieldByName("C"), Variant(2));
    set->SetFieldByName("A", 5);
    EXPECT_EQ(set->GetFieldByName("C"), Variant(10));
    EXPECT_TRUE(set->GetFieldByName("S").IsEmpty()); // refers to itself: null, no recursion
    EXPECT_TRUE(set->GetFieldByName("F").IsEmpty()); // failing: null, no error
    set->SetFieldByName("G", 3);
    set->Post();
    // Only A and G have images.
    EXPECT_EQ(Hex(DataBytes(*set)).substr(10), "05000000"
                                               "03000000");

    set->Append();
    EXPECT_EQ(set->GetFieldByName("C"), Variant(0)); // A is null now, not the previous row's 5
    set->Next();                                     // only read, never set: dropped
    EXPECT_EQ(set->RecordCount(), 1);

    set->First();
    EXPECT_EQ(set->GetFieldByName("C"), Variant(10));
    EXPECT_EQ(set->GetFieldByName("G"), Variant(3));
    const int before = TestExpression::evaluations;
    set->GetFieldByName("C");
    EXPECT_EQ(TestExpression::evaluations, before); // evaluated once per row
}

TEST(Recordset, ExpressionFieldsWithoutAnEngineReadNull)
{
    const FieldExpressionCompiler engine = SetFieldExpressionCompiler(nullptr);
    auto set = MakeSet({{"A", '+'}, {"C", '+', 0, 0, "", "A*2"}});
    set->Append();
    set->SetFieldByName("A", 4);
    EXPECT_TRUE(set->GetFieldByName("C").IsEmpty());
    set->Post();
    EXPECT_EQ(Hex(DataBytes(*set)), "04feffffff04000000");
    SetFieldExpressionCompiler(engine);
}

TEST(Recordset, CreateOnFileKinds)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path();
    const std::string named = (folder / "orv_rs_named.dat").string();
    const std::string index = (folder / "orv_rs_named.fdx").string();
    {
        auto set = TorvRecordset::CreateOnFile(named, 0, 0);
        set->UseDefinitions(MakeDefs("LIB.GRP.INTF", {{"M", 'A'}}));
        for (int i = 0; i < 500; ++i)
            set->AppendRowFromArray({Variant(std::string(100, char('a' + i % 26)))});
        EXPECT_TRUE(fs::exists(named));
        EXPECT_TRUE(fs::exists(index));
        set->Last();
        EXPECT_EQ(VarToStr(set->GetFieldByIndex(0)), std::string(100, char('a' + 499 % 26)));
    }
    EXPECT_FALSE(fs::exists(named));
    EXPECT_FALSE(fs::exists(index));

    // Kind 1: attached, read-only, to a file that stays.
    const std::string saved = (folder / "orv_rs_saved.rst").string();
    auto source = MakeSet(kBankFields);
    source->AppendRowFromArray({Variant("033"), Variant("1"), Variant("2")});
    WriteFileBytes(saved, SaveBytes(*source, kRecordsetDefinitions));
    {
        auto attached = TorvRecordset::CreateOnFile(saved, 1, 0);
        EXPECT_TRUE(attached->ReadOnly());
        EXPECT_EQ(Dump(*attached), Dump(*source));
        EXPECT_THROW(attached->Post(), EorvRecordsetError);
    }
    EXPECT_TRUE(fs::exists(saved));
    fs::remove(saved);

    // No name: memory first, a generated temporary file once the rows outgrow it.
    auto spill = TorvRecordset::CreateOnFile("", 0, 0);
    spill->UseDefinitions(MakeDefs("LIB.GRP.INTF", {{"V", '+'}, {"M", 'A'}}));
    for (int i = 0; i < 2000; ++i)
        spill->AppendRowFromArray({Variant(i), Variant("memo " + std::to_string(i))});
    spill->SetRecNo(1234);
    EXPECT_EQ(VarToStr(spill->GetFieldByName("M")), "memo 1234");
    spill->SetFieldByName("M", "rewritten in place");
    spill->UpdateRow();
    spill->SetRecNo(1999);
    EXPECT_EQ(VarToStr(spill->GetFieldByName("M")), "memo 1999");
    spill->SetRecNo(1234);
    EXPECT_EQ(VarToStr(spill->GetFieldByName("M")), "rewritten in place");
}

TEST(Recordset, TooManyFieldsAreRefused)
{
    std::vector<FieldSpec> fields;
    std::vector<std::string> names;
    for (int i = 0; i < kMaxRecordsetFields + 1; ++i)
        names.push_back("F" + std::to_string(i));
    for (const std::string& n : names)
        fields.push_back({n.c_str(), 'B'});
    TorvRecordset set;
    EXPECT_THROW(set.UseDefinitions(MakeDefs("LIB.GRP.WIDE", fields)), EorvRecordsetError);
    fields.pop_back();
    set.UseDefinitions(MakeDefs("LIB.GRP.WIDE", fields));
    set.Append();
    set.SetFieldByIndex(kMaxRecordsetFields - 1, true);
    set.Post();
    set.First();
    EXPECT_EQ(set.GetFieldByIndex(kMaxRecordsetFields - 1), Variant(true));
    EXPECT_EQ(static_cast<uint8_t>(DataBytes(set)[0]), 252);
}

} // namespace

// Names are remembered between lookups; new definitions must never be read through old indexes.
TEST(Recordset, FieldNamesFollowNewDefinitions)
{
    auto set = MakeSet({{"A", 'A', 5}, {"B", 'A', 5}, {"C", 'A', 5}});
    for (const char* name : {"A", "B", "C", "B"})
        set->SetFieldByName(name, name);
    EXPECT_EQ(VarToStr(set->GetFieldByName("C")), "C");
    set->UseDefinitions(MakeDefs("LIB.GRP.OTHER", {{"C", 'A', 5}, {"B", 'A', 5}}));
    set->Append();
    set->SetFieldByName("C", "first");
    set->SetFieldByName("B", "second");
    set->Post();
    EXPECT_EQ(Dump(*set), "String('first'),String('second')");
    EXPECT_EQ(set->FieldIndex("C"), 0);
    EXPECT_THROW(set->GetFieldByName("A"), EorvRecordsetError);
    // A name in another case is still found (the lookup ignores case).
    set->First();
    EXPECT_EQ(VarToStr(set->GetFieldByName("b")), "second");
}

// Definitions built in memory may repeat a name: each field keeps its own place in the row and
// travels in the stream; by name the first one answers.
TEST(Recordset, RepeatedFieldNamesBuiltInMemory)
{
    auto set = MakeSet({{"A", 'A', 5}, {"B", '+'}, {"a", 'A', 5}});
    ASSERT_EQ(set->FieldCount(), 3);
    set->Append();
    set->SetFieldByIndex(0, "first");
    set->SetFieldByIndex(1, 7);
    set->SetFieldByIndex(2, "third");
    set->Post();
    TorvRecordset copy;
    copy.LoadFromString(SaveBytes(*set, kRecordsetDefinitions));
    for (TorvRecordset* s : {set.get(), &copy}) {
        EXPECT_EQ(Dump(*s), "String('first'),Integer(7),String('third')");
        EXPECT_EQ(s->FieldIndex("a"), 0);
        s->First();
        s->SetFieldByName("a", "renamed");
        s->UpdateRow();
        EXPECT_EQ(Dump(*s), "String('renamed'),Integer(7),String('third')");
    }
}

// A set whose construction fails frees what it had opened (the sanitizer build reports any leak):
// its temporary data file is gone and an attached file can be replaced at once.
TEST(Recordset, FailedConstructionLeavesNothingOpen)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "orv_rs_failed_construction";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string named = (folder / "rows.dat").string();
    fs::create_directories(folder / "rows.fdx"); // the index file cannot be created
    EXPECT_THROW(TorvRecordset::CreateOnFile(named, 0, 0), Exception);
    EXPECT_FALSE(fs::exists(named));

    auto source = MakeSet(kBankFields);
    source->AppendRowFromArray({Variant("033"), Variant("1"), Variant("2")});
    const std::string bytes = SaveBytes(*source, kRecordsetDefinitions);
    const std::string cut = (folder / "cut.rst").string();
    for (size_t keep : {size_t(1), size_t(9), bytes.size() - 3}) {
        WriteFileBytes(cut, bytes.substr(0, keep));
        EXPECT_THROW(TorvRecordset::CreateOnFile(cut, 1, 0), Exception) << keep;
        MemoryStream truncated(bytes.substr(0, keep));
        EXPECT_THROW(TorvRecordset attached(truncated), Exception) << keep;
        EXPECT_TRUE(fs::remove(cut)); // no handle left that keeps it
    }
    // A set handed its stream owns it from the start.
    TorvRecordset owning(std::make_unique<MemoryStream>());
    owning.UseDefinitions(MakeDefs("LIB.GRP.INTF", {{"A", 'A', 5}}));
    owning.AppendRowFromArray({Variant("abc")});
    EXPECT_EQ(Dump(owning), "String('abc')");
    fs::remove_all(folder);
}
