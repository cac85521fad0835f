// The generator's model and writers over small hand-made inputs, each carrier read back by the
// library's own reader: adjacent units, inlined header code inside a procedure, lines going back,
// rows sharing an address, and names in every form.
#include "crash_report/base/SEncrypt.h"
#include "crash_report/modules/TCompiledDebugData.h"
#include "crash_report/modules/debuginfo/TSLBinDebugScanner.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoJedy.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoMap.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoTD32.h"

#include "SlgenJdbgWriter.h"
#include "SlgenMapWriter.h"
#include "SlgenModel.h"
#include "SlgenTd32Writer.h"
#include "SlgenWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace scryer {
namespace {

// Code starts one page past the base. The file readers take absolute addresses, kCode + offset,
// while compiled.Locate takes offsets from kBase, 0x1000 + offset.
constexpr uint32_t kBase = 0x10000000, kCode = kBase + 0x1000;

// one.cpp holds A::f; two.cpp holds g, whose code has inlined header lines at its end, and h,
// which begins where the header code ends.
slgen::Model SmallModel()
{
    slgen::Model model;
    model.imageBase = kBase;
    model.imageEnd = kBase + 0x10000;
    model.procedures = {{kCode + 0x10, "A", "f"}, {kCode + 0x30, "", "g"}, {kCode + 0x40, "", "h"}};
    model.units = {
        {"one.cpp", {{kCode + 0x10, 5}, {kCode + 0x14, 7}, {kCode + 0x18, 6}, {kCode + 0x20, 9}}, kCode + 0x30},
        {"two.cpp", {{kCode + 0x30, 20}, {kCode + 0x34, 21}}, kCode + 0x3C},
        {"hdr.h", {{kCode + 0x3C, 500}}, kCode + 0x40},
        {"two.cpp", {{kCode + 0x40, 30}}, kCode + 0x50}};
    return model;
}

// Each entry is one address to look up and the answer every carrier must give there.
struct Expected {
    uint32_t offset; // from the code start
    const char* unit;
    const char* procedure; // as the readers give it: "Class.Procedure"
    int32_t line;
};

const Expected kExpected[] = {
    {0x10, "one.cpp", "A.f", 5}, {0x17, "one.cpp", "A.f", 7}, {0x18, "one.cpp", "A.f", 6}, {0x2F, "one.cpp", "A.f", 9},
    {0x30, "two.cpp", "g", 20},  {0x3B, "two.cpp", "g", 21},  {0x3C, "hdr.h", "g", 500},   {0x3F, "hdr.h", "g", 500},
    {0x40, "two.cpp", "h", 30},  {0x4F, "two.cpp", "h", 30},
};

// The file is truncated, so a leftover from an earlier run is overwritten rather than extended.
void WriteFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

class CrashSlgenWriters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the folder name keeps concurrent test runs apart; TearDown removes the
        // whole folder.
        folder_ = std::filesystem::temp_directory_path() / ("slgen_writers_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Each call makes a new image of 0x2000 zero bytes named m.dll in the folder. The carriers are
    // found by that name: Beside gives m.map, m.jdbg and m.tds.
    std::shared_ptr<const IModuleImage> Image() const
    {
        return std::make_shared<TBufferModuleImage>(kBase, (folder_ / "m.dll").string(), std::vector<uint8_t>(0x2000));
    }
    std::string Beside(const char* extension) const { return (folder_ / ("m" + std::string(extension))).string(); }

    std::filesystem::path folder_;
};

TEST_F(CrashSlgenWriters, EveryCarrierReadsBackTheModel)
{
    const slgen::Model model = SmallModel();
    // Every carrier is written beside m.dll before any source is made from the image.
    const std::string map = slgen::TextMap(model);
    WriteFile(Beside(".map"), map.data(), map.size());
    const std::vector<uint8_t> jdbg = slgen::JdbgData(model), td32 = slgen::Td32Data(model);
    WriteFile(Beside(".jdbg"), jdbg.data(), jdbg.size());
    WriteFile(Beside(".tds"), td32.data(), td32.size());
    std::pair<const char*, std::unique_ptr<TSLDebugInfoSource>> sources[] = {
        {"map", CreateDebugInfoSource<TSLDebugInfoMap>(Image())},
        {"jdbg", CreateDebugInfoSource<TSLDebugInfoJedy>(Image())},
        {"td32", CreateDebugInfoSource<TSLDebugInfoTD32>(Image())},
    };
    // The compiled data is locked with "pw" and unlocked with a key derived from the same
    // password.
    TCompiledDebugData compiled(slgen::CompiledDebugData(model, "pw"), 6014);
    ASSERT_TRUE(compiled.Indexed());
    compiled.SetKey(DeriveKey("pw"), true);

    for (const Expected& e : kExpected) {
        SCOPED_TRACE(::testing::Message() << std::hex << e.offset);
        for (const auto& [name, source] : sources) {
            ASSERT_TRUE(source->IsLoaded()) << name;
            TSLLocationInfo info;
            ASSERT_TRUE(source->LocationAt(kCode + e.offset, info)) << name;
            EXPECT_EQ(info.sourceName, e.unit) << name;
            EXPECT_EQ(info.procedureName, e.procedure) << name;
            EXPECT_EQ(info.line, e.line) << name;
        }
        auto found = compiled.Locate(0x1000 + e.offset, {});
        ASSERT_TRUE(found);
        EXPECT_EQ(found->unit, e.unit);
        // The compiled data gives class and procedure apart. They are joined with "." to match the
        // readers' form, so g, with no class, stays "g".
        const std::string procedure =
            found->className.empty() ? found->procedure : found->className + "." + found->procedure;
        EXPECT_EQ(procedure, e.procedure);
        EXPECT_EQ(found->line, e.line);
    }
    // Units as the formats name them apart from source files: inlined header code stays in its
    // procedure's unit, the next procedure starts one of its own, and adjacent units do not
    // overlap at their boundary.
    TSLLocationInfo info;
    for (const auto& [offset, unit] : {std::pair{0x2Fu, "one.cpp"}, {0x30u, "two.cpp"}, {0x3Cu, "two.cpp"}}) {
        for (const auto& [name, source] : sources) {
            // At 0x3C the source name is hdr.h, but the unit name stays two.cpp, the unit of the
            // procedure g.
            ASSERT_TRUE(source->LocationAt(kCode + offset, info));
            EXPECT_EQ(info.unitName, unit) << name << " " << offset;
        }
    }
    // Code outside every unit is no one's, in every carrier.
    for (uint32_t offset : {0x08u, 0x50u + 1}) {
        // 0x08 lies before A::f starts at 0x10, and 0x51 lies past two.cpp's last end at 0x50.
        EXPECT_FALSE(compiled.Locate(0x1000 + offset, {}));
        EXPECT_FALSE(sources[1].second->LocationAt(kCode + offset, info)) << offset;
        EXPECT_FALSE(sources[2].second->LocationAt(kCode + offset, info)) << offset;
    }
}

// The generator cuts a record wherever a line goes back, so lines only rise inside each record.
// Each record's firstLine is one below its first row's line: 5 gives 4, 6 gives 5, 20 gives 19.
TEST(CrashSlgenCompiled, RecordsRiseAndRestateTheirProcedure)
{
    TCompiledDebugData compiled(slgen::CompiledDebugData(SmallModel(), ""), 6014);
    ASSERT_TRUE(compiled.Indexed());
    compiled.SetKey(DeriveKey(""), true);
    // A::f is cut where line 6 follows 7; then g, the header code in g, and h.
    struct Record {
        uint32_t start, size;
        int32_t firstLine;
        const char* unit;
    };
    const Record expected[] = {{0x1010, 8, 4, "one.cpp"},
                               {0x1018, 0x18, 5, "one.cpp"},
                               {0x1030, 0xC, 19, "two.cpp"},
                               {0x103C, 4, 499, "hdr.h"},
                               {0x1040, 0x10, 29, "two.cpp"}};
    ASSERT_EQ(compiled.Units().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(compiled.Units()[i].start, expected[i].start);
        EXPECT_EQ(compiled.Units()[i].size, expected[i].size);
        EXPECT_EQ(compiled.Units()[i].firstLine, expected[i].firstLine);
        EXPECT_EQ(compiled.UnitName(i), expected[i].unit);
    }
    // The restated procedure starts at the record's first row: line 6 is its first line again.
    EXPECT_EQ(compiled.Locate(0x101C, [](uint32_t) { return true; })->offset, 0);
    EXPECT_EQ(compiled.Locate(0x1020, [](uint32_t) { return true; })->offset, 3);
}

TEST(CrashSlgenModel, DecodedLinesBecomeUnitsOfContiguousCode)
{
    // Rows at one address keep the last line (10 then 11 at 0x1000 gives 11), and a row repeating
    // the previous line is merged away. A "-" row ends a sequence, and each file header starts a
    // new unit that ends where the next begins. A name too long for its column puts the row on the
    // following line.
    const std::string text =
        "m.dll:     file format pei-i386\n\n"
        "Contents of the .debug_line section:\n\n"
        "CU: ./src/a.cpp:\n"
        "File name                            Line number    Starting address    View    Stmt\n"
        "a.cpp                                         10          0x1000               x\n"
        "a.cpp                                         11          0x1000       1       x\n" // same address: the last
        "a.cpp                                         11          0x1004\n"                 // same line: merged
        "a.cpp                                         12          0x1008               x\n"
        "\n/usr/include/h.h:\n"
        "h.h                                          700          0x100c               x\n"
        "\n./src/a.cpp:\n"
        "a.cpp                                          9          0x1010\n"
        "a.cpp                                          -          0x1014\n"
        "\n"
        "a_file_with_a_name_longer_than_its_column.cpp:\n"
        "a_file_with_a_name_longer_than_its_column.cpp\n"
        "                                              3          0x2000               x\n"
        "a_file_with_a_name_longer_than_its_column.cpp\n"
        "                                              -          0x2008\n"
        "\n./src/a.cpp:\n"
        "a.cpp                                         50          0x0               x\n" // discarded code
        "a.cpp                                          -          0x4\n"
        "a.cpp                                         51          0x4\n" // no end: not known
        ;
    const std::vector<slgen::Unit> units = slgen::ParseDecodedLines(text);
    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(units[0].name, "a.cpp"); // the discarded sequence at 0
    EXPECT_EQ(units[0].end, 0x4u);
    EXPECT_EQ(units[1].name, "a.cpp");
    ASSERT_EQ(units[1].rows.size(), 2u);
    EXPECT_EQ(units[1].rows[0].address, 0x1000u);
    EXPECT_EQ(units[1].rows[0].line, 11);
    EXPECT_EQ(units[1].rows[1].address, 0x1008u);
    EXPECT_EQ(units[1].end, 0x100Cu);
    EXPECT_EQ(units[2].name, "h.h");
    EXPECT_EQ(units[2].end, 0x1010u);
    EXPECT_EQ(units[3].name, "a.cpp");
    EXPECT_EQ(units[3].rows.front().line, 9);
    EXPECT_EQ(units[3].end, 0x1014u);
    EXPECT_EQ(units[4].name, "a_file_with_a_name_longer_than_its_column.cpp");
    EXPECT_EQ(units[4].rows.front().address, 0x2000u);
    EXPECT_EQ(units[4].end, 0x2008u);
}

TEST(CrashSlgenModel, SpansBeginWithTheRowInForceAtAProcedureStart)
{
    slgen::Model model;
    model.imageEnd = 0x10000;
    model.procedures = {{0x1000, "", "p"}, {0x1006, "", "q"}};
    model.units = {{"a.cpp", {{0x1000, 3}, {0x1004, 4}, {0x1008, 9}}, 0x1010}};
    const std::vector<slgen::Span> spans = slgen::CodeSpans(model);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].end, 0x1006u);
    EXPECT_EQ(spans[0].rows.size(), 2u);
    EXPECT_EQ(spans[1].procedure->name, "q");
    ASSERT_EQ(spans[1].rows.size(), 2u);
    EXPECT_EQ(spans[1].rows[0].address, 0x1006u);
    EXPECT_EQ(spans[1].rows[0].line, 4);
    EXPECT_EQ(spans[1].end, 0x1010u);
}

// Only Main, TMain_Run2 and _start are packed. Names starting with a digit, names with dots,
// colons or a byte above 0x7F, and the empty name are stored plain, marked by a first byte of 1.
TEST(CrashSlgenJdbg, NamesArePackedOnlyWhenTheyReadBackPacked)
{
    const std::string names[] = {"Main", "TMain_Run2", "_start", "9lives", "1", "a.cpp", "ns::Class", "x\xAAy", ""};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A minimal JDBG block: a 35-byte header starting with the signature, byte 21 set to 35
        // where the encoded name is appended, then zero padding to a multiple of 4 bytes.
        std::vector<uint8_t> data(35, 0);
        std::copy_n("JDBG\x01", 5, data.begin());
        data[21] = 35; // the name area
        const std::vector<uint8_t> encoded = slgen::JdbgName(name);
        data.insert(data.end(), encoded.begin(), encoded.end());
        while (data.size() % 4)
            data.push_back(0);
        const bool packed = name == "Main" || name == "TMain_Run2" || name == "_start";
        EXPECT_EQ(encoded.front() != 1, packed);
        TSLBinDebugScanner scanner(data, false);
        ASSERT_TRUE(scanner.ValidFormat());
        // The block holds one name at index 1, and the scanner must read back exactly the
        // original, packed or not.
        EXPECT_EQ(scanner.NameAt(1), name);
    }
}

} // namespace
} // namespace scryer
