// The generator's compiled-in data against an independent decoder: at every procedure start of a
// test DLL, our reader of the block that slgen appended names the same unit, procedure and line
// as i686-w64-mingw32-addr2line reads from the DWARF data.
#include "crash_report/base/SEncrypt.h"
#include "crash_report/modules/ModuleDataBlock.h"
#include "crash_report/modules/TCompiledDebugData.h"

#include "SlgenModel.h"

#include "tests/crash_report/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace scryer {
namespace {

// Each procedure that nm lists with SlgenProbe in its class or name is looked up in two places:
// once by addr2line, and once by the compiled data read from the block at the end of the file.
TEST(CrashSlgenOracle, EveryProcedureStartMatchesAddr2line)
{
    const std::string module = SLGEN_MODULE;
    std::ifstream file(module, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ModuleDataBlock block;
    ASSERT_TRUE(ParseEndOfFileBlock(EndOfFileBlock(ByteView(bytes)), block));
    TCompiledDebugData data(std::move(block.debugData), block.version);
    ASSERT_TRUE(data.Indexed());
    // The generator locked the data with the empty password, so the key is derived from "" before
    // any Locate.
    data.SetKey(DeriveKey(""), true);
    uint32_t pe = 0, base = 0;
    // Offset 0x3C of the file holds the PE signature's offset. The optional header starts 24 bytes
    // past it, and ImageBase lies 28 bytes into a 32-bit optional header.
    ByteView(bytes).U32(0x3C, pe);
    ByteView(bytes).U32(pe + 24 + 28, base);

    int checked = 0;
    for (const slgen::Procedure& p :
         slgen::ParseNmOutput(CommandOutput("i686-w64-mingw32-nm -n -C --defined-only " + module))) {
        if ((p.className + p.name).find("SlgenProbe") == std::string::npos)
            continue;
        char address[16];
        std::snprintf(address, sizeof(address), "0x%08x", p.address);
        std::istringstream oracle(CommandOutput("i686-w64-mingw32-addr2line -f -C -e " + module + " " + address));
        std::string function, place;
        std::getline(oracle, function);
        std::getline(oracle, place);
        // addr2line prints two lines per address: the function name, then path:line.
        if (function.rfind("Z", 0) == 0) // a C++ name addr2line left mangled, its underscore cut
            function = CommandOutput("i686-w64-mingw32-c++filt -n _" + function);
        // getline already drops its own newline, so this strips only what c++filt's output ends
        // with.
        while (!function.empty() && function.back() == '\n')
            function.pop_back();
        SCOPED_TRACE(function + " at " + place);
        slgen::Procedure expected = slgen::CleanProcedureName(function);
        size_t colon = place.rfind(':');
        std::string unit = place.substr(0, colon);
        unit = unit.substr(unit.find_last_of("/\\") + 1);
        int line = std::stoi(place.substr(colon + 1));

        // nm reports virtual addresses while Locate takes offsets from the image base, hence the
        // subtraction.
        auto found = data.Locate(p.address - base, {});
        ASSERT_TRUE(found);
        EXPECT_EQ(found->unit, unit);
        EXPECT_EQ(found->className, expected.className);
        EXPECT_EQ(found->procedure, expected.name);
        EXPECT_EQ(found->line, line);
        ++checked;
    }
    EXPECT_GE(checked, 6); // constructor, two methods, static, free, stdcall
}

TEST(CrashSlgenOracle, NamesAreCleaned)
{
    struct Case {
        const char* demangled;
        const char* className;
        const char* name;
    };
    // The cases expect the class to end at the last "::" outside template brackets. Parameters,
    // const, clone, isra and cold suffixes and an @n suffix are dropped, and "operator new" keeps
    // a single name joined by an underscore.
    for (const Case& c : std::vector<Case>{{"SlgenProbe::Shape::Area() const", "SlgenProbe::Shape", "Area"},
                                           {"foo(int, char const*) [clone .constprop.0]", "", "foo"},
                                           {"bar.isra.0", "", "bar"},
                                           {"baz.cold", "", "baz"},
                                           {"Std@8", "", "Std"},
                                           {"a::b<c::d>::run(int)", "a::b<c::d>", "run"},
                                           {"operator new(unsigned int)", "", "operator_new"}}) {
        slgen::Procedure p = slgen::CleanProcedureName(c.demangled);
        EXPECT_EQ(p.className, c.className) << c.demangled;
        EXPECT_EQ(p.name, c.name) << c.demangled;
    }
}

} // namespace
} // namespace scryer
