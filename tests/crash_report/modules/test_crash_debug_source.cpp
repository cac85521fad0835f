// Debug-information sources of a module: the chooser's order over the compiled-in data and the files
// beside the module, the loaders from the module image, and LocationAt over each format.
#include "tests/crash_report/FormatFixtures.h"
#include "tests/crash_report/modules/module_data_fixture.h"

#include "crash_report/modules/ScryerStackList.h"
#include "crash_report/modules/debuginfo/OpenDebugInfoSource.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoCompiled.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoJedy.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoMap.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoTD32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <climits>
#include <fstream>

namespace scryer {
namespace {

namespace fs = std::filesystem;
using ::ByteWriter; // the tests' own, not the options stream's
// Load address of every test image. kCode, 0x1000 above it, is where code offset 0 lies, as
// ModuleOffset(kCode + x) == x shows below.
constexpr uint32_t kBase = 0x10000000;
constexpr uint32_t kCode = kBase + 0x1000;

// Binary mode writes the bytes unchanged and replaces any file already there.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// One section: bytes.size() becomes its virtual size and rawSize its raw size. rva is both its
// virtual address and the offset where PeImage places its bytes.
struct Section {
    const char* name;
    uint32_t rva;
    std::vector<uint8_t> bytes;
    uint32_t rawSize;
};

// A PE32 image laid out by relative address: headers, a debug directory entry, and sections.
std::vector<uint8_t> PeImage(const std::vector<Section>& sections, uint32_t debugRva, uint32_t debugSize)
{
    ByteWriter w;
    // The MZ header is padded to 0x3C, so the following U32 sets e_lfanew to 0x40, where "PE\0\0"
    // begins.
    w.Text("MZ").Zeros(0x3A).U32(0x40);
    // File header: the i386 machine, the section count, 12 zero bytes of time and symbol fields,
    // and a 0xE0-byte optional header.
    w.Text("PE").U16(0).U16(0x14C).U16(uint32_t(sections.size())).Zeros(12).U16(0xE0).U16(0x2102);
    const size_t optional = w.Size();
    w.U16(0x10B).Zeros(0xE0 - 2);
    // optional is 0x40 + 4 + 20 = 0x58. Offset 92 in it holds the directory count, 16. The
    // directories start at 96, and entry 6, at 48, is the debug directory.
    w.PutU32(optional + 92, 16);
    w.PutU32(optional + 96 + 48, debugRva);
    w.PutU32(optional + 96 + 52, debugSize);
    for (const Section& s : sections) {
        char name[8] = {};
        for (size_t i = 0; i < 8 && s.name[i]; ++i)
            name[i] = s.name[i];
        // Each header is 40 bytes: name, virtual size, virtual address, raw size, then 20 zero
        // bytes, so its pointer to raw data is 0.
        w.Text(std::string_view(name, 8)).U32(uint32_t(s.bytes.size())).U32(s.rva).U32(s.rawSize).Zeros(20);
    }
    for (const Section& s : sections) {
        if (w.Size() < s.rva)
            w.Zeros(s.rva - w.Size());
        // resize cuts whatever an earlier section wrote past this start, so sections go in
        // ascending rva order and an overrunning one is truncated.
        w.bytes.resize(s.rva);
        w.Raw(s.bytes);
    }
    return w.bytes;
}

// Each test gets a fresh temporary directory holding the module path and the debug files beside
// it. TearDown removes it again.
class CrashDebugSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The seed and test name give each test its own directory, which is cleared first in case
        // an earlier run left files.
        dir_ = fs::temp_directory_path() /
               ("crash_formats_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // mod.dll itself is never written; only files beside it are.
        module_ = (dir_ / "mod.dll").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::shared_ptr<const IModuleImage> Image(std::vector<uint8_t> bytes = {}) const
    {
        // The buffer is empty by default, so the image offers no debug data and only files beside
        // the module can.
        return std::make_shared<TBufferModuleImage>(kBase, module_, std::move(bytes));
    }
    // A path next to mod.dll with the same stem and the given extension, where the chooser finds
    // its files.
    fs::path Beside(const char* extension) const { return dir_ / (std::string("mod") + extension); }

    fs::path dir_;
    std::string module_;
};

TEST_F(CrashDebugSource, ChooserTakesTheMapThenTd32ThenJdbg)
{
    WriteFile(Beside(".map"), Bytes(fixtures::kMap));
    WriteFile(Beside(".tds"), fixtures::Td32());
    WriteFile(Beside(".jdbg"), fixtures::MainJdbg());

    const struct {
        const char* removeFirst;
        const char* expectedUnit;
        uint32_t offset;
    } steps[] = {{nullptr, "t1", 0x7D5}, {".map", "Unit", 0x112}, {".tds", "Main", 6}};
    for (const auto& step : steps) {
        if (step.removeFirst)
            fs::remove(Beside(step.removeFirst));
        std::unique_ptr<TSLDebugInfoSource> slot;
        ASSERT_TRUE(OpenDebugInfoSource(Image(), slot));
        TSLLocationInfo info;
        ASSERT_TRUE(slot->LocationAt(kCode + step.offset, info));
        EXPECT_EQ(info.unitName, step.expectedUnit);
        EXPECT_EQ(info.source, slot.get());
    }
    fs::remove(Beside(".jdbg"));
    std::unique_ptr<TSLDebugInfoSource> none;
    // With all three files gone the chooser fails and leaves the slot empty.
    EXPECT_FALSE(OpenDebugInfoSource(Image(), none));
    EXPECT_FALSE(none);
}

// A module whose data block gave tables, even none, is named from them alone: the files beside it
// are not read.
TEST_F(CrashDebugSource, ChooserTakesTheCompiledInDataBeforeAnyFile)
{
    // A map beside the module, which the compiled-in tables must outrank.
    WriteFile(Beside(".map"), Bytes(fixtures::kMap));
    const TeaKey key = DeriveKey("");
    auto tables = std::make_shared<TCompiledDebugData>(
        fixture::ThreeProcedures(6014, key, fixture::Name("Forms", 6014, key)), uint16_t(6014));
    tables->SetKey(key, true);
    // Compiled data with an empty unit list. It is still taken over the map below, though it names
    // no frame.
    const auto noUnits = std::make_shared<TCompiledDebugData>(fixture::DebugData({}), uint16_t(6014));
    std::unique_ptr<TSLDebugInfoSource> slot;
    ASSERT_TRUE(OpenDebugInfoSource(Image(std::vector<uint8_t>(0x2000)), slot, tables));
    ASSERT_NE(dynamic_cast<TSLDebugInfoCompiled*>(slot.get()), nullptr);
    TSLLocationInfo info;
    ASSERT_TRUE(slot->LocationAt(kBase + 0x1010, info));
    EXPECT_EQ(info.unitName, "Forms.cpp");
    EXPECT_EQ(info.sourceName, "Forms.cpp");
    EXPECT_EQ(info.procedureName, "TForm.Paint");
    EXPECT_EQ(info.line, 103);
    EXPECT_EQ(info.offset, 1);
    EXPECT_EQ(info.source, slot.get());
    // Addresses below the code start find nothing, including one below the base that wraps.
    EXPECT_FALSE(slot->LocationAt(kBase + 0x0FFF, info));
    EXPECT_FALSE(slot->LocationAt(kBase - 1, info));

    slot.reset();
    ASSERT_TRUE(OpenDebugInfoSource(Image(), slot, noUnits));
    ASSERT_NE(dynamic_cast<TSLDebugInfoCompiled*>(slot.get()), nullptr);
    StackEntry entry;
    EXPECT_FALSE(slot->FrameAt(kCode + 0x7D5, entry));

    slot.reset();
    // Without compiled-in tables the same module falls back to the map file.
    ASSERT_TRUE(OpenDebugInfoSource(Image(), slot));
    EXPECT_NE(dynamic_cast<TSLDebugInfoMap*>(slot.get()), nullptr);
}

TEST_F(CrashDebugSource, AFilledSlotIsLeftAlone)
{
    WriteFile(Beside(".jdbg"), fixtures::MainJdbg());
    std::unique_ptr<TSLDebugInfoSource> slot;
    ASSERT_TRUE(OpenDebugInfoSource(Image(), slot));
    TSLDebugInfoSource* first = slot.get();
    WriteFile(Beside(".map"), Bytes(fixtures::kMap));
    // A second call on a filled slot returns false and keeps the JDBG source, though a map, which
    // ranks higher, now exists.
    EXPECT_FALSE(OpenDebugInfoSource(Image(), slot));
    EXPECT_EQ(slot.get(), first);
}

TEST_F(CrashDebugSource, AMapWithoutCodeSegmentsGivesWayToTheNextFormat)
{
    // Text with no code segments is rejected as a map. With no .tds present, the chooser reaches
    // the JDBG file.
    WriteFile(Beside(".map"), Bytes("not a map at all\r\n"));
    WriteFile(Beside(".jdbg"), fixtures::MainJdbg());
    std::unique_ptr<TSLDebugInfoSource> slot;
    ASSERT_TRUE(OpenDebugInfoSource(Image(), slot));
    EXPECT_NE(dynamic_cast<TSLDebugInfoJedy*>(slot.get()), nullptr);
}

TEST_F(CrashDebugSource, LocationOffsetCountsLinesFromTheProcedureStart)
{
    WriteFile(Beside(".map"), Bytes(fixtures::kMap));
    WriteFile(Beside(".tds"), fixtures::Td32());
    WriteFile(Beside(".jdbg"), fixtures::MainJdbg());
    // Each format is built directly, bypassing the chooser, so all three are read with every file
    // present.
    const auto map = CreateDebugInfoSource<TSLDebugInfoMap>(Image());
    const auto td32 = CreateDebugInfoSource<TSLDebugInfoTD32>(Image());
    const auto jdbg = CreateDebugInfoSource<TSLDebugInfoJedy>(Image());
    const struct {
        const TSLDebugInfoSource* source;
        uint32_t offset;
        const char *unit, *procedure, *file;
        int32_t line, lines;
    } cases[] = {
        {map.get(), 0x7D5, "t1", "t1.leaf", "t1.cpp", 21, 1},
        {td32.get(), 0x112, "Unit", "TFoo.Bar", "Unit", 7, 2},
        {jdbg.get(), 6, "Main", "TMain.Run", "main.cpp", 12, 2},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.source->IsLoaded()) << c.unit;
        EXPECT_EQ(c.source->ModuleOffset(kCode + c.offset), c.offset);
        TSLLocationInfo info;
        ASSERT_TRUE(c.source->LocationAt(kCode + c.offset, info)) << c.unit;
        EXPECT_EQ(info.address, kCode + c.offset);
        EXPECT_EQ(info.unitName, c.unit);
        EXPECT_EQ(info.procedureName, c.procedure);
        EXPECT_EQ(info.sourceName, c.file);
        EXPECT_EQ(info.line, c.line) << c.unit;
        EXPECT_EQ(info.offset, c.lines) << c.unit;
        // Before the code section nothing is found, whatever the format would make of the wrap.
        EXPECT_FALSE(c.source->LocationAt(kCode - 1, info)) << c.unit;
        EXPECT_FALSE(c.source->LocationAt(kBase, info)) << c.unit;
    }
    TSLLocationInfo info;
    EXPECT_FALSE(map->LocationAt(kCode + 0x961, info));
}

TEST_F(CrashDebugSource, LineOffsetWrapsOnExtremeLineNumbers)
{
    // Lines INT32_MIN at 0 and -2 at 5 (a delta of 0x7FFFFFFE): the difference wraps, never overflows.
    fixtures::JdbgTables t;
    t.names = fixtures::Packed("U");
    // Encodes each value as a varint and closes the table with the end marker.
    auto table = [](std::initializer_list<uint32_t> values) {
        std::vector<uint8_t> bytes;
        for (uint32_t v : values) {
            const auto varint = fixtures::Varint(v);
            bytes.insert(bytes.end(), varint.begin(), varint.end());
        }
        bytes.insert(bytes.end(), fixtures::kTableEnd.begin(), fixtures::kTableEnd.end());
        return bytes;
    };
    t.units = table({0, 1});
    t.sources = table({0, 1});
    t.procedures = table({0, 1, 0});
    t.lines = table({0, 0x80000000u, 5, 0x7FFFFFFE});
    WriteFile(Beside(".jdbg"), fixtures::Jdbg(t, true));
    const auto source = CreateDebugInfoSource<TSLDebugInfoJedy>(Image());
    TSLLocationInfo info;
    ASSERT_TRUE(source->LocationAt(kCode + 6, info));
    EXPECT_EQ(info.line, -2);
    // The offset is -2 minus INT32_MIN, that is 0x7FFFFFFE, reached by wrapping.
    EXPECT_EQ(info.offset, INT32_MAX - 1);
}

TEST_F(CrashDebugSource, LoadersReadTheModuleImage)
{
    const auto jdbg = fixtures::MainJdbg();
    const auto td32 = fixtures::Td32();
    ByteWriter directory;
    // A 28-byte debug directory entry: 16 zero bytes through the type, then the data size, data
    // address 0x5000 where .debug holds the TD32 bytes, and file pointer 0.
    directory.Zeros(16).U32(uint32_t(td32.size())).U32(0x5000).U32(0);
    directory.Zeros(28 - directory.Size());
    // Code at 0x1000 puts the code start at kCode. The debug directory points into .rdata, and the
    // JDBG bytes sit in a section named JCLDEBUG.
    const std::vector<uint8_t> image = PeImage({{".text", 0x1000, std::vector<uint8_t>(0x100), 0x200},
                                                {".rdata", 0x2000, directory.bytes, 0x200},
                                                {"JCLDEBUG", 0x3000, jdbg, 0x400},
                                                {".debug", 0x5000, td32, 0x400}},
                                               0x2000, 28);
    // No files beside the module: both come from the image.
    const auto fromSection = CreateDebugInfoSource<TSLDebugInfoJedy>(Image(image));
    ASSERT_TRUE(fromSection->IsLoaded());
    TSLLocationInfo info;
    ASSERT_TRUE(fromSection->LocationAt(kCode + 6, info));
    EXPECT_EQ(info.procedureName, "TMain.Run");
    const auto fromDirectory = CreateDebugInfoSource<TSLDebugInfoTD32>(Image(image));
    ASSERT_TRUE(fromDirectory->IsLoaded());
    ASSERT_TRUE(fromDirectory->LocationAt(kCode + 0x112, info));
    EXPECT_EQ(info.procedureName, "TFoo.Bar");
}

TEST_F(CrashDebugSource, ImageDebugDataThatIsNotTd32FallsBackToTheTdsFile)
{
    ByteWriter directory;
    // A 24-byte entry pointing at 0x3000, where an RSDS record sits instead of TD32 data.
    directory.Zeros(16).U32(24).U32(0x3000).U32(0).Zeros(4);
    ByteWriter codeView;
    codeView.Text("RSDS").Zeros(20);
    const std::vector<uint8_t> image =
        PeImage({{".rdata", 0x2000, directory.bytes, 0x200}, {".buildid", 0x3000, codeView.bytes, 0x200}}, 0x2000, 28);
    // The TD32 loader rejects that record, and finds data only once a .tds file exists beside the
    // module.
    EXPECT_FALSE(CreateDebugInfoSource<TSLDebugInfoTD32>(Image(image))->IsLoaded());
    WriteFile(Beside(".tds"), fixtures::Td32());
    EXPECT_TRUE(CreateDebugInfoSource<TSLDebugInfoTD32>(Image(image))->IsLoaded());
}

TEST_F(CrashDebugSource, HostileHeadersLeaveTheSourceUnloaded)
{
    std::vector<uint8_t> image = PeImage({{"JCLDEBUG", 0x3000, fixtures::MainJdbg(), 0x400}}, 0x2000, 28);
    // The debug directory names a section that does not exist; the section table claims 0xFFFF entries.
    image[0x40 + 6] = 0xFF;
    image[0x40 + 7] = 0xFF;
    EXPECT_FALSE(CreateDebugInfoSource<TSLDebugInfoJedy>(Image(image))->IsLoaded());
    EXPECT_FALSE(CreateDebugInfoSource<TSLDebugInfoTD32>(Image(image))->IsLoaded());
    // A two-byte image holding only "MZ" loads nothing either.
    EXPECT_FALSE(CreateDebugInfoSource<TSLDebugInfoJedy>(Image({'M', 'Z'}))->IsLoaded());
}

} // namespace
} // namespace scryer
