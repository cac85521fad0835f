/*
 * Checks the stream helpers: TorvStream's framing (a 4-byte little-endian length followed by the
 * bytes) and its readers, TSubStream windows, TBits and its stream form, the sorted TorvTagBag,
 * and CopyStreams chunking, transfer brackets and progress. It also checks TorvBlobStream over a
 * fake blob source and CopyFromIStream from a COM stream. Many tests are tables of cases, and the
 * expected bytes and messages in them are exact.
 */
#include "holm/server/common/runtime/COM.h"
#include "holm/server/common/streams/orvStreams.h"
#include "tests/holm/server/common/streams/BytesIStream.h"
#include "tests/holm/server/common/streams/StreamTestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace orv;
using orvtest::Hex;
using orvtest::MessageOf;
using orvtest::NewBytesIStream;
using orvtest::Unhex;

// --- TorvStream framing ---------------------------------------------------------------------

TEST(TorvStream, WritesLittleEndianFraming)
{
    // A default TorvStream writes into a MemoryStream it creates itself, which WrappedStream
    // exposes below.
    TorvStream s;
    s.WriteString("");
    s.WriteString("abc");
    s.WriteInteger(-2);
    s.WriteRaw("xy");
    MemoryStream other("hi");
    other.SetPosition(1);
    // Writes a length of 2 and then "hi", even though the position is 1.
    s.WriteStream(other); // whole content, whatever its position
    auto* memory = static_cast<MemoryStream*>(s.WrappedStream());
    // "" becomes a zero length. "abc" becomes 03000000 followed by its bytes. -2 is feffffff in
    // little-endian two's complement. WriteRaw adds no prefix.
    EXPECT_EQ(Hex(memory->Bytes()), "00000000"
                                    "03000000616263"
                                    "feffffff"
                                    "7879"
                                    "020000006869");
}

enum class Reader { String, DataString, NullTerm };

// One row of the reader table. An empty message means the read must succeed with result.
struct FramingCase {
    const char* what;
    const char* hex;
    Reader reader;
    std::string result;  // when no error
    std::string message; // the error's text
};

TEST(TorvStream, ReadersGoldenTable)
{
    const std::string rs = "Invalid string size reading string in TorvStream.ReadString";
    const std::string rd = "Invalid string size reading string in TorvStream.ReadDataString";
    const std::string rn = "Invalid string size reading string in TorvStream.ReadStringWithNullTerm";
    const std::string readError = "Stream read error";
    // The readers differ on bad data. With only 3 length bytes, or a claim of 10 bytes with 5
    // present, ReadDataString raises a read error where the others report an invalid size. With a
    // claim of 0x10000 or -1, all three report the size error. ReadStringWithNullTerm's result
    // ends with a '\0'.
    const FramingCase cases[] = {
        {"abc", "03000000 616263", Reader::String, "abc", ""},
        {"abc", "03000000 616263", Reader::DataString, "abc", ""},
        {"abc", "03000000 616263", Reader::NullTerm, std::string("abc\0", 4), ""},
        {"empty", "00000000", Reader::String, "", ""},
        {"empty", "00000000", Reader::NullTerm, std::string("\0", 1), ""},
        {"3 length bytes", "030000", Reader::String, "", rs},
        {"3 length bytes", "030000", Reader::DataString, "", readError},
        {"3 length bytes", "030000", Reader::NullTerm, "", rn},
        {"0x10000 past end", "00000100 6162", Reader::String, "", rs},
        {"0x10000 past end", "00000100 6162", Reader::DataString, "", rd},
        {"0x10000 past end", "00000100 6162", Reader::NullTerm, "", rn},
        {"10 with 5 bytes", "0a000000 6162636465", Reader::String, "", rs},
        {"10 with 5 bytes", "0a000000 6162636465", Reader::DataString, "", readError},
        {"10 with 5 bytes", "0a000000 6162636465", Reader::NullTerm, "", rn},
        {"length -1", "ffffffff 6162", Reader::String, "", rs},
        {"length -1", "ffffffff 6162", Reader::DataString, "", rd},
        {"length -1", "ffffffff 6162", Reader::NullTerm, "", rn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " / reader " + std::to_string(int(c.reader)));
        TorvStream s(new MemoryStream(Unhex(c.hex)), true);
        auto read = [&] {
            switch (c.reader) {
            case Reader::String: return s.ReadString();
            case Reader::DataString: return s.ReadDataString();
            case Reader::NullTerm: return TorvStream::ReadStringWithNullTerm(s);
            }
            // Every Reader value returns inside the switch, so this return only keeps the lambda
            // returning on all paths.
            return std::string();
        };
        if (c.message.empty()) {
            EXPECT_EQ(read(), c.result);
        } else if (c.message == readError) {
            EXPECT_EQ(MessageOf<EReadError>(read), c.message);
        } else {
            EXPECT_EQ(MessageOf<EStreamError>(read), c.message);
        }
    }
}

TEST(TorvStream, LongStringsReadWhenPresentAndFromTricklingStreams)
{
    // 0x12345 bytes is more than 0x10000, so a long length is accepted when the data really is
    // there.
    std::string big(0x12345, 'q');
    TorvStream out;
    out.WriteString(big);
    out.WriteString("tail");
    auto bytes = static_cast<MemoryStream*>(out.WrappedStream())->Bytes();

    TorvStream in(new MemoryStream(bytes), true);
    EXPECT_EQ(in.ReadDataString(), big);
    EXPECT_EQ(in.ReadString(), "tail");

    // A stream handing out 3 bytes per call still yields whole strings.
    TorvStream trickle(new orvtest::TrickleStream(bytes, 3), true);
    EXPECT_EQ(trickle.ReadString(), big);
    EXPECT_EQ(TorvStream::ReadStringWithNullTerm(trickle), std::string("tail\0", 5));
}

TEST(TorvStream, CopyAndSkipBlock)
{
    // The first block "abc" is copied, which leaves the position at 7. Skipping "xy" moves to 7 +
    // 4 + 2 = 13. The last block claims 5 bytes but has only 2.
    MemoryStream source(Unhex("03000000 616263 02000000 7879 05000000 6162"));
    MemoryStream target;
    TorvStream::CopyBlock(source, target);
    EXPECT_EQ(target.Bytes(), "abc");
    TorvStream::SkipBlock(source);
    EXPECT_EQ(source.Position(), 13);
    // The last block claims 5 bytes and holds 2.
    int64_t at = source.Position();
    EXPECT_EQ(MessageOf<EReadError>([&] { TorvStream::SkipBlock(source); }), "Stream read error");
    // The failed skip moved the position, so it is reset to test CopyBlock on the same short
    // block.
    source.SetPosition(at);
    EXPECT_EQ(MessageOf<EReadError>([&] { TorvStream::CopyBlock(source, target); }), "Stream read error");
}

// --- TSubStream -----------------------------------------------------------------------------

struct SubSeekCase {
    // The window's size; 0 means the window has no upper limit.
    int64_t size;
    int64_t from; // window position before the seek
    SeekOrigin origin;
    int64_t offset;
    int64_t result;
    // The expected inner position, which is the window start of 5 plus the clamped result.
    int64_t inner;
};

TEST(TSubStream, SeekTable)
{
    // Positions are clamped to the range [0, size] when a size is set, for example 12 from the
    // start gives 10. With size 0 there is no upper clamp, and End always gives 0.
    const SubSeekCase cases[] = {
        {10, 0, SeekOrigin::Beginning, 3, 3, 8},
        {10, 0, SeekOrigin::Beginning, -2, 0, 5},
        {10, 0, SeekOrigin::Beginning, 12, 10, 15},
        {10, 4, SeekOrigin::Current, 2, 6, 11},
        {10, 4, SeekOrigin::Current, -9, 0, 5},
        {10, 0, SeekOrigin::End, -3, 7, 12},
        {10, 0, SeekOrigin::End, 5, 10, 15},
        {0, 0, SeekOrigin::Beginning, 12, 12, 17}, // unbounded: no upper clamp
        {0, 3, SeekOrigin::Current, 4, 7, 12},
        {0, 0, SeekOrigin::End, 0, 0, 5}, // the end of an unbounded window is its start
        {0, 0, SeekOrigin::End, 4, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " origin " + std::to_string(int(c.origin)) + " offset " +
                     std::to_string(c.offset));
        MemoryStream inner("0123456789ABCDEFGHIJ");
        TSubStream sub(&inner, false, c.size, 5);
        sub.Seek(c.from, SeekOrigin::Beginning);
        EXPECT_EQ(sub.Seek(c.offset, c.origin), c.result);
        EXPECT_EQ(inner.Position(), c.inner);
    }
    MemoryStream inner("0123");
    TSubStream sub(&inner, false, 2, 1);
    // An origin value of 3 is outside the three SeekOrigin values and is refused.
    EXPECT_EQ(MessageOf<EStreamError>([&] { sub.Seek(0, static_cast<SeekOrigin>(3)); }),
              "Invalid Origin in TSubStream.Seek");
}

TEST(TSubStream, ReadsClampToWindowAndWritesAreRefused)
{
    auto* inner = new MemoryStream("0123456789ABCDEFGHIJ");
    // Creating the window moves the inner stream to the window start at 5.
    TSubStream sub(inner, true, 10, 5);
    EXPECT_EQ(inner->Position(), 5);
    char buffer[32] = {};
    // Asking for 32 bytes gives only the 10 inside the window, and the next read returns 0.
    EXPECT_EQ(sub.Read(buffer, 32), 10);
    EXPECT_EQ(std::string(buffer, 10), "56789ABCDE");
    EXPECT_EQ(sub.Read(buffer, 1), 0);
    EXPECT_EQ(sub.Size(), 10);
    EXPECT_THROW(sub.Write("x", 1), EStreamError);
    EXPECT_THROW(sub.SetSize(3), EStreamError);
    // The refused Write and SetSize calls left the inner bytes unchanged.
    EXPECT_EQ(inner->Bytes(), "0123456789ABCDEFGHIJ");
}

TEST(TSubStream, TwoWindowsOverOneStreamReadInterleaved)
{
    MemoryStream inner("0123456789ABCDEFGHIJ");
    // Interleaved reads come out right, so each window keeps its own offset and does not depend on
    // the inner stream's position.
    TSubStream first(&inner, false, 5, 0);
    TSubStream second(&inner, false, 5, 10);
    std::string got;
    char b[2];
    for (int i = 0; i < 2; ++i) {
        first.ReadBuffer(b, 2);
        got.append(b, 2);
        second.ReadBuffer(b, 2);
        got.append(b, 2);
    }
    EXPECT_EQ(got, "01AB23CD");
}

// --- TBits ----------------------------------------------------------------------------------

TEST(TBits, GrowsWithSetBitsAndChecksIndexes)
{
    TBits bits;
    // 33 bits take two 32-bit words (8 bytes), and the new bits read as set.
    bits.SetSize(33);
    EXPECT_EQ(bits.ByteSize(), 8);
    for (int i = 0; i <= 32; ++i)
        EXPECT_TRUE(bits.Get(i)) << i;
    bits.SetAll(false);
    // Growing to 71 bits adds a third word, making 12 bytes. Bits 64 to 69 in the new word read as
    // set, and bit 63 in the old word stays cleared.
    bits.Set(70, false); // grows to 71: the added word reads as set, the old ones keep their bits
    EXPECT_EQ(bits.Size(), 71);
    EXPECT_EQ(bits.ByteSize(), 12);
    EXPECT_FALSE(bits.Get(63));
    EXPECT_TRUE(bits.Get(64));
    EXPECT_TRUE(bits.Get(69));
    EXPECT_FALSE(bits.Get(70));
    // Index 99 is past the size of 71, and negative indexes and sizes are refused too.
    EXPECT_EQ(MessageOf<EBitsError>([&] { bits.Get(99); }), "Bit index out of bounds");
    EXPECT_THROW(bits.Get(-1), EBitsError);
    EXPECT_THROW(bits.Set(-1, true), EBitsError);
    EXPECT_THROW(bits.SetSize(-1), EBitsError);
}

TEST(TBits, StreamForm)
{
    TBits bits;
    bits.SetSize(33);
    bits.SetAll(false);
    bits.Set(0, true);
    bits.Set(32, true);
    MemoryStream s;
    bits.WriteToStream(s);
    // The stream form is one count byte (8) followed by the words in little-endian order. Bit 0
    // and bit 32 each give 01000000.
    EXPECT_EQ(Hex(s.Bytes()), "08"
                              "01000000"
                              "01000000");
    s.SetPosition(0);
    TBits back;
    back.ReadFromStream(s);
    // Reading back rounds the size up to whole words, so 33 bits come back as 64.
    EXPECT_EQ(back.Size(), 64); // whole words
    EXPECT_TRUE(back.Get(0));
    EXPECT_FALSE(back.Get(1));
    EXPECT_TRUE(back.Get(32));

    TBits widest;
    // 2016 bits are 63 words, or 252 bytes, plus the count byte, which makes 253. 2017 bits need
    // 256 bytes, a count one byte cannot hold.
    widest.SetSize(2016);
    MemoryStream w;
    widest.WriteToStream(w);
    EXPECT_EQ(w.Size(), 253);
    widest.SetSize(2017);
    EXPECT_THROW(widest.WriteToStream(w), EBitsError);
}

TEST(TBits, CorruptCountsAreRefused)
{
    // Neither 3 nor 255 bytes is a whole number of 4-byte words, and both raise EBitsError.
    // Announcing 8 bytes with only 4 present raises EReadError.
    struct Case {
        const char* hex;
        bool readError; // else EBitsError
    } cases[] = {
        {"03 aabbcc", false}, {"ff", false}, {"08 01000000", true}, // 8 announced, 4 present
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        MemoryStream s(Unhex(c.hex));
        TBits bits;
        if (c.readError)
            EXPECT_THROW(bits.ReadFromStream(s), EReadError);
        else
            EXPECT_THROW(bits.ReadFromStream(s), EBitsError);
    }
}

// --- TorvTagBag -----------------------------------------------------------------------------

TEST(TorvTagBag, SortedCaseInsensitivelyFirstDuplicateKeptGolden)
{
    TorvTagBag bag;
    EXPECT_TRUE(bag.Add("beta", "2"));
    EXPECT_TRUE(bag.Add("Alpha", "1"));
    // Names are compared without regard to case, so the duplicate is refused and the first value
    // "1" is kept.
    EXPECT_FALSE(bag.Add("ALPHA", "x"));
    EXPECT_TRUE(bag.Add("_z", "3")); // '_' sorts before letters of either case
    EXPECT_TRUE(bag.Add("gamma", ""));
    EXPECT_EQ(bag.Value("alpha"), "1");
    EXPECT_TRUE(bag.Contains("GAMMA"));
    EXPECT_FALSE(bag.Contains("delta"));

    MemoryStream s;
    bag.SaveToStream(s);
    // The count (4) is followed by name and value pairs in sorted order, each length-prefixed: _z,
    // Alpha, beta, gamma. The empty value for gamma is a zero length.
    EXPECT_EQ(Hex(s.Bytes()), "04000000"
                              "020000005f7a"
                              "0100000033"
                              "05000000416c706861"
                              "0100000031"
                              "0400000062657461"
                              "0100000032"
                              "0500000067616d6d61"
                              "00000000");

    TorvTagBag back;
    back.Add("stale", "gone");
    s.SetPosition(0);
    // Loading replaces the bag's contents, so "stale" disappears. Names keep the case they were
    // saved with.
    back.LoadFromStream(s);
    ASSERT_EQ(back.Count(), 4);
    EXPECT_EQ(back[1].name, "Alpha");
    EXPECT_FALSE(back.Contains("stale"));

    TorvTagBag empty;
    MemoryStream e;
    empty.SaveToStream(e);
    EXPECT_EQ(Hex(e.Bytes()), "00000000");
}

TEST(TorvTagBag, LoadKeepsFirstDuplicateAndRejectsShortData)
{
    // "A" and "a" are the same name, so the second pair is dropped.
    MemoryStream dup(Unhex("02000000 0100000041 0100000031 0100000061 0100000032"));
    TorvTagBag bag;
    bag.LoadFromStream(dup);
    ASSERT_EQ(bag.Count(), 1);
    EXPECT_EQ(bag.Value("a"), "1");

    // A count of 0x7fffffff with one tag present ends at the data, not after 2^31 steps.
    MemoryStream forged(Unhex("ffffff7f 0100000041 0100000031"));
    EXPECT_EQ(MessageOf<EStreamError>([&] { bag.LoadFromStream(forged); }),
              "Invalid string size reading string in TorvStream.ReadString");
}

// --- CopyStreams ----------------------------------------------------------------------------

namespace {

// A remote target (or source) that logs the transfer: "begin", "W<n>" per write, "end".
class RecordingRemote : public TorvRemoteStream {
public:
    // Wraps a MemoryStream and logs each Read and Write with its count, along with the
    // BeginTransfer and EndTransfer calls.
    explicit RecordingRemote(std::string_view bytes = {}) : data(bytes) {}
    int32_t Read(void* buffer, int32_t count) override
    {
        log.push_back("R" + std::to_string(count));
        return data.Read(buffer, count);
    }
    int32_t Write(const void* buffer, int32_t count) override
    {
        log.push_back("W" + std::to_string(count));
        return data.Write(buffer, count);
    }
    int64_t Seek(int64_t offset, SeekOrigin origin) override { return data.Seek(offset, origin); }
    void BeginTransfer() override { log.push_back("begin"); }
    void EndTransfer() override { log.push_back("end"); }

    MemoryStream data;
    std::vector<std::string> log;
};

} // namespace

TEST(CopyStreams, ChunkSizesAndTransferBracket)
{
    std::string payload(10000, 'p');
    MemoryStream source(payload);
    RecordingRemote remote;
    std::vector<int> percents;
    // Count 0 copies everything. A remote target gets 4096-byte chunks: 4096, 4096 and 1808.
    CopyStreams(source, remote, 0, [&](TorvRecordset*, int32_t p) { percents.push_back(p); });
    EXPECT_EQ(remote.log, (std::vector<std::string>{"begin", "W4096", "W4096", "W1808", "end"}));
    EXPECT_EQ(remote.data.Bytes(), payload);
    // Percentages are rounded down: 4096 of 10000 is 40.96, giving 40, and 8192 gives 81.
    EXPECT_EQ(percents, (std::vector<int>{40, 81, 100}));

    // Plain streams copy in 61440-byte chunks; a remote source also means 4096.
    MemoryStream big(std::string(130000, 'b'));
    orvtest::CountingStream plain(StreamKind::Other);
    // 130000 bytes in 61440-byte chunks are two full chunks plus 7120 bytes, which makes three
    // writes.
    CopyStreams(big, plain, 0);
    EXPECT_EQ(plain.writes, 3);
    EXPECT_EQ(plain.Size(), 130000);

    RecordingRemote remoteSource(std::string(5000, 'r'));
    MemoryStream sink;
    // A remote source also gets 4096-byte chunks: 4096 and then 904.
    CopyStreams(remoteSource, sink, 5000);
    EXPECT_EQ(remoteSource.log, (std::vector<std::string>{"R4096", "R904"}));
}

TEST(CopyStreams, CountZeroCopiesAllFromStartAndShortSourcesFail)
{
    MemoryStream source("0123456789");
    source.SetPosition(6);
    MemoryStream all;
    // Count 0 copies the whole source from offset 0, not from the position of 6.
    CopyStreams(source, all, 0);
    EXPECT_EQ(all.Bytes(), "0123456789");

    const std::string copyError = "Stream copy error at orvStreams.CopyStreams";
    struct Case {
        size_t available;
        int64_t count;
        std::vector<std::string> log;
    } cases[] = {
        {100, 200, {"begin", "W100", "end"}}, // runs dry in the loop
        {70000, 80000, {"begin", "end"}},     // refused before copying: past a known end
    };
    // In both cases the target's BeginTransfer and EndTransfer are still logged. Only the first
    // case gets its available 100 bytes written before the error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        MemoryStream shortSource(std::string(c.available, 's'));
        RecordingRemote remote;
        EXPECT_EQ(MessageOf<EStreamError>([&] { CopyStreams(shortSource, remote, c.count); }), copyError);
        EXPECT_EQ(remote.log, c.log);
    }
}

TEST(CopyStreams, ProgressOncePerIntegerPercent)
{
    // With 300 one-byte reads, each percent takes 3 bytes. The callback still fires exactly once
    // for each value from 1 to 100.
    orvtest::TrickleStream source(std::string(300, 't'), 1); // one byte a read
    MemoryStream target;
    std::vector<int> percents;
    CopyStreams(source, target, 300, [&](TorvRecordset*, int32_t p) { percents.push_back(p); });
    ASSERT_EQ(percents.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(percents[static_cast<size_t>(i)], i + 1);
}

// --- TorvBlobStream -------------------------------------------------------------------------

namespace {

// The blob source keeps its fields in a map. Asking about a field that is not in the map inserts
// an empty optional, which reads as null.
class FakeBlobSource : public IorvBlobSource {
public:
    bool BlobFieldIsNull(int32_t field) override { return !fields[field].has_value(); }
    std::string_view BlobEditBuffer(int32_t field) override { return *fields[field]; }
    Stream& BlobDataStream() override { return data; }
    void StoreBlobField(int32_t field, std::string_view bytes) override { stored[field] = std::string(bytes); }
    std::string BlobFieldName(int32_t field) override { return "F" + std::to_string(field); }

    std::map<int32_t, std::optional<std::string>> fields;
    MemoryStream data;
    std::map<int32_t, std::string> stored;
};

// Reads from offset 0 and shrinks the result to the count actually read, treating a negative
// return as 0.
std::string ReadAll(Stream& s)
{
    std::string out(static_cast<size_t>(s.Size()), '\0');
    s.SetPosition(0);
    out.resize(static_cast<size_t>(std::max(s.Read(out.data(), static_cast<int32_t>(out.size())), 0)));
    return out;
}

} // namespace

TEST(TorvBlobStream, ReadsFromEditBufferOrDataStream)
{
    FakeBlobSource source;
    source.fields[1] = "hello";
    source.fields[2] = std::nullopt;
    // With true, the blob comes from the field's edit buffer, "hello".
    TorvBlobStream fromBuffer(source, true, TorvBlobStream::ReadMode, 1);
    EXPECT_EQ(fromBuffer.FieldName(), "F1");
    EXPECT_EQ(ReadAll(fromBuffer), "hello");
    fromBuffer.Seek(-2, SeekOrigin::End);
    char tail[8];
    // After seeking to 2 before the end, a request for 8 bytes gets only the 2 that remain.
    EXPECT_EQ(fromBuffer.Read(tail, 8), 2);
    EXPECT_EQ(std::string(tail, 2), "lo");
    TorvBlobStream nullField(source, true, TorvBlobStream::ReadMode, 2);
    EXPECT_EQ(nullField.Size(), 0);

    // The first 9 bytes are written: "xx", a 4-byte length of 3 at offset 2, and "abc". The
    // trailing 7979 is left out.
    source.data.WriteBuffer(Unhex("7878 03000000 616263 7979").data(), 9);
    source.data.SetPosition(7);
    TorvBlobStream fromData(source, false, TorvBlobStream::ReadMode, 2);
    EXPECT_EQ(ReadAll(fromData), "abc");
    // Reading the blob from the data stream leaves that stream's position at 7, where it was
    // before.
    EXPECT_EQ(source.data.Position(), 7); // the record set's own position is kept

    // A length prefix running past the data stream is refused at creation.
    source.data.SetPosition(2);
    // Replacing the length at offset 2 with 0x7fffffff makes the constructor refuse the blob.
    source.data.WriteBuffer(Unhex("ffffff7f").data(), 4);
    EXPECT_THROW(TorvBlobStream(source, false, TorvBlobStream::ReadMode, 2), EorvBlobStreamError);
    EXPECT_THROW(TorvBlobStream(source, false, TorvBlobStream::ReadMode, -4), EorvBlobStreamError);
}

TEST(TorvBlobStream, ReadModeRefusesWritesAndWriteModeStoresThroughField)
{
    FakeBlobSource source;
    source.fields[0] = "x";
    TorvBlobStream reader(source, true, TorvBlobStream::ReadMode, 0);
    EXPECT_EQ(MessageOf<EorvBlobStreamError>([&] { reader.Write("a", 1); }), "Can not write to stream!");
    EXPECT_EQ(MessageOf<EorvBlobStreamError>([&] { reader.SetSize(0); }), "Can not set size of a read only stream!");

    {
        // In write mode, Commit passes the bytes written so far to StoreBlobField, and the
        // destructor stores the full content again.
        TorvBlobStream writer(source, false, TorvBlobStream::WriteMode, 3);
        writer.WriteBuffer("new ", 4);
        writer.Commit();
        EXPECT_EQ(source.stored[3], "new ");
        writer.WriteBuffer("data", 4);
    } // closing stores the rest too
    EXPECT_EQ(source.stored[3], "new data");
}

// --- CopyFromIStream ------------------------------------------------------------------------

TEST(CopyFromIStream, WholeStreamCountedPartAndShortSource)
{
    std::string payload(70000, 'i');
    // The last byte differs from the others, so a copy that drops the end would fail the check.
    payload[69999] = 'z';
    IComStream* source = NewBytesIStream(payload);
    ASSERT_NE(source, nullptr);
    source->Seek(5, kSeekSet, nullptr);
    MemoryStream all;
    // Count 0 copies the whole stream from the start, even though the position was 5.
    CopyFromIStream(source, all, 0); // all of it, from the start
    EXPECT_EQ(all.Bytes(), payload);

    source->Seek(69990, kSeekSet, nullptr);
    MemoryStream part;
    // Ten bytes from 69990 are exactly the last ten.
    CopyFromIStream(source, part, 10);
    EXPECT_EQ(part.Bytes(), payload.substr(69990));

    source->Seek(69995, kSeekSet, nullptr);
    MemoryStream beyond;
    // Only 5 bytes remain after 69995, so asking for 10 raises EStreamError.
    EXPECT_EQ(MessageOf<EStreamError>([&] { CopyFromIStream(source, beyond, 10); }),
              "Erro lendo stream em \"CopyStreams\"");
    // Release drops the test's reference to the COM stream.
    source->Release();
}
