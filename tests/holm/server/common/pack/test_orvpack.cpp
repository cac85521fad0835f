// The package protocol over a scripted connection: exact request and reply bytes, the send
// buffer, reply blocks, hostile replies and transport faults.
#include "holm/server/common/pack/orvPackTexts.h"
#include "holm/server/common/pack/orvpack.h"
#include "tests/holm/server/common/pack/PackTestUtil.h"
#include "holm/server/common/runtime/orvClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

using namespace orv;
using namespace orvtest;

namespace {

// Reads a reply as the client does; the connection's input is the reply.
struct ClientSide {
    // The scripted connection holds the whole reply as its input; after a read, readPos shows how
    // far the reader got and written shows anything it sent back.
    PackTestConn conn;
    // Starts as a kRows request header, and ReadReply updates it from the reply, so tests read
    // replyKind, step and progressSum here afterwards.
    TorvRequestHeader header = Header(kRows);
    std::string error;
    // Built over Catalog(), so a record set in the reply that names kRows finds its fields by
    // name.
    NamedRecordset result{Catalog()};

    explicit ClientSide(std::string input) { conn.input = std::move(input); }
    // A time-out of 0 leaves the package's own time-out unset and is passed as 0 to
    // ReceiveSignature. ASSERT_EQ in a void function only returns from Read, so a wrong signature
    // makes the test fail without reading the reply.
    void Read(int32_t timeoutMs = 0)
    {
        // A new package on each call, while conn and its readPos carry over from call to call.
        TorvPackage package(conn);
        if (timeoutMs)
            package.SetTimeout(timeoutMs);
        TorvPackageReader reader(package);
        ASSERT_EQ(package.ReceiveSignature(timeoutMs), sig_request);
        reader.ReadReply(header, error, &result);
    }
};

// --- Header ---------------------------------------------------------------------------------

TEST(PackHeader, EveryFieldAtItsOffsetAndPaddingZero)
{
    // Each field gets a distinct value, so a field written at the wrong offset shows up in the
    // byte comparison.
    TorvRequestHeader h = Header(kFixUpdates, 2);
    h.reserved = 0x0A0B0C0D;
    h.mode = 3;
    h.step = 30;
    h.progressSum = 99;
    h.compression = 1;
    uint8_t raw[132];
    // Filling with 0xEE first means any padding byte that Encode does not write shows as EE rather
    // than the expected zero.
    std::memset(raw, 0xEE, sizeof raw);
    h.Encode(raw);
    std::string expected = HeaderBytes(0x01020304, kFixUpdates, 7, 2, 3, 30, 99, 1);
    // HeaderBytes leaves bytes 112 to 115 zero, and the reserved field is written there, so the
    // expected bytes get it patched in.
    expected.replace(112, 4, Int(0x0A0B0C0D));
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(raw), 132)), Hex(expected));

    // Decoding the same bytes checks the round trip for the name, step and reserved fields.
    TorvRequestHeader back = TorvRequestHeader::Decode(raw);
    EXPECT_EQ(back.CommandName(), kFixUpdates);
    EXPECT_EQ(back.step, 30);
    EXPECT_EQ(back.reserved, 0x0A0B0C0D);
}

TEST(PackHeader, NameIsCutAndAPeersLengthByteClampedTo100)
{
    TorvRequestHeader h;
    // 150 characters are given and only the first 100 are kept.
    h.SetCommandName(std::string(150, 'X'));
    EXPECT_EQ(h.CommandName(), std::string(100, 'X'));
    uint8_t raw[132] = {};
    // A length byte of 255 is more than the name area holds; decoding reads only 100 characters,
    // bytes 5 to 104.
    raw[4] = 255;
    std::memset(raw + 5, 'Y', 103); // the bytes after the name are padding and version
    EXPECT_EQ(TorvRequestHeader::Decode(raw).CommandName(), std::string(100, 'Y'));
}

// --- Golden bytes ---------------------------------------------------------------------------

TEST(PackGolden, FixUpdatesRequest)
{
    TorvRecordset params; // the system's dictionary beside the program
    params.SetInterfaceName(kFixUpdates);
    params.Append();
    params.SetFieldByName("COD_BANCO", "237");
    params.SetFieldByName("START_CEP", "01000000");
    params.SetFieldByName("END_CEP", "01999999");
    params.SetFieldByName("CLEAR", true);
    params.Post();
    // The row's bytes come from the record set's own data stream, so the expected package checks
    // framing and not the row encoding; n is their length.
    const std::string row = DataBytes(params);
    const int32_t n = static_cast<int32_t>(row.size());

    PackTestConn conn;
    // The peer's acknowledgement is queued up front, because SendEndOfData reads it; readPos of 6
    // afterwards shows that exactly that much was read.
    conn.input = kAck;
    TorvPackage package(conn);
    TorvPackageWriter writer(package);
    package.SendSignature();
    writer.WriteHeader(Header(kFixUpdates), "");
    writer.WriteCommandAsRecordset(&params, false, false);
    writer.EndHeader();
    package.SendEndOfData();

    // Each Int is four little-endian bytes: signature, 1002 with the header length 132, the
    // header, 1003 with its text length, the 1001 record set block, then 1004 to end the data.
    const std::string expected = "ORV1" + Int(1002) + Int(132) +
                                 HeaderBytes(0x01020304, kFixUpdates, 7, 0, 0, 0, 0, 0) + Int(1003) +
                                 Int(0) +                                      // empty header text
                                 Int(1001) + Bytes({1, 0}) + Int(4) + Int(0) + // version, flags 0, no tags
                                 Int(n) + row + Int(8) + Int(0) + Int(n) +     // one row and its index entry
                                 Int(1004);
    EXPECT_EQ(Hex(conn.written), Hex(expected));
    EXPECT_EQ(conn.readPos, 6u) << "RECVOK read";
    // State 0 after a confirmed end of data.
    EXPECT_EQ(package.State(), 0);
}

TEST(PackGolden, Kind3ReplyAndTheClientsAcknowledgement)
{
    // A kind 3 reply carries no record set, so the empty header text is followed directly by 1004.
    const std::string reply = ReplyBytes({{Header(kFixUpdates, 3), {}, ""}});
    EXPECT_EQ(Hex(reply), Hex("ORV1" + Int(1002) + Int(132) + HeaderBytes(0x01020304, kFixUpdates, 7, 3, 0, 0, 0, 0) +
                              Int(1003) + Int(0) + Int(1004)));

    ClientSide client(reply);
    client.Read();
    EXPECT_EQ(client.header.replyKind, 3);
    EXPECT_EQ(client.result.RecordCount(), 0);
    // The reader stops exactly at the end mark and takes nothing past it.
    EXPECT_EQ(client.conn.readPos, reply.size());
    // A second package on the same connection sends the acknowledgement; written equal to kAck
    // also shows that reading the reply wrote nothing.
    TorvPackage package(client.conn);
    package.SendAck();
    EXPECT_EQ(client.conn.written, kAck);
}

// --- Send buffer ----------------------------------------------------------------------------

struct BufferCase {
    // Bytes passed to one WriteBuffered call.
    int32_t bytes;
    // Write sizes expected before Flush, then after it.
    std::vector<int32_t> beforeFlush;
    std::vector<int32_t> afterFlush;
};

class PackBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(PackBuffer, GoesOutWhenTheFillReaches4095)
{
    const BufferCase& c = GetParam();
    PackTestConn conn;
    TorvPackage package(conn);
    std::string data(static_cast<size_t>(c.bytes), '\0');
    // A position-dependent pattern rather than zeros, so misplaced or reordered bytes fail the
    // final comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    package.WriteBuffered(data.data(), c.bytes);
    EXPECT_EQ(conn.writes, c.beforeFlush);
    package.Flush();
    EXPECT_EQ(conn.writes, c.afterFlush);
    EXPECT_EQ(conn.written, data);
}

// 4095 bytes go out at once; 4094 wait for Flush; 10000 bytes go out as 4095 plus 4095 while
// buffering, and Flush sends the remaining 1810.
INSTANTIATE_TEST_SUITE_P(Pack, PackBuffer,
                         ::testing::Values(BufferCase{4095, {4095}, {4095}}, BufferCase{4094, {}, {4094}},
                                           BufferCase{10000, {4095, 4095}, {4095, 4095, 1810}}));

// --- Replies --------------------------------------------------------------------------------

TEST(PackReply, SecondHeaderBlockReplacesTheRowsAndItsStepIsAdded)
{
    ReplyBlock first{Header(kRows, 1), {"a", "b"}, ""};
    first.header.step = 5;
    ReplyBlock second{Header(kRows, 1), {"c"}, ""};
    second.header.step = 7;
    second.header.progressSum = 100;
    // The first block's rows a and b are replaced by the second block's row c.
    ClientSide client(ReplyBytes({first, second}));
    client.Read();
    EXPECT_EQ(Names(client.result), std::vector<std::string>{"c"});
    // 107 is the last block's progressSum of 100 plus its step of 7; the first block's step of 5
    // is not kept in it.
    EXPECT_EQ(client.header.progressSum, 107);
    EXPECT_EQ(client.header.step, 7);
}

TEST(PackReply, ErrorTextOfKind2)
{
    // The CR LF inside the text is expected to come back unchanged.
    ClientSide client(ReplyBytes({{Header(kRows, 2), {}, "linha 1\r\nlinha 2"}}));
    client.Read();
    EXPECT_EQ(client.error, "linha 1\r\nlinha 2");
    EXPECT_EQ(client.result.RecordCount(), 0);
}

TEST(PackReply, MissingAcknowledgementReconnectsAndSaysSo)
{
    PackTestConn conn;
    // Six bytes, the length of the acknowledgement, but not the acknowledgement itself.
    conn.input = "RECVNO";
    TorvPackage package(conn);
    package.SendSignature();
    EXPECT_EQ(ErrorOf([&] { package.SendEndOfData(); }), texts::NotConfirmed);
    // The unconfirmed end of data reconnects exactly once before raising NotConfirmed.
    EXPECT_EQ(conn.reconnects, 1);
}

TEST(PackReply, ServerSkipsKeepAliveAnswersBeforeTheAcknowledgement)
{
    PackTestConn conn;
    // Two 1007 answers come before the acknowledgement; with the flag true both are skipped, and
    // readPos at the end shows everything was consumed.
    conn.input = Int(1007) + Int(1007) + kAck;
    TorvPackage package(conn);
    package.SendSignature();
    package.SendEndOfData(true);
    EXPECT_EQ(conn.readPos, conn.input.size());

    PackTestConn strict;
    // Without the flag, a single 1007 where the acknowledgement belongs counts as no confirmation.
    strict.input = Int(1007) + kAck;
    TorvPackage client(strict);
    client.SendSignature();
    EXPECT_EQ(ErrorOf([&] { client.SendEndOfData(); }), texts::NotConfirmed);
}

// --- Hostile replies ------------------------------------------------------------------------

struct HostileCase {
    // Label printed with a failing expectation.
    const char* what;
    // Bytes the peer sends after the ORV1 signature.
    std::string afterSignature;
    std::string error;
};

// A complete header block with id 1, version 0, the given kind and compression and an empty header
// text, so a case only has to add the block's body.
std::string Block(int kind, int compression = 0)
{
    return Int(1002) + Int(132) + HeaderBytes(1, kRows, 0, kind, 0, 0, 0, compression) + Int(1003) + Int(0);
}

class PackHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(PackHostile, EndsInAnErrorWithoutCrashOrAllocation)
{
    const HostileCase& c = GetParam();
    FakeClock clock; // the silent peer's waits pass at once
    ClockScope scope(clock);
    ClientSide client("ORV1" + c.afterSignature);
    EXPECT_EQ(ErrorOf([&] { client.Read(100); }), c.error) << c.what;
    // A silent peer may cost one 100 ms time-out at most, never several in a row.
    EXPECT_LE(clock.SleptMs(), 100) << "no more than one time-out waited";
    // A rejected reply leaves no rows in the result.
    EXPECT_EQ(client.result.RecordCount(), 0);
}

const std::string kInconsistent = texts::InconsistentPackage;
// The 0x7FFFFFFF lengths are the largest positive int32; the test name expects them to be refused
// rather than allocated. The last case stops inside the record set, so silence ends it in the
// receive time-out.
const HostileCase kHostile[] = {
    {"1003 where a header belongs", Int(1003) + Int(0), kInconsistent},
    {"header of 133 bytes", Int(1002) + Int(133), kInconsistent},
    {"error text of 2^31-1 bytes", Block(2) + Int(1000) + Int(0x7FFFFFFF), kInconsistent},
    {"header text of 2^31-1 bytes", Int(1002) + Int(132) + std::string(132, '\0') + Int(1003) + Int(0x7FFFFFFF),
     kInconsistent},
    {"record set block code 1003", Block(1) + Int(1003), kInconsistent},
    {"chunk of 2^31-1 bytes", Block(1, 1) + Int(1006) + Int(0x7FFFFFFF), kInconsistent},
    {"chunk inflating to 5000 bytes", Block(1, 1) + Int(1006) + Int(7) + Bytes({0x40, 0x80, 0, 0, 0x13, 0x78, 'x'}),
     kInconsistent},
    {"chunk copying from before its start", Block(1, 1) + Int(1006) + Int(5) + Bytes({0x40, 0x80, 0, 0, 0x10}),
     kInconsistent},
    {"record set naming files", Block(1) + Int(1001) + Bytes({1, 8}) + Int(4) + Int(0) + Bytes({1, 0}) + "x",
     "A recordset stream that names files is accepted only from a local hand-off"},
    {"reply cut short", Block(1) + Int(1001) + Bytes({1, 0}) + Int(4), texts::ReceiveTimeout},
};

INSTANTIATE_TEST_SUITE_P(Pack, PackHostile, ::testing::ValuesIn(kHostile));

TEST(PackHostile, AbortWhereABlockBelongsIsItsOwnError)
{
    // -1 where a block code belongs raises EPackageAborted, not the inconsistent package error.
    ClientSide client("ORV1" + Block(1) + Int(-1));
    EXPECT_THROW(client.Read(100), EPackageAborted);
}

// --- Transport faults -----------------------------------------------------------------------

TEST(PackFaults, OneByteReadsAndShortWritesStillCarryEverything)
{
    ClientSide client(ReplyBytes({{Header(kRows, 1), {"um", "dois", "tres"}, ""}}));
    // Every read returns a single byte, so each length and code in the reply arrives split across
    // reads.
    client.conn.readMax = 1;
    client.Read();
    EXPECT_EQ(Names(client.result), (std::vector<std::string>{"um", "dois", "tres"}));

    FakeClock clock;
    ClockScope scope(clock);
    PackTestConn conn;
    // Each write takes at most 100 bytes, so 250 bytes need three writes: 100, 100 and 50.
    conn.writeMax = 100;
    TorvPackage package(conn);
    const std::string data(250, 'z');
    package.WriteBuffered(data.data(), 250);
    package.Flush();
    EXPECT_EQ(conn.written, data);
    EXPECT_EQ(conn.writes, (std::vector<int32_t>{100, 100, 50}));
    // Two 30 ms waits, one between each pair of the three writes.
    EXPECT_EQ(clock.SleptMs(), 60) << "30 ms between the writes";
}

TEST(PackFaults, APeerThatTakesNothingTimesTheSendOutAndReconnects)
{
    FakeClock clock;
    ClockScope scope(clock);
    // A connection whose Write always reports 0 bytes taken, so a send never makes progress.
    struct Stuck : PackTestConn {
        int32_t Write(const void*, int32_t) override { return 0; }
    } stuck;
    TorvPackage blocked(stuck);
    blocked.WriteBuffered("ORV1", 4);
    try {
        blocked.Flush(1000);
        ADD_FAILURE() << "a send nobody takes ended";
    } catch (const EPackageError& e) {
        EXPECT_EQ(e.Message(), texts::ReceiveTimeout);
    }
    EXPECT_EQ(stuck.reconnects, 1);
    // The send waits at least its full 1000 ms and stops within one 30 ms step after it.
    EXPECT_GE(clock.SleptMs(), 1000);
    EXPECT_LE(clock.SleptMs(), 1030) << "gives up at the first look past its time";
}

TEST(PackBandwidth, ACompressedTransferBeyondTheRateWaitsItsShareOnTheClock)
{
    FakeClock clock;
    ClockScope scope(clock);
    TBandWidthControl::SetRate(1000); // 1030 bytes a second once the 3 % margin is added
    TBandWidthControl control;
    control.Start();
    // 515 bytes at 1030 bytes a second take half a second, so 500 ms are waited.
    control.Account(515);
    EXPECT_EQ(clock.SleptMs(), 500);
    // 515 plus 1545 is 2060 bytes, two seconds at this rate, so the clock stands at 2000 ms in
    // all.
    control.Account(1545);
    EXPECT_EQ(clock.SleptMs(), 2000) << "waits in steps of at most half a second";
    clock.Advance(5000);
    // 3090 bytes in all need 3 seconds, and 7 have passed (2 waited plus 5 advanced), so nothing
    // more is waited.
    control.Account(1030);
    EXPECT_EQ(clock.SleptMs(), 2000) << "time that passed without sending counts";
    TBandWidthControl::SetRate(0);
    // With the rate set to 0, even 2^30 bytes cause no wait.
    control.Account(1 << 30);
    EXPECT_EQ(clock.SleptMs(), 2000) << "no rate: no waiting";
}

TEST(PackFaults, LostConnectionReconnectsAndRaisesNoConnection)
{
    PackTestConn writing;
    // Position 0 makes the very first write report a lost connection.
    writing.lostWriteAt = 0;
    TorvPackage sender(writing);
    EXPECT_THROW(sender.SendSignature(), ENoConnectionError);
    EXPECT_EQ(writing.reconnects, 1);

    ClientSide client(ReplyBytes({{Header(kRows, 1), {"um"}, ""}}));
    // Byte 40 falls inside the first header block, so the connection is lost partway through the
    // reply.
    client.conn.lostReadAt = 40;
    EXPECT_EQ(ErrorOf([&] { client.Read(); }), texts::NoConnection);
    EXPECT_EQ(client.conn.reconnects, 1);
}

TEST(PackFaults, SilentPeerEndsInTheReceiveTextWithinTheTimeOut)
{
    FakeClock clock;
    ClockScope scope(clock);
    // The header block promises a record set that never comes, so the reader waits on silence.
    ClientSide client("ORV1" + Block(1));
    EXPECT_EQ(ErrorOf([&] { client.Read(150); }), texts::ReceiveTimeout);
    EXPECT_EQ(clock.SleptMs(), 150) << "the time-out, waited in full and no longer";
    EXPECT_EQ(client.conn.reconnects, 1);
}

TEST(PackFaults, SignatureSplitAcrossReadsIsKept)
{
    PackTestConn conn;
    // Only half the signature arrives; ReceiveSignature returns sig_other but keeps the two bytes
    // it read.
    conn.input = "OR";
    TorvPackage package(conn);
    EXPECT_EQ(package.ReceiveSignature(50), sig_other);
    // The kept OR and the new VF complete ORVF, a keep-alive; then ORV1 follows, one byte per
    // read.
    conn.input += "VFORV1";
    conn.readMax = 1;
    EXPECT_EQ(package.ReceiveSignature(50), sig_keepalive);
    EXPECT_EQ(package.ReceiveSignature(50), sig_request);
    // Losing the connection at the end of the input makes the next look for a signature return
    // sig_lost.
    conn.lostReadAt = static_cast<int64_t>(conn.input.size());
    EXPECT_EQ(package.ReceiveSignature(50), sig_lost);
}

// --- Compression ----------------------------------------------------------------------------

TEST(PackCompression, RowsSurviveInWhole4096ByteChunks)
{
    NamedRecordset params(Catalog());
    params.SetInterfaceName(kRows);
    // Names repeat every 37 rows, which lets the chunks compress well.
    for (int i = 0; i < 2000; ++i)
        AddRow(params, "linha " + std::to_string(i % 37), i);
    MemoryStream plain;
    // The uncompressed stream, used below to check what the chunks inflate to.
    params.SaveToStream(plain, kRecordsetDefinitions | kRecordsetDefsWriterFlag);

    PackTestConn conn;
    TorvPackage package(conn);
    TorvPackageWriter writer(package);
    TorvRequestHeader h = Header(kRows, 1);
    h.compression = 1;
    writer.WriteHeader(h, "");
    writer.WriteCommandAsRecordset(&params, false, false);
    writer.EndHeader();
    // Writing 1004 directly ends the data without reading an acknowledgement, which this
    // connection has no input for.
    writer.Package().WriteInt(1004);
    package.Flush();
    EXPECT_EQ(CompressedTransfers(), 0);

    // After the header block: 1006, then chunks that each inflate to 4096 bytes but the last.
    const std::string& w = conn.written;
    size_t at = 4 + 8 + 132 + 8;
    ASSERT_EQ(w.substr(at, 4), Int(1006));
    at += 4;
    std::string inflated;
    int chunks = 0;
    while (inflated.size() < static_cast<size_t>(plain.Size())) {
        // The chunk length is the low two bytes of a four-byte little-endian prefix; the
        // compressed data starts right after the prefix.
        const auto len = static_cast<uint32_t>(static_cast<uint8_t>(w[at]) | static_cast<uint8_t>(w[at + 1]) << 8);
        uint8_t out[4096];
        const size_t n = DecompressBlock(reinterpret_cast<const uint8_t*>(w.data()) + at + 4, len, out, sizeof out);
        // Only the chunk that completes the stream may inflate to fewer than 4096 bytes.
        if (inflated.size() + n < static_cast<size_t>(plain.Size())) {
            EXPECT_EQ(n, 4096u) << "chunk " << chunks;
        }
        inflated.append(reinterpret_cast<char*>(out), n);
        at += 4 + len;
        ++chunks;
    }
    EXPECT_EQ(inflated, plain.Bytes());
    EXPECT_EQ(w.substr(at), Int(1004));
    // The compressed package has to be smaller than half the plain stream.
    EXPECT_LT(w.size(), static_cast<size_t>(plain.Size()) / 2) << "smaller than the rows";

    ClientSide client(w);
    client.Read();
    ASSERT_EQ(client.result.RecordCount(), 2000);
    // The expected linha 1 means record number 1999 is the row added with i = 1999, and 1999 % 37
    // is 1.
    client.result.SetRecNo(1999);
    EXPECT_EQ(VarToStr(client.result.GetFieldByName("NOME")), "linha 1");
}

TEST(PackStreams, WriterCannotReadAndReaderCannotWrite)
{
    PackTestConn conn;
    TorvPackage package(conn);
    TorvPackageWriter writer(package);
    TorvPackageReader reader(package);
    char b[1];
    // Each misuse raises its own text: reading through a writer, writing through a reader, and a
    // null record set.
    EXPECT_EQ(ErrorOf([&] { writer.Read(b, 1); }), texts::WriterCannotRead);
    EXPECT_EQ(ErrorOf([&] { reader.Write(b, 1); }), texts::ReaderCannotWrite);
    EXPECT_EQ(ErrorOf([&] { writer.WriteCommandAsRecordset(nullptr, false, false); }), texts::WriterNeedsRecordset);
}

// --- The block lock -------------------------------------------------------------------------

TEST(PackBlockLock, BlocksWrittenFromTwoThreadsComeOutWhole)
{
    PackTestConn conn;
    TorvPackage package(conn);
    TorvPackageWriter writer(package);
    package.SendSignature();
    // Both threads share one writer and each writes 200 kind-2 blocks whose string holds the
    // thread's name and a counter.
    auto writeBlocks = [&](const std::string& name) {
        TorvRequestHeader header = Header(name, 2);
        for (int i = 0; i < 200; ++i) {
            writer.WriteHeader(header, "");
            writer.WriteString(name + " " + std::to_string(i));
            writer.EndHeader();
        }
    };
    std::thread other(writeBlocks, "B");
    writeBlocks("A");
    other.join();
    package.WriteInt(pack_dt_eof);
    package.Flush();

    PackTestConn in;
    in.input = conn.written;
    TorvPackage back(in);
    TorvPackageReader reader(back);
    ASSERT_EQ(back.ReceiveSignature(0), sig_request);
    std::map<std::string, int> next;
    while (reader.NextBlock()) {
        TorvRequestHeader header;
        std::string text;
        reader.ReadHeader(header, text);
        const std::string name = header.CommandName();
        // next[name] counts the blocks seen per name, so each block must be whole and each
        // thread's blocks must arrive in their own order.
        ASSERT_EQ(reader.ReadString(), name + " " + std::to_string(next[name]++));
        reader.EndBlock();
    }
    EXPECT_EQ(next["A"], 200);
    EXPECT_EQ(next["B"], 200);
}

TEST(PackBlockLock, AFailedHeaderLeavesTheReaderFreeForTheNextBlock)
{
    PackTestConn conn;
    // Dropping the 1002 code leaves input that starts at a header's length; a length of 133 is put
    // in front of the real block, whose length is 132.
    conn.input = Int(133) + Block(3).substr(4);
    TorvPackage package(conn);
    TorvPackageReader reader(package);
    TorvRequestHeader header;
    std::string text;
    EXPECT_EQ(ErrorOf([&] { reader.ReadHeader(header, text); }), kInconsistent);
    std::thread next([&] { reader.ReadHeader(header, text); }); // on another thread: waits if still held
    next.join();
    reader.EndBlock();
    // The name comes from the second, valid header, which ReadHeader read after the first one
    // failed.
    EXPECT_EQ(header.CommandName(), kRows);
}

} // namespace
