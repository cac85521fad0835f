// The exports reader over a hand-made image: names by their ordinals, a forwarder resolved by the
// caller, sorting by address, the below-code flag, and a directory in the image's last section.
#include "tests/crash_report/ByteWriter.h"

#include "crash_report/modules/ModuleImage.h"
#include "crash_report/modules/ReadExportedFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace scryer {
namespace {

constexpr uint32_t kBase = 0x10000000;

// One section (so also the last) at 0x2000 holding the export directory.
std::vector<uint8_t> ImageWithExports(uint32_t flags = 0, uint32_t sectionSize = 0x1000)
{
    std::vector<uint8_t> image(0x3000);
    const uint32_t optional = PutPeHeaders(image, 0, 0, 0x2000, 0x100, {".edata", sectionSize, 0x2000});
    Put32(image, optional + 20, 0x1000); // base of code
    Put32(image, 0x2000, flags);
    Put32(image, 0x2014, 3); // functions
    Put32(image, 0x2018, 3); // names
    Put32(image, 0x201C, 0x2040);
    Put32(image, 0x2020, 0x2050);
    Put32(image, 0x2024, 0x2060);
    Put32(image, 0x2040, 0x1100); // 0: Beta
    Put32(image, 0x2044, 0x2080); // 1: Fwd, a forwarder inside the directory
    Put32(image, 0x2048, 0x0800); // 2: Alpha, below the code
    Put32(image, 0x2050, 0x20A0);
    Put32(image, 0x2054, 0x20A8);
    Put32(image, 0x2058, 0x20B0);
    Put16(image, 0x2060, 2);
    Put16(image, 0x2062, 0);
    Put16(image, 0x2064, 1);
    std::memcpy(&image[0x2080], "KERNEL32.Sleep", 15);
    std::memcpy(&image[0x20A0], "Alpha", 6);
    std::memcpy(&image[0x20A8], "Beta", 5);
    std::memcpy(&image[0x20B0], "Fwd", 4);
    return image;
}

TEST(CrashExports, NamesOrdinalsForwardersAndOrder)
{
    TBufferModuleImage image(kBase, "x.dll", ImageWithExports());
    std::vector<std::string> asked;
    auto resolve = [&](const std::string& name, const std::string& forwarder) {
        asked.push_back(name + "=" + forwarder);
        return uint32_t(0x7777);
    };
    TScryerFunctionsList list;
    ASSERT_TRUE(ReadExportedFunctions(image, resolve, list));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(asked, std::vector<std::string>{"Fwd=KERNEL32.Sleep"});
    EXPECT_EQ(list.Items(0)->name, "Fwd");
    EXPECT_EQ(list.Items(0)->address, 0x7777u);
    EXPECT_EQ(list.Items(1)->name, "Alpha");
    EXPECT_EQ(list.Items(1)->address, kBase + 0x800);
    EXPECT_EQ(list.Items(1)->belowCode, 1);
    EXPECT_EQ(list.Items(2)->name, "Beta");
    EXPECT_EQ(list.Items(2)->address, kBase + 0x1100);
    EXPECT_EQ(list.Items(2)->belowCode, 0);
}

// The module a forwarder text names, as the system takes it: the text before the last point, a
// ".dll" added when it has no extension of its own.
TEST(CrashExports, ForwarderModuleNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"KERNEL32.Sleep", "kernel32.dll"},
        {"NTDLL.RtlAllocateHeap", "ntdll.dll"},
        {"krnl386.exe16.AllocSLCallback", "krnl386.exe16"},
        {"api-ms-win-core-synch-l1-2-0.Sleep", "api-ms-win-core-synch-l1-2-0.dll"},
        {"WS2_32.#1", "ws2_32.dll"},
        {"NoPoint", ""},
        {".Leading", ""},
        {"", ""},
    };
    for (const auto& [forwarder, module] : cases)
        EXPECT_EQ(ForwarderModuleName(forwarder), module) << forwarder;
}

TEST(CrashExports, FlagsOrAMissingSectionGiveNothing)
{
    TScryerFunctionsList list;
    TBufferModuleImage flagged(kBase, "x.dll", ImageWithExports(1));
    EXPECT_FALSE(ReadExportedFunctions(flagged, {}, list));
    TBufferModuleImage outside(kBase, "x.dll", ImageWithExports(0, 0)); // no section holds the directory
    EXPECT_FALSE(ReadExportedFunctions(outside, {}, list));
    EXPECT_EQ(list.Count(), 0u);
}

} // namespace
} // namespace scryer
