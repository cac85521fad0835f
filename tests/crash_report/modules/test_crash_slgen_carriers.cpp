// One test DLL in four carriers written by the generator (compiled-in data in an end-of-file
// block, a text map, JDBG as a file and as the section JCLDEBUG of a copy, TD32): at every
// procedure start and every line row of the module's own source, and one byte into each row,
// the library's debug-information sources name the frame with the same unit, class, procedure and
// line as
// i686-w64-mingw32-addr2line reads from the DWARF data. The DLL is built twice: unoptimised, and
// optimised (rows sharing addresses, lines going back) without inlining, whose frames addr2line
// would name after the inlined function.
#include "crash_report/base/SEncrypt.h"
#include "crash_report/modules/ModuleDataBlock.h"
#include "crash_report/modules/ScryerStackList.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoCompiled.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoJedy.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoMap.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoTD32.h"

#include "SlgenModel.h"
#include "SlgenPeFile.h"

#include "tests/crash_report/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace scryer {
namespace {

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct Place {
    std::string unit, className, procedure;
    int32_t line = 0;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& p)
{
    return out << p.unit << " " << p.className << "|" << p.procedure << " " << p.line;
}

std::string FileNamePart(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// addr2line's answers for many addresses in one run.
std::vector<Place> Oracle(const std::string& module, const std::vector<uint32_t>& addresses)
{
    std::string command = "i686-w64-mingw32-addr2line -f -C -e '" + module + "'";
    for (uint32_t address : addresses) {
        char text[16];
        std::snprintf(text, sizeof(text), " 0x%08x", address);
        command += text;
    }
    std::istringstream out(CommandOutput(command));
    std::vector<Place> places;
    for (std::string function, place; std::getline(out, function) && std::getline(out, place);) {
        if (function.rfind("Z", 0) == 0) { // a C++ name addr2line left mangled, its underscore cut
            function = CommandOutput("i686-w64-mingw32-c++filt -n _" + function);
            while (!function.empty() && function.back() == '\n')
                function.pop_back();
        }
        const slgen::Procedure cleaned = slgen::CleanProcedureName(function);
        const size_t colon = place.rfind(':');
        places.push_back({FileNamePart(place.substr(0, colon)), cleaned.className, cleaned.name,
                          std::stoi(place.substr(colon + 1))});
    }
    return places;
}

struct Build {
    const char* name;
    const char* module;
    const char* jclModule; // a copy with the section JCLDEBUG
};

class CrashSlgenCarriers : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override
    {
        kModule = GetParam().module;
        kJclModule = GetParam().jclModule;
        const std::vector<uint8_t> file = FileBytes(kModule);
        const auto pe = slgen::ReadPeFile(file);
        ASSERT_TRUE(pe);
        base_ = pe->imageBase;
        ModuleDataBlock block;
        ASSERT_TRUE(ParseEndOfFileBlock(EndOfFileBlock(ByteView(file)), block));
        auto compiled = std::make_shared<TCompiledDebugData>(std::move(block.debugData), block.version);
        ASSERT_TRUE(compiled->Indexed());
        compiled->SetKey(DeriveKey(""), true);

        auto image = std::make_shared<TBufferModuleImage>(base_, kModule, slgen::LayOutImage(file, *pe));
        const std::vector<uint8_t> jclFile = FileBytes(kJclModule);
        const auto jclPe = slgen::ReadPeFile(jclFile);
        ASSERT_TRUE(jclPe);
        auto jclImage = std::make_shared<TBufferModuleImage>(base_, kJclModule, slgen::LayOutImage(jclFile, *jclPe));
        std::vector<uint8_t> section;
        ASSERT_TRUE(ReadJclDebugSection(*jclImage, section)); // the copy has no file beside it
        sources_.emplace_back("compiled-in", CreateDebugInfoSource<TSLDebugInfoCompiled>(image, compiled));
        sources_.emplace_back("map", CreateDebugInfoSource<TSLDebugInfoMap>(image));
        sources_.emplace_back("jdbg file", CreateDebugInfoSource<TSLDebugInfoJedy>(image));
        sources_.emplace_back("JCLDEBUG section", CreateDebugInfoSource<TSLDebugInfoJedy>(jclImage));
        sources_.emplace_back("td32", CreateDebugInfoSource<TSLDebugInfoTD32>(image));
        for (const auto& [name, source] : sources_)
            ASSERT_TRUE(source->IsLoaded()) << name;
    }

    // Procedure starts of the module's own code and its line rows, each also one byte in.
    std::vector<uint32_t> Addresses() const
    {
        std::set<uint32_t> addresses;
        for (const slgen::Procedure& p :
             slgen::ParseNmOutput(CommandOutput("i686-w64-mingw32-nm -n -C --defined-only " + kModule)))
            if ((p.className + p.name).find("SlgenProbe") != std::string::npos)
                addresses.insert(p.address);
        for (const slgen::Unit& unit :
             slgen::ParseDecodedLines(CommandOutput("i686-w64-mingw32-objdump --dwarf=decodedline " + kModule)))
            if (unit.name == "slgen_module.cpp")
                for (size_t i = 0; i < unit.rows.size(); ++i) {
                    addresses.insert(unit.rows[i].address);
                    const uint32_t next = i + 1 < unit.rows.size() ? unit.rows[i + 1].address : unit.end;
                    if (unit.rows[i].address + 1 < next)
                        addresses.insert(unit.rows[i].address + 1);
                }
        return {addresses.begin(), addresses.end()};
    }

    std::string kModule, kJclModule;
    uint32_t base_ = 0;
    std::vector<std::pair<std::string, std::unique_ptr<TSLDebugInfoSource>>> sources_;
};

TEST_P(CrashSlgenCarriers, EveryCarrierNamesTheModulesCodeAsAddr2lineDoes)
{
    const std::vector<uint32_t> addresses = Addresses();
    const std::vector<Place> expected = Oracle(kModule, addresses);
    ASSERT_EQ(expected.size(), addresses.size());
    size_t checked = 0;
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (expected[i].procedure == "??") // padding after a procedure's code: no function holds it
            continue;
        ++checked;
        SCOPED_TRACE(::testing::Message() << std::hex << addresses[i] << " " << expected[i]);
        for (const auto& [name, source] : sources_) {
            StackEntry frame;
            ASSERT_TRUE(source->FrameAt(addresses[i], frame)) << name;
            EXPECT_EQ((Place{frame.unit, frame.className, frame.procedure, frame.line}), expected[i]) << name;
        }
    }
    EXPECT_GE(checked, 20u); // six procedures and their rows
}

INSTANTIATE_TEST_SUITE_P(Builds, CrashSlgenCarriers,
                         ::testing::Values(Build{"Unoptimised", SLGEN_MODULE, SLGEN_JCL_MODULE},
                                           Build{"Optimised", SLGEN_O2_MODULE, SLGEN_O2_JCL_MODULE}),
                         [](const ::testing::TestParamInfo<Build>& info) { return std::string(info.param.name); });

} // namespace
} // namespace scryer
