// The loaders against this test program's own loaded image: its headers, its file name, unreadable
// ranges, and a map file placed beside it.
#include "tests/crash_report/FormatFixtures.h"

#include "crash_report/modules/ModuleFiles.h"
#include "crash_report/modules/PeHeaders.h"
#include "crash_report/modules/debuginfo/OpenDebugInfoSource.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoMap.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace scryer {
namespace {

TEST(CrashModuleImageWin, ReadsTheLoadedImageAndRefusesUnreadableRanges)
{
    // GetModuleHandleA(nullptr) gives the running test program's own base, so the loader is
    // exercised on a live image whose file name and section layout are known.
    const uintptr_t handle = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
    const auto image = OpenLoadedModuleImage(handle);
    ASSERT_TRUE(image);
    // Base() is 32 bits wide, so the handle is cut to its low 32 bits before comparing.
    EXPECT_EQ(image->Base(), static_cast<uint32_t>(handle));
    EXPECT_NE(image->FileName().find("crash_formats_tests.exe"), std::string::npos);
    const auto headers = ReadPeHeaders(*image);
    ASSERT_TRUE(headers);
    ASSERT_FALSE(headers->sections.empty());
    EXPECT_TRUE(headers->sections[0].NameIs(".text"));
    EXPECT_EQ(headers->sections[0].virtualAddress, 0x1000u);
    uint8_t byte = 0;
    // An address far beyond this image must make Read return false instead of faulting, and handle
    // 0 must give no image at all.
    EXPECT_FALSE(image->Read(0x7FFF0000, &byte, 1));
    EXPECT_FALSE(OpenLoadedModuleImage(0));
}

TEST(CrashModuleImageWin, ChooserFindsAMapBesideTheLoadedModule)
{
    const uintptr_t handle = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
    // The map path is derived from the loaded module's own file name, so the chooser finds the
    // fixture exactly where it looks for a map beside the module.
    const std::string map = DebugFileBeside(OpenLoadedModuleImage(handle)->FileName(), ".map");
    {
        std::ofstream out(map, std::ios::binary);
        out << fixtures::kMap;
    }
    std::unique_ptr<TSLDebugInfoSource> slot;
    const bool opened = OpenDebugInfoSource(handle, slot);
    // The file is removed before any assertion, so a failing check never leaves the map beside the
    // test program.
    std::remove(map.c_str());
    ASSERT_TRUE(opened);
    ASSERT_NE(dynamic_cast<TSLDebugInfoMap*>(slot.get()), nullptr);
    TSLLocationInfo info;
    ASSERT_TRUE(slot->LocationAt(static_cast<uint32_t>(handle) + 0x1000 + 0x7D5, info));
    EXPECT_EQ(info.procedureName, "t1.leaf");
    EXPECT_EQ(info.line, 21);
}

} // namespace
} // namespace scryer
