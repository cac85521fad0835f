/*
 * Checks the buffered stream wrappers over a counting backing stream. A long random run compares
 * TorvBufferedStream with a plain MemoryStream model at window capacities 0, 16 and 8192. Other
 * tests pin down how the capacity depends on the backing stream's kind, how many reads and writes
 * reach the backing stream, and how a stream supplied late through OnGetStream behaves. The
 * temporary-stream tests cover when TorvBufferedTempStream moves from its memory window to a file
 * and how long TTempStream files live. The last tests cover ResolveStreamFileName, which names a
 * stream's file or copies the stream into a new kept file.
 */
#include "holm/server/common/streams/orvStreams.h"
#include "tests/holm/server/common/streams/StreamTestUtil.h"

#include <gtest/gtest.h>

#include <random>

using namespace orv;
using orvtest::CountingStream;
using orvtest::FileExists;
using orvtest::MessageOf;

namespace {

// Reads the whole stream from offset 0 and then restores the saved position, because the random
// test compares Position right after calling this.
std::string Contents(Stream& s)
{
    int64_t at = s.Position();
    // A zero Size gives an empty string, and the read that follows asks for 0 bytes.
    std::string out(static_cast<size_t>(s.Size()), '\0');
    s.SetPosition(0);
    s.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
    s.SetPosition(at);
    return out;
}

} // namespace

// Random Read/Write/Seek/SetSize/Flush against a plain memory stream: after every step the
// buffered stream shows the same size, position and (every few steps) bytes; at the end the
// backing stream holds exactly the model's bytes.
TEST(TorvBufferedStream, BehavesLikeAMemoryStreamForAnyCapacity)
{
    // The three capacities are an unbuffered File stream (0, as the capacity table below shows), a
    // tiny window and a typical window.
    for (int32_t capacity : {0, 16, 8192}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        // The seed depends on the capacity, so each capacity gets its own sequence and every run
        // repeats it exactly.
        std::mt19937 random(20261212u + static_cast<uint32_t>(capacity));
        // Returns a value in [0, n), so n must be positive; every caller passes at least 1, such
        // as Size() + 40 or a span of 96 or more.
        auto below = [&](int64_t n) { return static_cast<int64_t>(random() % static_cast<uint64_t>(n)); };
        // The backing stream already holds bytes, so the first reads and overwrites hit data the
        // window has not loaded. The model starts from a copy of those same bytes.
        CountingStream backing(StreamKind::File, "seed bytes already in the stream");
        MemoryStream model(backing.Bytes());
        TorvBufferedStream buffered(&backing, capacity);
        // Lengths around the capacity exercise window fits, overflows and write-throughs.
        const int64_t span = std::max<int32_t>(capacity, 32) * 3;
        // Mostly the record set's small fields, sometimes more than a window.
        auto Length = [&] { return below(4) == 0 ? below(span / 2) + 1 : below(8) + 1; };
        std::string chunk;
        // below(10) sets the mix of operations: values 0 to 3 write (40%), 4 to 6 read (30%), 7
        // and 8 seek (20%), and 9 resizes or flushes.
        for (int step = 0; step < 4000; ++step) {
            switch (below(10)) {
            case 0:
            case 1:
            case 2:
            case 3: { // write
                chunk.resize(static_cast<size_t>(Length()));
                for (char& c : chunk)
                    c = static_cast<char>('a' + below(26));
                buffered.WriteBuffer(chunk.data(), static_cast<int32_t>(chunk.size()));
                model.WriteBuffer(chunk.data(), static_cast<int32_t>(chunk.size()));
                break;
            }
            case 4:
            case 5:
            case 6: { // read inside the data
                // Reads stay inside the model's data because reading past the end raises
                // EReadError, as the lazy-stream test shows.
                int64_t room = model.Size() - model.Position();
                if (room <= 0)
                    break;
                // n is at least 1, because room is positive here and Length() is never below 1.
                int32_t n = static_cast<int32_t>(std::min<int64_t>(room, Length()));
                std::string got(static_cast<size_t>(n), '\0'), want(static_cast<size_t>(n), '\0');
                buffered.ReadBuffer(got.data(), n);
                model.ReadBuffer(want.data(), n);
                ASSERT_EQ(got, want) << "step " << step;
                break;
            }
            case 7:
            case 8: { // seek, sometimes past the end
                // Mostly close to the position or the end, where windows meet.
                int64_t to = below(3) == 0   ? below(model.Size() + 40)
                             : below(2) == 0 ? std::max<int64_t>(model.Position() + below(21) - 10, 0)
                                             : model.Size() + below(6);
                // below(3) picks one of the first three SeekOrigin values, so every origin gets
                // tested.
                auto origin = static_cast<SeekOrigin>(below(3));
                // The offset is converted so that all three origins reach the same target. For
                // example, with size 50, position 20 and target 55, Current uses 35 and End uses
                // 5.
                int64_t offset = origin == SeekOrigin::Beginning ? to
                                 : origin == SeekOrigin::Current ? to - model.Position()
                                                                 : to - model.Size();
                // Seek returns the new position, which may lie past the end, so both streams must
                // report the same value.
                ASSERT_EQ(buffered.Seek(offset, origin), model.Seek(offset, origin)) << "step " << step;
                break;
            }
            default: // resize, or flush
                // One default step in four flushes (about 2.5% of all steps). The rest set a size
                // anywhere up to span bytes past the current end, which either cuts or grows the
                // stream.
                if (below(4) == 0) {
                    buffered.Flush();
                } else {
                    int64_t to = below(model.Size() + span);
                    buffered.SetSize(to);
                    model.SetSize(to);
                }
            }
            // Size and position are compared after every step, and that includes steps that only
            // flushed.
            ASSERT_EQ(buffered.Size(), model.Size()) << "step " << step;
            ASSERT_EQ(buffered.Position(), model.Position()) << "step " << step;
            // The full contents are compared on step 0 and every 97th step after it. Contents
            // seeks and restores the position, so the next step is unaffected.
            if (step % 97 == 0) {
                ASSERT_EQ(Contents(buffered), model.Bytes()) << "step " << step;
            }
        }
        // Flushing pushes any bytes still in the window into the backing stream before that stream
        // is compared on its own.
        buffered.Flush();
        EXPECT_EQ(backing.Bytes(), model.Bytes());
    }
}

// Over Memory the capacity is always 0. File keeps the size asked for, including 0. Other raises
// 16 up to 512 and keeps 8192.
TEST(TorvBufferedStream, CapacityFollowsTheUnderlyingKind)
{
    struct Case {
        StreamKind kind;
        int32_t asked;
        int32_t capacity;
    } cases[] = {
        {StreamKind::Memory, 8192, 0}, // no buffering over memory
        {StreamKind::File, 16, 16},      {StreamKind::Other, 16, 512},
        {StreamKind::Other, 8192, 8192}, {StreamKind::File, 0, 0},
    };
    for (const auto& c : cases) {
        CountingStream backing(c.kind);
        TorvBufferedStream buffered(&backing, c.asked);
        EXPECT_EQ(buffered.Capacity(), c.capacity) << int(c.kind) << " " << c.asked;
    }
}

// Writing 2048 four-byte integers fills the 8192-byte window exactly, and nothing reaches the
// backing stream yet.
TEST(TorvBufferedStream, SmallWritesReachTheStreamOnlyWhenTheWindowIsFull)
{
    CountingStream backing(StreamKind::File);
    {
        TorvBufferedStream buffered(&backing, 8192);
        for (int32_t i = 0; i < 2048; ++i)
            buffered.WriteBuffer(&i, 4);
        EXPECT_EQ(backing.writes, 0);
        EXPECT_EQ(buffered.Size(), 8192);
        // The 8193rd byte forces the full window out in a single write. That byte stays in the
        // window until the destructor's flush, which gives the size of 8193.
        buffered.WriteBuffer("x", 1); // the full window goes out in one write
        EXPECT_EQ(backing.writes, 1);
    } // flushes on destruction
    EXPECT_EQ(backing.Size(), 8193);
    {
        // A second wrapper over the same backing stream reads the 2048 integers back, and the
        // whole window comes from one backing read.
        TorvBufferedStream buffered(&backing, 8192);
        buffered.SetPosition(0);
        int32_t value = -1;
        for (int32_t i = 0; i < 2048; ++i) {
            buffered.ReadBuffer(&value, 4);
            ASSERT_EQ(value, i);
        }
        EXPECT_EQ(backing.reads, 1); // one window load
    }

    // Memory streams get capacity 0, so each of the 10 writes goes straight through.
    CountingStream memory(StreamKind::Memory);
    TorvBufferedStream unbuffered(&memory, 8192);
    for (int32_t i = 0; i < 10; ++i)
        unbuffered.WriteBuffer(&i, 4);
    EXPECT_EQ(memory.writes, 10);
}

// The wrapper starts with no stream and gets it from OnGetStream the first time it needs it. The
// handler must run only once across several reads.
TEST(TorvBufferedStream, ReadingPastTheEndRaisesAndGetStreamIsAskedOnce)
{
    int asked = 0;
    auto* source = new MemoryStream("abcdef");
    TorvBufferedStream lazy(nullptr, 16, true);
    lazy.OnGetStream = [&](TorvBufferedStream&, Stream*& stream) {
        ++asked;
        stream = source;
    };
    char b[8];
    lazy.ReadBuffer(b, 3);
    lazy.ReadBuffer(b + 3, 3);
    EXPECT_EQ(std::string(b, 6), "abcdef");
    EXPECT_EQ(asked, 1);
    // The source holds 6 bytes and all of them have been read, so one more byte raises EReadError.
    EXPECT_EQ(MessageOf<EReadError>([&] { lazy.ReadBuffer(b, 1); }), "Stream read error");
}

// --- Temporary streams ----------------------------------------------------------------------

TEST(TorvBufferedTempStream, CreatesItsFileOnlyWhenTheWindowOverflows)
{
    // Each case runs on a fresh temporary stream and records whether a file exists afterwards. Up
    // to 8192 bytes stay in the memory window, and any size or write past that creates the file.
    struct Case {
        const char* what;
        void (*act)(TorvBufferedTempStream&);
        bool file;
    } cases[] = {
        {"10 bytes", [](TorvBufferedTempStream& s) { s.WriteBuffer("0123456789", 10); }, false},
        {"size 8192", [](TorvBufferedTempStream& s) { s.SetSize(8192); }, false},
        {"write past 8192",
         [](TorvBufferedTempStream& s) {
             s.WriteBuffer("0123456789", 10);
             // A 4-byte write at 8190 ends at 8194, which is past the 8192-byte window, so even
             // this small write moves the data to a file.
             s.Seek(8190, SeekOrigin::Beginning);
             s.WriteBuffer("abcd", 4);
         },
         true},
        {"size 8193", [](TorvBufferedTempStream& s) { s.SetSize(8193); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TorvBufferedTempStream s;
        c.act(s);
        // UnderlyingStream becomes non-null only once a file has been created.
        EXPECT_EQ(s.UnderlyingStream() != nullptr, c.file);
    }

    // Data survives the move from window to file, and grown bytes read as zeros.
    TorvBufferedTempStream s;
    s.WriteBuffer("0123456789", 10);
    // Cutting to 2 and growing back to 12 must leave bytes 2 to 11 as zeros, not the old
    // "23456789".
    s.SetSize(2);
    s.SetSize(12); // the cut bytes do not come back
    // Writing at 9000 goes past the window, so the 12 bytes kept in memory must be carried into
    // the new file.
    s.Seek(9000, SeekOrigin::Beginning);
    s.WriteBuffer("tail", 4);
    ASSERT_NE(s.UnderlyingStream(), nullptr);
    EXPECT_EQ(s.UnderlyingStream()->Kind(), StreamKind::File);
    std::string all = Contents(s);
    // The size is 9000 + 4. Only the first 12 bytes and the tail are checked; the gap between them
    // is not.
    EXPECT_EQ(all.size(), 9004u);
    EXPECT_EQ(all.substr(0, 12), std::string("01\0\0\0\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(all.substr(9000), "tail");
}

// A TTempStream made from a mode alone generates an "orvSTR" name, and its file disappears when
// the object is destroyed.
TEST(TTempStream, FileLivesWhileOpenAndGoesOnClose)
{
    std::string name;
    {
        TTempStream temp(fmOpenReadWrite | fmShareDenyNone);
        name = temp.FileName();
        EXPECT_NE(name.find("orvSTR"), std::string::npos);
        EXPECT_EQ(temp.Kind(), StreamKind::File);
        temp.WriteBuffer("data", 4);
        EXPECT_TRUE(FileExists(name)); // (Wine keeps no temporary attribute to look at)
    }
    EXPECT_FALSE(FileExists(name));

    // Kept files stay, and opening an existing file keeps its bytes (open-always).
    std::string kept = MakeTempFileName();
    {
        // With false as the second argument the file stays after closing. The test removes it
        // itself at the end.
        TTempStream first(kept, false, fmOpenReadWrite | fmShareDenyNone);
        first.WriteBuffer("kept", 4);
    }
    {
        // Reopening the same name read-only still finds the 4 bytes written before.
        TTempStream again(kept, false, fmOpenRead | fmShareDenyNone);
        char b[4];
        again.ReadBuffer(b, 4);
        EXPECT_EQ(std::string(b, 4), "kept");
    }
    EXPECT_TRUE(FileExists(kept));
    std::remove(kept.c_str());
}

TEST(TTempStream, InvalidModesAreRefused)
{
    // Each of these three mode values must make the constructor raise EStreamError with "Invalid
    // file mode".
    for (uint32_t mode : {0x03u, 0x50u, 0xF2u}) {
        EXPECT_EQ(MessageOf<EStreamError>([&] { TTempStream t(mode); }), "Invalid file mode") << mode;
    }
}

// The flag-8 hand-off: the writer's delete-on-close file is opened a second time by name for
// reading; both handles work and the file goes when the last one closes.
TEST(TTempStream, SecondOpenOfADeleteOnCloseFileSharesIt)
{
    // Ten bytes would stay in the memory window on their own. ResolveStreamFileName must move them
    // into a file and return that file's name.
    TorvBufferedTempStream data;
    data.WriteBuffer("row images", 10);
    std::string name = ResolveStreamFileName(data);
    auto* file = dynamic_cast<TTempStream*>(data.UnderlyingStream());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(name, file->FileName());
    {
        // A second handle opened by name while the writer still holds the file must see the
        // writer's bytes.
        TTempStream reader(name, true, fmOpenRead | fmShareDenyNone);
        char b[10];
        reader.ReadBuffer(b, 10);
        EXPECT_EQ(std::string(b, 10), "row images");
        // ResolveStreamFileName looks through a TorvStream wrapper to the file stream it wraps.
        TorvStream wrapper(&reader);
        EXPECT_EQ(ResolveStreamFileName(wrapper), name);
    }
    // The reader closed at the end of the block above. Releasing the writer's file closes the last
    // handle, so the file must be gone.
    data.FreeStream();
    EXPECT_FALSE(FileExists(name));
}

// A stream with no file of its own is copied in full into a new "orvSTR" file that stays on disk,
// whatever its position was. The test deletes the file afterwards.
TEST(ResolveStreamFileName, OtherStreamsAreCopiedIntoAKeptFile)
{
    MemoryStream memory("memory bytes");
    memory.SetPosition(3);
    std::string name = ResolveStreamFileName(memory);
    EXPECT_NE(name.find("orvSTR"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(name), "memory bytes");
    std::remove(name.c_str());
}
