// Modules that the generator gave debug data still load and run, and the library finds the data
// in each carrier at run time: the compiled-in tables of a block (at the end of the file or in the
// SLDATA resource), and the map, JDBG file, JCLDEBUG section and TD32 file of modules without one.
#include "crash_report/base/LibraryVersion.h"
#include "crash_report/modules/FindModuleInfo.h"
#include "crash_report/modules/ModuleData.h"
#include "crash_report/modules/StackEntryNames.h"
#include "crash_report/modules/ScryerStackList.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoCompiled.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoJedy.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoMap.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoTD32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>

namespace scryer {
namespace {

using Probe = int(__stdcall*)(int, int);

// A generated copy of the probe module, loaded from beside the test program.
class LoadedProbe {
public:
    explicit LoadedProbe(const char* name)
    {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        module_ = LoadLibraryA((std::filesystem::path(self).parent_path() / name).string().c_str());
        FARPROC exported = module_ ? GetProcAddress(module_, "SlgenProbeStd@8") : nullptr;
        if (module_ && !exported)
            exported = GetProcAddress(module_, "SlgenProbeStd");
        probe_ = reinterpret_cast<Probe>(reinterpret_cast<void*>(exported));
    }
    ~LoadedProbe()
    {
        if (module_)
            FreeLibrary(module_);
    }
    LoadedProbe(const LoadedProbe&) = delete;
    LoadedProbe& operator=(const LoadedProbe&) = delete;

    Probe probe() const { return probe_; }
    uint32_t handle() const { return uint32_t(uintptr_t(module_)); }
    uint32_t probeAddress() const { return uint32_t(uintptr_t(probe_)); }

private:
    HMODULE module_ = nullptr;
    Probe probe_ = nullptr;
};

TEST(CrashSlgenWin, GeneratedBlocksLoadInBothCarriers)
{
    for (const char* name : {"slgen_end.dll", "slgen_resource.dll"}) {
        SCOPED_TRACE(name);
        LoadedProbe loaded(name);
        ASSERT_NE(loaded.probe(), nullptr);
        EXPECT_EQ(loaded.probe()(3, 1), 3 * 3 + 4 * 3 + 1); // the code still runs
        EXPECT_EQ(ModuleDataVersion(loaded.handle()), kLibraryVersion);
        TScryerModulesList modules;
        TScryerModuleInfo* record = FindModuleInfo(modules, loaded.handle());
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(record->debugData);
        EXPECT_EQ(record->options->Values().TerminateAction, 0);
        EXPECT_EQ(record->options->Values().DialogStyle, 0);
        ASSERT_NE(dynamic_cast<const TSLDebugInfoCompiled*>(record->debugSource.get()), nullptr);
        StackEntry entry;
        ASSERT_TRUE(record->debugSource->FrameAt(loaded.probeAddress(), entry));
        EXPECT_EQ(entry.unit, "slgen_module.cpp");
        EXPECT_EQ(entry.procedure, "SlgenProbeStd");
        EXPECT_EQ(entry.line, 42);
        EXPECT_EQ(entry.offset, 0); // GCC's frame prologue (55 89 E5) counts as one
        // A unit of the library itself (its names compared without case) is the module alone.
        const std::vector<std::string> own = {"Processing.cpp", "SLGEN_MODULE.CPP", "zlib.cpp"};
        StackEntry cut = entry;
        ASSERT_TRUE(CutBackOwnUnit(cut, own));
        EXPECT_EQ(cut.kind, 1);
        EXPECT_EQ(cut.unit, "");
        EXPECT_EQ(cut.procedure, "");
        EXPECT_EQ(cut.line, 0);
    }
}

TEST(CrashSlgenWin, ModulesWithoutABlockAreNamedFromTheirExternalCarrier)
{
    struct Case {
        const char* module;
        std::function<bool(const TSLDebugInfoSource&)> isExpectedKind;
    };
    const Case cases[] = {
        {"slgen_map.dll", [](const auto& s) { return dynamic_cast<const TSLDebugInfoMap*>(&s) != nullptr; }},
        {"slgen_tds.dll", [](const auto& s) { return dynamic_cast<const TSLDebugInfoTD32*>(&s) != nullptr; }},
        {"slgen_jdbg.dll", [](const auto& s) { return dynamic_cast<const TSLDebugInfoJedy*>(&s) != nullptr; }},
        {"slgen_jcldebug.dll", [](const auto& s) { return dynamic_cast<const TSLDebugInfoJedy*>(&s) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        LoadedProbe loaded(c.module);
        ASSERT_NE(loaded.probe(), nullptr);
        EXPECT_EQ(loaded.probe()(3, 1), 3 * 3 + 4 * 3 + 1);
        EXPECT_EQ(ModuleDataVersion(loaded.handle()), 0);
        TScryerModulesList modules;
        TScryerModuleInfo* record = FindModuleInfo(modules, loaded.handle());
        ASSERT_NE(record, nullptr);
        EXPECT_FALSE(record->debugData);
        ASSERT_TRUE(record->debugSource);
        EXPECT_TRUE(c.isExpectedKind(*record->debugSource));
        TSLLocationInfo info;
        ASSERT_TRUE(record->debugSource->LocationAt(loaded.probeAddress() + 6, info)); // inside line 43
        EXPECT_EQ(info.unitName, "slgen_module.cpp");
        EXPECT_EQ(info.sourceName, "slgen_module.cpp");
        EXPECT_EQ(info.procedureName, "SlgenProbeStd");
        EXPECT_EQ(info.line, 43);
        EXPECT_EQ(info.offset, 1);
    }
    // The section is in the loaded image itself: no file beside the module holds it.
    LoadedProbe section("slgen_jcldebug.dll");
    std::vector<uint8_t> data;
    EXPECT_TRUE(ReadJclDebugSection(*OpenLoadedModuleImage(section.handle()), data));
    EXPECT_TRUE(TSLBinDebugScanner::IsValidData(data));
}

// Data locked with a password that the module's exported event gives: the variant with the
// exception record when the module exports it, else the plain one.
TEST(CrashSlgenWin, LockedDataAsksTheModulesOwnPasswordEvent)
{
    for (const auto& [name, asked] : {std::pair{"slgen_password_ex.dll", "x"}, {"slgen_password_plain.dll", "p"}}) {
        SCOPED_TRACE(name);
        LoadedProbe loaded(name);
        ASSERT_NE(loaded.probe(), nullptr);
        TScryerModulesList modules;
        TScryerModuleInfo* record = FindModuleInfo(modules, loaded.handle());
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(record->debugData);
        EXPECT_EQ(record->passwordAccepted, 1);
        EXPECT_EQ(record->password, "secret");
        using Asked = const char*(__stdcall*)();
        auto events = reinterpret_cast<Asked>(
            reinterpret_cast<void*>(GetProcAddress(HMODULE(uintptr_t(loaded.handle())), "PasswordEventsAsked")));
        ASSERT_NE(events, nullptr);
        EXPECT_STREQ(events(), asked);
        StackEntry entry;
        ASSERT_TRUE(record->debugSource);
        ASSERT_TRUE(record->debugSource->FrameAt(loaded.probeAddress(), entry));
        EXPECT_EQ(entry.unit, "slgen_module.cpp");
        EXPECT_EQ(entry.procedure, "SlgenProbeStd");
    }
}

} // namespace
} // namespace scryer
