// The per-process shared block: the text the client reads from it, whatever the block claims.
#include "middleware_client/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Lays out a block the way the reader expects. The length goes in as four little-endian bytes, and
// a negative length keeps its two's-complement bits, so -1 becomes FF FF FF FF. The text follows
// from offset 4, cut to what the block can hold.
std::vector<uint8_t> Block(int32_t length, const std::string& text, size_t size = orv::ProcessInfoBlockSize)
{
    std::vector<uint8_t> block(size);
    auto u = static_cast<uint32_t>(length);
    // The i < size guard lets the test build a block shorter than four bytes for the
    // too-small-view case.
    for (int i = 0; i < 4 && i < static_cast<int>(size); ++i)
        block[i] = static_cast<uint8_t>(u >> (8 * i));
    std::memcpy(block.data() + 4, text.data(), std::min(text.size(), size - 4));
    return block;
}

} // namespace

TEST(ProcessInfo, BlockNameCarriesTheProcessId)
{
    EXPECT_EQ(orv::ProcessInfoBlockName(4242), "TAMARINDUS_GLOBAL_PROCESS_INFO_4242");
}

TEST(ProcessInfo, TextIsBoundedByTheBlock)
{
    const std::string full(orv::ProcessInfoBlockSize - 4, 'x');
    // The result is bounded by both the stored length and the block's room after the four-byte
    // header, and a negative length yields nothing. So 5 over "hello world" gives "hello", while
    // 0x7FFFFFFF gives exactly the block's text.
    struct Case {
        int32_t length;
        std::string text;
        std::string expected;
    } cases[] = {
        {0, "", ""}, // never written: zeros
        {5, "hello world", "hello"},
        {-1, "abc", ""},
        {0x7FFFFFFF, full, full}, // claims more than the block holds
        {8192, full, full},
    };
    for (const Case& c : cases) {
        auto block = Block(c.length, c.text);
        EXPECT_EQ(orv::ParseProcessInfoBlock(block.data(), block.size()), c.expected) << c.length;
    }
    // A null pointer reads as empty, and so does a three-byte view, which cannot hold the
    // four-byte length.
    EXPECT_EQ(orv::ParseProcessInfoBlock(nullptr, 0), "");
    auto tiny = Block(100, "", 4);
    EXPECT_EQ(orv::ParseProcessInfoBlock(tiny.data(), 3), "");
}

#ifdef _WIN32
TEST(ProcessInfo, ReadsWhatAnotherComponentOfTheProcessWrote)
{
    // Read before any mapping with this name exists.
    EXPECT_EQ(orv::ReadProcessInfoText(), "");
    std::string name = orv::ProcessInfoBlockName(GetCurrentProcessId());
    // A pagefile-backed mapping under the per-process name that the reader opens.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(orv::ProcessInfoBlockSize), name.c_str());
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, orv::ProcessInfoBlockSize));
    ASSERT_NE(view, nullptr);
    auto block = Block(9, "estação 7");
    std::memcpy(view, block.data(), block.size());
    EXPECT_EQ(orv::ReadProcessInfoText(), "estação 7");
    EXPECT_EQ(std::memcmp(view, block.data(), block.size()), 0) << "the reader never writes";
    // Cleared rather than only released: the reader keeps its own view, so the block outlives this
    // handle, and later tests would otherwise still read this text.
    std::memset(view, 0, orv::ProcessInfoBlockSize); // the reader keeps the block mapped
    UnmapViewOfFile(view);
    CloseHandle(mapping);
}
#endif

// The stream's memory is the block itself: what a component writes through it is the text every
// request carries, and it never grows past the block.
TEST(ProcessInfoStream, WritesGoIntoTheBlockAndStopAtItsEnd)
{
    orv::TProcessInfoStream stream;
    ASSERT_NE(stream.Memory(), nullptr);
    EXPECT_EQ(stream.Memory(), orv::ProcessInfoBlock());
    EXPECT_EQ(stream.Size(), static_cast<int64_t>(orv::ProcessInfoBlockSize));

    const std::string text = "posto 12";
    const int32_t length = static_cast<int32_t>(text.size());
    stream.WriteBuffer(&length, 4);
    stream.WriteBuffer(text.data(), length);
    EXPECT_EQ(orv::ReadProcessInfoText(), text);
#ifdef _WIN32
    // Another component maps the block by its name and sees the same bytes.
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, orv::ProcessInfoBlockName(GetCurrentProcessId()).c_str());
    ASSERT_NE(mapping, nullptr);
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, orv::ProcessInfoBlockSize);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(orv::ParseProcessInfoBlock(static_cast<const uint8_t*>(view), orv::ProcessInfoBlockSize), text);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
#endif

    // The stream's size is fixed at the block's, so a larger SetSize is ignored. Writes near the
    // end are cut short: from two bytes before the end, a four-byte write stores two bytes and the
    // next write stores none.
    stream.SetSize(100000);
    EXPECT_EQ(stream.Size(), static_cast<int64_t>(orv::ProcessInfoBlockSize));
    stream.Seek(-2, orv::SeekOrigin::End);
    EXPECT_EQ(stream.Write("abcd", 4), 2);
    EXPECT_EQ(stream.Write("x", 1), 0);
    char tail[4] = {};
    stream.Seek(-2, orv::SeekOrigin::End);
    // Reading four bytes from the same spot returns only the two that lie inside the block.
    EXPECT_EQ(stream.Read(tail, 4), 2);
    EXPECT_EQ(std::string(tail, 2), "ab");

    std::memset(stream.Memory(), 0, orv::ProcessInfoBlockSize); // later requests carry "" again
    EXPECT_EQ(orv::ReadProcessInfoText(), "");
}
