#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>

using namespace orv;

TEST(MemoryStream, ExactReadPastEndRaisesReadError)
{
    MemoryStream s("abc");
    char buffer[4];
    try {
        s.ReadBuffer(buffer, 4);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
}

TEST(MemoryStream, WriteBeyondEndGrowsAndSetSizeCutsPosition)
{
    MemoryStream s;
    s.SetPosition(3);
    s.WriteBuffer("xy", 2);
    EXPECT_EQ(s.Bytes(), std::string("\0\0\0xy", 5));
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(s.Size(), 2);
}

TEST(MemoryStream, BytesUncoveredAfterShrinkingReadAsZeros)
{
    // Capacity outlives a shrink: the old bytes must not come back through SetSize or a gap.
    MemoryStream s("abcdef");
    s.SetSize(1);
    s.SetSize(3);
    EXPECT_EQ(s.Bytes(), std::string("a\0\0", 3));
    s.SetSize(1);
    s.SetPosition(4);
    s.WriteBuffer("z", 1);
    EXPECT_EQ(s.Bytes(), std::string("a\0\0\0z", 5));
    s.Clear();
    s.SetSize(2);
    EXPECT_EQ(s.Bytes(), std::string("\0\0", 2));
}

TEST(FileStream, RoundTripAndMissingFileRaisesOSError)
{
    auto name = (std::filesystem::temp_directory_path() / ("orv_classes_test" + std::to_string(std::random_device{}()) + ".bin")).string();
    WriteFileBytes(name, std::string("h\0i", 3));
    EXPECT_EQ(ReadFileBytes(name), std::string("h\0i", 3));
    std::remove(name.c_str());
    EXPECT_THROW(FileStream(name, fmOpenRead), EOSError);
}

TEST(Charset, TextsCompileToWindows1252)
{
    EXPECT_EQ(std::string("Operação concluída"), "Opera\xe7\xe3o conclu\xed" "da");
}
