// Modules that the generator gave a data block still load and run, and the library finds the
// block in each carrier and names their code from the compiled-in data.
#include "crash_report/FindModuleInfo.h"
#include "crash_report/LibraryVersion.h"
#include "crash_report/ModuleData.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

namespace scryer {
namespace {

using Probe = int(__stdcall*)(int, int);

TEST(CrashSlgenWin, GeneratedBlocksLoadInBothCarriers)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::filesystem::path folder = std::filesystem::path(self).parent_path();
    for (const char* name : {"slgen_end.dll", "slgen_resource.dll"}) {
        SCOPED_TRACE(name);
        HMODULE module = LoadLibraryA((folder / name).string().c_str());
        ASSERT_NE(module, nullptr);
        FARPROC exported = GetProcAddress(module, "SlgenProbeStd@8");
        if (!exported)
            exported = GetProcAddress(module, "SlgenProbeStd");
        auto probe = reinterpret_cast<Probe>(reinterpret_cast<void*>(exported));
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe(3, 1), 3 * 3 + 4 * 3 + 1); // the code still runs
        const uint32_t handle = uint32_t(uintptr_t(module));
        EXPECT_EQ(ModuleDataVersion(handle), kLibraryVersion);
        TScryerModulesList modules;
        TScryerModuleInfo* record = FindModuleInfo(modules, handle);
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(record->debugData);
        EXPECT_EQ(record->options->Values().TerminateAction, 0);
        EXPECT_EQ(record->options->Values().DialogStyle, 0);
        std::unique_ptr<IModuleImage> image = OpenLoadedModuleImage(handle);
        StackEntry entry;
        ASSERT_TRUE(DecodeLineTable(*record, uint32_t(uintptr_t(probe)), image.get(), entry));
        EXPECT_EQ(entry.unit, "slgen_module.cpp");
        EXPECT_EQ(entry.procedure, "SlgenProbeStd");
        EXPECT_EQ(entry.line, 42);
        EXPECT_EQ(entry.offset, 0); // GCC's frame prologue (55 89 E5) counts as one
        FreeLibrary(module);
    }
}

} // namespace
} // namespace scryer
