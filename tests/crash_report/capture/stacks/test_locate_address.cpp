// Naming an address: a debug-information source's answer taken apart, the compiled-in data's
// answer as it is, the exported function whose range holds it, and the export-name rules.
#include "FakeAddressSpace.h"

#include "tests/crash_report/modules/module_data_fixture.h"

#include "crash_report/base/TextHelpers.h"
#include "crash_report/capture/LibraryUnits.h"
#include "crash_report/capture/LocateAddress.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoCompiled.h"
#include "crash_report/modules/debuginfo/TSLLookupSource.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace scryer {
namespace {

using testing::FakeAddressSpace;
using testing::FakeModuleRecords;

// The module base sits one page below the code; the fixture maps the code page for 0x1000 bytes
// and tags it with kModule, so any address from kCode to kCode + 0xFFF belongs to this module.
constexpr uint32_t kModule = 0x00400000;
constexpr uint32_t kCode = 0x00401000;

// Answers every address of the code with the unit, procedure, line and source file it was given.
class FixedSource final : public TSLLookupSource {
public:
    // The image handed to the base class is a zero-filled 0x2000-byte buffer at kModule, so
    // nothing in it can answer on its own; every answer comes from the fields below.
    FixedSource(std::string unit, std::string procedure, int32_t line, int32_t firstLine, std::string source)
        : TSLLookupSource(std::make_shared<TBufferModuleImage>(kModule, "app.exe", std::vector<uint8_t>(0x2000))),
          unit_(std::move(unit)), procedure_(std::move(procedure)), line_(line), firstLine_(firstLine),
          source_(std::move(source))
    {
    }
    // Both report a loaded source without doing anything, so the lookup goes straight to the query
    // methods.
    bool Load() override { return true; }
    bool IsLoaded() const override { return true; }

protected:
    std::string UnitAt(uint32_t) const override { return unit_; }
    // Located at kCode + 0x40, the address is 0x40 into the code; taking back the reported 0x30
    // gives 0x10, the procedure start that LineAt answers with firstLine. The cases then expect
    // offset = line - firstLine, for example 40 - 35 = 5.
    std::string ProcedureAt(uint32_t, uint32_t& byteOffset) const override
    {
        byteOffset = 0x30; // the procedure starts at offset 0x10
        return procedure_;
    }
    // Only the procedure start gives firstLine; every other offset gives line_, which is the line
    // the entry must carry.
    int32_t LineAt(uint32_t offset, uint32_t&) const override { return offset == 0x10 ? firstLine_ : line_; }
    std::string SourceFileAt(uint32_t) const override { return source_; }

private:
    std::string unit_, procedure_;
    int32_t line_, firstLine_;
    std::string source_;
};

// Two readable regions: the code page owned by kModule, and a page at 0x00700000 owned by no
// module (0), used for the kind 0 case.
class LocateFixture : public ::testing::Test {
protected:
    LocateFixture()
    {
        memory.Map(kCode, 0x1000, true, kModule);
        memory.Map(0x00700000, 0x100, true, 0);
        module = &modules.Add(kModule, "C:\\app\\app.exe");
    }
    // The line is preset to 99 so each test also proves that LocateAddress resets it. The tests
    // expect thread 5, raising frame 1 and stack part 0 to come out of the arguments passed here.
    StackEntry Locate(uint32_t address)
    {
        StackEntry entry;
        entry.line = 99; // must be cleared
        LocateAddress(context, address, 5, entry, true, 0);
        return entry;
    }
    FakeAddressSpace memory;
    FakeModuleRecords modules;
    TScryerModuleInfo* module;
    // Declared after memory and modules because members are constructed in declaration order and
    // the context is built from those two.
    StackScanContext context{memory, modules};
};

// Kind 0 means no module owns the address; kind 1 means a module owns it but has no debug source
// and no export that holds it.
TEST_F(LocateFixture, NoModuleIsKindZeroAndModuleAloneKindOne)
{
    StackEntry none = Locate(0x00700010);
    EXPECT_EQ(none.kind, 0);
    EXPECT_EQ(none.module, nullptr);
    EXPECT_EQ(none.address, 0x00700010u);
    EXPECT_EQ(none.line, 0);
    EXPECT_EQ(none.threadId, 5u);
    EXPECT_EQ(none.raisingFrame, 1);
    EXPECT_EQ(none.stackPart, 0);
    StackEntry bare = Locate(kCode + 0x20);
    EXPECT_EQ(bare.kind, 1);
    EXPECT_EQ(bare.module, module);
}

TEST_F(LocateFixture, DebugSourceAnswersAreTakenApart)
{
    struct Case {
        const char* name;
        std::string unit, procedure;
        int32_t line, firstLine;
        std::string source;
        int kind;
        std::string expectUnit, expectClass, expectProcedure;
        int32_t expectOffset;
    };
    const std::vector<Case> cases = {
        {"unit.class.procedure", "Main", "Main.TForm.Click", 40, 35, "C:\\src\\Main.cpp", 4, "Main.cpp", "TForm",
         "Click", 5},
        {"unit.procedure: no class", "Main", "main.Run", 40, 35, "", 4, "Main", "", "Run", 5},
        {"class.procedure", "Main", "TForm.Show", 12, 10, "Main.cpp", 4, "Main.cpp", "TForm", "Show", 2},
        {"more points stay in the procedure", "U", "U.C.P.Q", 3, 3, "U.cpp", 4, "U.cpp", "C", "P.Q", 0},
        {"procedure alone, no line", "Unit", "@Start", 0, 0, "Unit.cpp", 3, "Unit.cpp", "", "_Start", 0},
        {"line before the first line clamps the offset", "U", "P", 8, 10, "U.cpp", 4, "U.cpp", "", "P", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh source for each row; the previous one is released by the assignment.
        module->debugSource = std::make_unique<FixedSource>(c.unit, c.procedure, c.line, c.firstLine, c.source);
        StackEntry e = Locate(kCode + 0x40);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.unit, c.expectUnit);
        EXPECT_EQ(e.className, c.expectClass);
        EXPECT_EQ(e.procedure, c.expectProcedure);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.offset, c.expectOffset);
        EXPECT_EQ(e.module, module);
    }
    // No procedure: the source does not answer, the exports are asked.
    module->debugSource = std::make_unique<FixedSource>("U", "", 3, 3, "U.cpp");
    EXPECT_EQ(Locate(kCode + 0x40).kind, 1);
    // A unit of the library itself, whatever its case, is named as its module alone.
    module->debugSource = std::make_unique<FixedSource>("Processing", "Processing.Run", 40, 35, "PROCESSING.CPP");
    const StackEntry own = Locate(kCode + 0x40);
    // Kind 1 with unit, procedure and line all empty: the source's answer is thrown away, not
    // merely shortened.
    EXPECT_EQ(own.kind, 1);
    EXPECT_EQ(own.unit, "");
    EXPECT_EQ(own.procedure, "");
    EXPECT_EQ(own.line, 0);
}

// A module whose data block gave tables is named from them as they are, its own code read for the
// frame test; what they do not hold goes to the exports, never to a file beside the module.
TEST_F(LocateFixture, CompiledInDataNamesFirstAndAloneBeforeTheExports)
{
    // The same key builds the fixture's tables and is set on the data, so the compiled-in data can
    // read what the fixture wrote.
    const TeaKey key = DeriveKey("");
    auto data = std::make_shared<TCompiledDebugData>(
        fixture::ThreeProcedures(6014, key, fixture::Name("Forms", 6014, key)), uint16_t(6014));
    data->SetKey(key, true);
    // The image buffer starts at kModule, so index 0x1010 is address kCode + 0x10. These bytes are
    // read from the image, not from the fake address space; the cases expect offset 0 for Paint
    // and 1 for the two procedures without this prologue.
    std::vector<uint8_t> code(0x2000);
    code[0x1010] = 0x55; // "Paint" sets up a frame: push ebp; mov ebp,esp
    code[0x1011] = 0x89;
    code[0x1012] = 0xE5;
    module->debugSource = CreateDebugInfoSource<TSLDebugInfoCompiled>(
        std::make_shared<TBufferModuleImage>(kModule, "app.exe", code), data);
    struct Case {
        uint32_t at;
        const char *className, *procedure;
        int32_t line, offset;
    };
    // Each case is an address inside one of the three procedures, given as a distance from kCode.
    for (const Case& c : {Case{0x14, "TForm", "Paint", 103, 0}, Case{0x04, "TForm", "Create", 101, 1},
                          Case{0x24, "", "_Helper", 105, 1}}) {
        SCOPED_TRACE(c.procedure);
        const StackEntry e = Locate(kCode + c.at);
        EXPECT_EQ(e.kind, 4);
        EXPECT_EQ(e.module, module);
        EXPECT_EQ(e.address, kCode + c.at);
        EXPECT_EQ(e.unit, "Forms.cpp");
        EXPECT_EQ(e.className, c.className);
        EXPECT_EQ(e.procedure, c.procedure);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.offset, c.offset);
        EXPECT_EQ(e.threadId, 5u);
    }
    // Five bytes ending in ret (C3) give the export a range of kCode + 0x100 to 0x104. Address
    // 0x102 lies in it but not in the compiled-in tables, so the exports answer with kind 3.
    memory.Poke(kCode + 0x100, {0x55, 0x89, 0xE5, 0xC9, 0xC3});
    auto exported = std::make_unique<TScryerFunctionInfo>();
    exported->name = "Sorter.Sort";
    exported->address = kCode + 0x100;
    module->functions->Add(std::move(exported));
    const StackEntry outside = Locate(kCode + 0x102);
    EXPECT_EQ(outside.kind, 3);
    EXPECT_EQ(outside.procedure, "Sort");
}

// The export's size comes from reading its code up to the ret, not from the next export's address;
// with "Later" at 0x200 the size would otherwise be 0x100.
TEST_F(LocateFixture, ExportedFunctionsAreMeasuredOnceAndHoldTheirRange)
{
    // push ebp; mov ebp,esp; mov byte [eax],1 (C6, not a return); leave (C9); ret
    memory.Poke(kCode + 0x100, {0x55, 0x89, 0xE5, 0xC6, 0x00, 0x01, 0xC9, 0xC3});
    // Each added export has only a name and an address; its size is left for the lookup to
    // measure.
    auto add = [&](const char* name, uint32_t address) {
        auto f = std::make_unique<TScryerFunctionInfo>();
        f->name = name;
        f->address = address;
        module->functions->Add(std::move(f));
    };
    add("Sorter.TList.Sort", kCode + 0x100);
    add("Later", kCode + 0x200);
    StackEntry inside = Locate(kCode + 0x107);
    EXPECT_EQ(inside.kind, 3);
    EXPECT_EQ(inside.unit, "Sorter.cpp");
    EXPECT_EQ(inside.className, "TList");
    EXPECT_EQ(inside.procedure, "Sort");
    // Eight bytes, from the push at 0x100 through the ret at 0x107; the C6 byte inside the mov
    // does not end the range.
    EXPECT_EQ(module->functions->Items(0)->size, 8u);
    // 0x108 is the first byte past the measured range and 0x0FF lies before every export, so both
    // fall back to kind 1.
    EXPECT_EQ(Locate(kCode + 0x108).kind, 1); // past the return
    EXPECT_EQ(Locate(kCode + 0x0FF).kind, 1); // before the first function
}

TEST(CrashLocateAddress, ExportNames)
{
    struct Row {
        const char* name;
        int kind;
        const char *unit, *className, *procedure;
    };
    // Names in '@' form are taken apart only when they carry a '$' signature; "@@" before the
    // procedure gives a leading underscore, "@$" names are left alone, dotted names with two or
    // three parts give kind 3, four parts are rejected, a bare name keeps kind 2 as it is, and '?'
    // names are rejected.
    const std::vector<Row> rows = {
        {"@Unit@@Proc$qqrv", 3, "Unit.cpp", "", "_Proc"},
        {"@Unit@TClass@Method$qqrv", 3, "Unit.cpp", "TClass", "Method"},
        {"@Unit@Proc$qqrxi", 3, "Unit.cpp", "", "Proc"},
        {"@Unit@TClass@Method@$qqrv", 3, "Unit.cpp", "TClass", "Method"},
        {"@Unit@Proc", 1, "", "", ""},  // no signature: nothing is done
        {"@$xp$5TForm", 1, "", "", ""}, // compiler data
        {"Unit.Class.Proc", 3, "Unit.cpp", "Class", "Proc"},
        {"Unit.Proc", 3, "Unit.cpp", "", "Proc"},
        {"Unit.Proc@8", 3, "Unit.cpp", "", "Proc"}, // cut before the first "@"
        {"A.B.C.D", 1, "", "", ""},
        {"Proc", 2, "", "", "Proc"},
        {"_ZN3orv4PostEv", 2, "", "", "_ZN3orv4PostEv"},
        {"?mangled@@YAXXZ", 1, "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StackEntry e;
        // Preset to 1 so the rows expecting 1 show that ParseFunctionName left the entry
        // unchanged.
        e.kind = 1;
        ParseFunctionName(row.name, e);
        EXPECT_EQ(e.kind, row.kind);
        EXPECT_EQ(e.unit, row.unit);
        EXPECT_EQ(e.className, row.className);
        EXPECT_EQ(e.procedure, row.procedure);
    }
}

TEST(CrashLocateAddress, TheLibrarysOwnUnitsAreItsSourceFilesSortedWithoutCase)
{
    // binary_search is valid here only because the list is sorted by the same case-blind LessText,
    // as the is_sorted check below requires.
    const std::vector<std::string>& units = LibraryUnitNames();
    for (const char* own : {"LocateAddress.cpp", "LocateAddress.h", "Processing.cpp", "ThreadHooks_win.cpp",
                            "OwningList.h", "TSLMapScanner.cpp"})
        EXPECT_TRUE(std::binary_search(units.begin(), units.end(), std::string(own),
                                       [](const std::string& a, const std::string& b) { return LessText(a, b); }))
            << own;
    EXPECT_FALSE(std::binary_search(units.begin(), units.end(), std::string("slgen.cpp"),
                                    [](const std::string& a, const std::string& b) { return LessText(a, b); }))
        << "the generator is not part of the library";
    EXPECT_TRUE(std::is_sorted(units.begin(), units.end(),
                               [](const std::string& a, const std::string& b) { return LessText(a, b); }));
    // "ab" sorts before "AC" and "AB" is not less than "ab", so LessText ignores case; a proper
    // prefix sorts first.
    EXPECT_TRUE(LessText("ab", "AC"));
    EXPECT_FALSE(LessText("AB", "ab"));
    EXPECT_TRUE(LessText("ab", "abc"));
}

} // namespace
} // namespace scryer
