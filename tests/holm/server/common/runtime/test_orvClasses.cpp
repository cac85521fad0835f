#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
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

TEST(MemoryStream, InPlaceWritesMatchWrite)
{
    // Each case writes the same bytes once through Write and once in place, from the same start:
    // inside, across the end, past a gap (zeros, even over bytes a shrink uncovered), and
    // growing past the capacity.
    const struct {
        std::string initial;
        int64_t shrinkTo; // -1: no shrink
        int64_t at;
        std::string bytes;
        int64_t room; // asked for, at least the bytes
    } cases[] = {
        {"abcdef", -1, 1, "XY", 2},
        {"abcdef", -1, 4, "XYZ", 10},
        {"ab", -1, 5, "Z", 1},
        {"abcdef", 1, 4, "Z", 3},
        {"", -1, 0, std::string(100000, 'q'), 100000},
        {"abc", -1, 3, "", 0},
    };
    for (const auto& c : cases) {
        MemoryStream plain(c.initial), inPlace(c.initial);
        if (c.shrinkTo >= 0) {
            plain.SetSize(c.shrinkTo);
            inPlace.SetSize(c.shrinkTo);
        }
        plain.SetPosition(c.at);
        plain.Write(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        uint8_t* room = inPlace.WriteRoomAt(c.at, c.room);
        std::memcpy(room, c.bytes.data(), c.bytes.size());
        inPlace.CommitWrite(static_cast<int64_t>(c.bytes.size()));
        SCOPED_TRACE(c.initial + " at " + std::to_string(c.at));
        EXPECT_EQ(inPlace.Bytes(), plain.Bytes());
        EXPECT_EQ(inPlace.Position(), plain.Position());
    }
    MemoryStream s;
    s.SetPosition(-1);
    EXPECT_THROW(s.WriteRoom(1), EWriteError);
    EXPECT_THROW(s.WriteRoomAt(-2, 1), EWriteError);
}

// Streams grown from a few bytes to tens of megabytes cross from the heap into blocks of their
// own and are grown again there: every byte written stays, at its place, whichever way it came.
TEST(MemoryStream, GrowingToTensOfMegabytesKeepsEveryByte)
{
    std::mt19937 random(29);
    std::string expected;
    MemoryStream s;
    for (int piece = 0; expected.size() < (size_t(24) << 20); ++piece) {
        std::string bytes(4093 + piece % 7, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        if (piece % 2 == 0) {
            s.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        } else {
            std::memcpy(s.WriteRoom(static_cast<int64_t>(bytes.size()) * 2), bytes.data(), bytes.size());
            s.CommitWrite(static_cast<int64_t>(bytes.size()));
        }
        expected += bytes;
    }
    ASSERT_EQ(s.Size(), static_cast<int64_t>(expected.size()));
    EXPECT_TRUE(s.Bytes() == expected);

    // Shrunk and grown again, and written past a gap of megabytes: the uncovered bytes are zeros.
    s.SetSize(5 << 20);
    s.SetSize(6 << 20);
    s.SetPosition(40 << 20);
    s.WriteBuffer("end", 3);
    expected.resize(5 << 20);
    expected.resize(40 << 20, '\0');
    expected += "end";
    EXPECT_TRUE(s.Bytes() == expected);

    // Made whole from bytes that need a large block at once.
    MemoryStream copy(expected);
    EXPECT_TRUE(copy.Bytes() == expected);
}

TEST(FileStream, RoundTripAndMissingFileRaisesOSError)
{
    auto name = (std::filesystem::temp_directory_path() /
                 ("orv_classes_test" + std::to_string(std::random_device{}()) + ".bin"))
                    .string();
    WriteFileBytes(name, std::string("h\0i", 3));
    EXPECT_EQ(ReadFileBytes(name), std::string("h\0i", 3));
    std::remove(name.c_str());
    EXPECT_THROW(FileStream(name, fmOpenRead), EOSError);
}

TEST(Charset, TextsCompileToWindows1252)
{
    EXPECT_EQ(std::string("Operação concluída"), "Opera\xe7\xe3o conclu\xed"
                                                 "da");
}
