/*
 * Implements the package protocol on one connection. TorvPackage gathers outgoing bytes in a
 * pooled send buffer, which is sent when it reaches 4095 bytes or on Flush. It reads through an
 * optional 4096-byte read-ahead, and a lost connection or expired deadline becomes a reconnect
 * plus an exception. TorvPackageWriter and TorvPackageReader frame headers, strings and record
 * sets as int32 codes and lengths, with the record set streaming through them as a
 * TorvRemoteStream. A compressed record set travels as chunks, each preceded by its compressed
 * length. A header holds its side's TBlockLock on one thread until EndHeader or EndBlock, and a
 * process-wide count of compressed transfers splits the bandwidth rate among them.
 */
#include "holm/server/common/pack/orvpack.h"

#include "holm/server/common/pack/orvPackTexts.h"
#include "holm/server/common/recordset/orvRecordset.h"
#include "holm/server/common/runtime/orvClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orv {

namespace {

// Raised by WriteHeader for a header with compression and lowered on its failure or by EndHeader.
// Account divides the rate by it.
std::atomic<int32_t> g_compressedTransfers{0};
// Bytes a second shared by all compressed transfers; SetRate clamps negatives to 0, and 0 turns
// throttling off.
std::atomic<int32_t> g_bandwidthRate{0};

// WriteBuffered never fills past this, so one send carries at most 4095 bytes.
constexpr int32_t kSendBufferFull = 4095; // the buffer goes out when its fill reaches this
// ReadHeader rejects a longer announced text before allocating it.
constexpr int32_t kMaxHeaderText = 64 * 1024;
// After a larger chunk, NextChunk shrinks its vector back to this capacity, so one 64 KiB chunk
// does not keep its memory.
constexpr int32_t kKeptChunkBuffer = kPackageChunk + 10;

// Deadlines are milliseconds on the installed clock, so a test's fake clock steers every wait.
int64_t NowMs() { return CurrentClock().MonotonicMs(); }

int64_t DeadlineIn(int32_t ms) { return NowMs() + ms; }

// Clamped to 0..INT32_MAX; 0 means the deadline has passed, which the read loops test to give up.
int32_t MsLeft(int64_t deadline)
{
    const int64_t left = deadline - NowMs();
    return left > 0 ? static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX)) : 0;
}

// Little-endian: byte i holds bits 8i to 8i+7; for example 1004 (0x3EC) becomes EC 03 00 00.
void PutInt(uint8_t* out, int32_t value)
{
    auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(u >> (8 * i));
}

// The top byte is widened to unsigned before its shift, so a value with bit 31 set does not
// overflow a signed shift.
int32_t GetInt(const uint8_t* in)
{
    return static_cast<int32_t>(in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24);
}

// Reports an unexpected code: -1 means the sender abandoned its package and raises
// EPackageAborted, so callers can tell it apart from any other wrong value.
[[noreturn]] void Inconsistent(int32_t found)
{
    if (found == pack_dt_abort)
        throw EPackageAborted(texts::InconsistentPackage);
    throw EPackageError(texts::InconsistentPackage);
}

} // namespace

// --- TorvRequestHeader ----------------------------------------------------------------------

void TorvRequestHeader::SetCommandName(std::string_view text)
{
    // Zeroing first keeps the bytes past a shorter name at zero, because Encode copies all 100
    // name bytes.
    name.fill(0);
    nameLength = static_cast<uint8_t>(std::min(text.size(), kMaxName));
    std::memcpy(name.data(), text.data(), nameLength);
}

std::string TorvRequestHeader::CommandName() const
{
    // Clamped again because nameLength is a public field that may be set past 100.
    return std::string(name.data(), std::min<size_t>(nameLength, kMaxName));
}

// Bytes 105-107, 118-119 and 129-131 are never written by a field and stay zero from the memset.
void TorvRequestHeader::Encode(uint8_t out[kSize]) const
{
    std::memset(out, 0, kSize);
    PutInt(out + 0, id);
    out[4] = nameLength;
    std::memcpy(out + 5, name.data(), kMaxName);
    PutInt(out + 108, definitionVersion);
    PutInt(out + 112, reserved);
    out[116] = replyKind;
    out[117] = mode;
    PutInt(out + 120, step);
    PutInt(out + 124, progressSum);
    out[128] = compression;
}

TorvRequestHeader TorvRequestHeader::Decode(const uint8_t in[kSize])
{
    TorvRequestHeader h;
    h.id = GetInt(in + 0);
    // The peer's length byte is clamped so CommandName never reads past the 100-byte array; all
    // 100 name bytes are copied regardless.
    h.nameLength = std::min<uint8_t>(in[4], static_cast<uint8_t>(kMaxName));
    std::memcpy(h.name.data(), in + 5, kMaxName);
    h.definitionVersion = GetInt(in + 108);
    h.reserved = GetInt(in + 112);
    h.replyKind = in[116];
    h.mode = in[117];
    h.step = GetInt(in + 120);
    h.progressSum = GetInt(in + 124);
    h.compression = in[128];
    return h;
}

// --- TBandWidthControl ----------------------------------------------------------------------

void TBandWidthControl::SetRate(int32_t bytesPerSecond) { g_bandwidthRate = std::max(bytesPerSecond, 0); }

void TBandWidthControl::Start()
{
    total_ = 0;
    // Account measures elapsed time from here, so a transfer's allowance starts with
    // BeginTransfer.
    startMs_ = NowMs();
}

void TBandWidthControl::Account(int32_t n)
{
    const int32_t rate = g_bandwidthRate;
    if (rate <= 0)
        return;
    total_ += n;
    // The rate is raised 3% and split among the compressed transfers under way. For example, a
    // rate of 10000 with 2 transfers gives lround(10300)/2 = 5150 bytes a second.
    const double share = std::lround(rate * 1.03) / double(std::max(CompressedTransfers(), 1));
    for (;;) {
        const double elapsed = (NowMs() - startMs_) / 1000.0;
        // Seconds this transfer is ahead of its share. With 10300 bytes sent at 5150 a second
        // after 1.5 s, the wait is 0.5 s. The loop then rechecks the clock after each sleep of at
        // most 500 ms.
        const double wait = total_ / share - elapsed;
        if (wait <= 0)
            return;
        // Whole milliseconds, at least one, so the loop always moves on.
        CurrentClock().Sleep(std::max<int64_t>(1, std::llround(std::min(wait, 0.5) * 1000)));
    }
}

int32_t CompressedTransfers() { return g_compressedTransfers; }

// --- TorvPackage ----------------------------------------------------------------------------

TorvPackage::TorvPackage(TCustomConn& conn) : conn_(conn), sendBuffer_(BufferManager().GetBuffer())
{
    // The connection carries the 15 s default from the start, before any SetTimeout.
    conn_.SetTimeout(timeout_);
}

TorvPackage::~TorvPackage() { BufferManager().ReleaseBuffer(sendBuffer_); }

void TorvPackage::SetTimeout(int32_t milliseconds)
{
    // Limit turns 0 into 30000 ms.
    timeout_ = Limit(milliseconds);
    conn_.SetTimeout(timeout_);
}

// Drops unsent buffered bytes, the read-ahead and any partial signature, since they belong to the
// broken conversation, then reconnects within 5 s.
void TorvPackage::Reconnect()
{
    fill_ = 0;
    aheadStart_ = aheadEnd_ = 0;
    signatureFill_ = 0;
    conn_.Reconnect(kReconnectMs);
}

void TorvPackage::Lost()
{
    // Reconnects before throwing, so the caller's next call starts on a fresh connection with
    // empty buffers.
    Reconnect();
    throw ENoConnectionError(texts::NoConnection);
}

void TorvPackage::TooSlow()
{
    Reconnect();
    throw EPackageError(texts::ReceiveTimeout);
}

// Keeps writing until all n bytes are out, retrying after 30 ms. A result of 0 or any negative
// other than ConnectionLost counts as nothing written. The deadline is tested only after an
// incomplete write.
void TorvPackage::SendAll(const void* buffer, int32_t n, int32_t limitMs)
{
    const int32_t limit = Limit(limitMs);
    const int64_t deadline = DeadlineIn(limit);
    conn_.SetTimeout(limit);
    auto bytes = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < n) {
        int32_t r = conn_.Write(bytes + done, n - done);
        if (r == TCustomConn::ConnectionLost)
            Lost();
        if (r > 0)
            done += r;
        if (done >= n)
            break;
        if (NowMs() > deadline)
            TooSlow();
        CurrentClock().Sleep(30);
    }
}

void TorvPackage::WriteBuffered(const void* buffer, int32_t n, int32_t limitMs)
{
    auto bytes = static_cast<const uint8_t*>(buffer);
    while (n > 0) {
        // Takes what fits. For example, with 4000 bytes filled and 200 given, 95 are taken and
        // flushed, then the other 105 start a new buffer.
        const int32_t take = std::min(n, kSendBufferFull - fill_);
        std::memcpy(sendBuffer_->buffer.get() + fill_, bytes, static_cast<size_t>(take));
        fill_ += take;
        bytes += take;
        n -= take;
        if (fill_ >= kSendBufferFull)
            Flush(limitMs);
    }
}

void TorvPackage::WriteInt(int32_t value, int32_t limitMs)
{
    uint8_t b[4];
    PutInt(b, value);
    WriteBuffered(b, 4, limitMs);
}

void TorvPackage::Flush(int32_t limitMs)
{
    if (fill_ == 0)
        return;
    const int32_t n = fill_;
    fill_ = 0; // a failed send is not repeated on the next flush
    SendAll(sendBuffer_->buffer.get(), n, limitMs);
}

void TorvPackage::SendRaw(std::string_view bytes)
{
    WriteBuffered(bytes.data(), static_cast<int32_t>(bytes.size()));
    Flush();
}

void TorvPackage::SendSignature(bool flushNow)
{
    conn_.Trace("sending signature");
    // State 1 marks an open package; beginning another first abandons it with -1 so the peer sees
    // the old one end.
    if (state_ == 1)
        AbortSend();
    try {
        // Any flush this triggers because the buffer filled gets 20 s.
        WriteBuffered(kSigRequest, 4, 20000);
        if (!flushNow) {
            state_ = 1;
            return;
        }
        Flush(20000);
        // A zero-byte write after the flush checks that the connection is still there.
        if (conn_.Write(sendBuffer_->buffer.get(), 0) == TCustomConn::ConnectionLost)
            Lost();
    } catch (const Exception&) {
        throw ENoConnectionError(texts::NoConnection);
    }
    state_ = 1;
    conn_.Trace("sent signature OK");
}

void TorvPackage::AbortSend()
{
    // Only an open package is aborted; afterwards state_ is 2, so a second call does nothing.
    if (state_ != 1)
        return;
    conn_.Trace("!ABORT SEND!");
    WriteInt(pack_dt_abort);
    Flush();
    state_ = 2;
}

void TorvPackage::SendEndOfData(bool skipKeepAlives)
{
    conn_.Trace("sending pack_dt_eof");
    WriteInt(pack_dt_eof, 60000);
    Flush(60000);
    state_ = 0;
    conn_.Trace("sent pack_dt_eof");
    conn_.Trace("recv ACK");
    // One 30 s deadline covers skipped keep-alives and the whole acknowledgement. The max with 1
    // matters because Limit would turn a 0 into another 30 s.
    const int64_t deadline = DeadlineIn(30000);
    uint8_t ack[6];
    bool ok;
    // "RECVOK" is read as 4 + 2 bytes so the first four can be compared with the keep-alive code;
    // each 1007 is dropped and four new bytes are read.
    do
        ok = ReadWithin(ack, 4, std::max(MsLeft(deadline), 1));
    while (ok && skipKeepAlives && GetInt(ack) == pack_dt_keepalive);
    ok = ok && ReadWithin(ack + 4, 2, std::max(MsLeft(deadline), 1));
    // Compares exactly the six characters of kAck, not its terminator.
    if (!ok || std::memcmp(ack, kAck, 6) != 0) {
        conn_.Trace("recv ACK !ERROR!");
        Reconnect();
        throw EPackageError(texts::NotConfirmed);
    }
    conn_.Trace("recv ACK OK");
}

int32_t TorvPackage::ReceiveSignature(int32_t timeoutMs)
{
    conn_.Trace("recv signature");
    // Output still buffered, such as an unflushed acknowledgement, goes out first so the peer can
    // answer it.
    Flush(timeout_);
    const int64_t deadline = DeadlineIn(Limit(timeoutMs));
    while (signatureFill_ < 4) {
        const int32_t left = MsLeft(deadline);
        if (left == 0)
            return sig_other; // what came so far is kept for the next call
        int32_t r = ReadSome(signature_.data() + signatureFill_, 4 - signatureFill_, left);
        if (r == TCustomConn::ConnectionLost) {
            signatureFill_ = 0;
            return sig_lost;
        }
        // A read of 0 bytes, or a failure other than ConnectionLost, just loops until the deadline
        // runs out.
        if (r > 0)
            signatureFill_ += r;
    }
    // Reset before the comparison, so unknown bytes are consumed and the next call starts a fresh
    // signature.
    signatureFill_ = 0;
    const std::string_view s(signature_.data(), 4);
    int32_t number = sig_other;
    if (s == kSigRequest)
        number = sig_request;
    else if (s == kSigClose)
        number = sig_close;
    else if (s == kSigKeepAlive)
        number = sig_keepalive;
    else if (s == kSigWait)
        number = sig_wait;
    else if (s == kSigLocator)
        number = sig_locator;
    conn_.Trace("recv signature OK - " + std::to_string(number));
    return number;
}

void TorvPackage::SendAck(bool flushNow)
{
    conn_.Trace("sending RECVOK");
    // Without a flush the bytes wait for the next Flush, which ReadWithin and ReceiveSignature
    // both perform before reading.
    WriteBuffered(kAck, 6);
    if (!flushNow)
        return;
    Flush();
    conn_.Trace("sent RECVOK");
}

void TorvPackage::SendKeepAlive()
{
    WriteInt(pack_dt_keepalive);
    Flush();
}

// Serves from the read-ahead first. When it is empty, large requests (or all requests with
// read-ahead off) read directly; otherwise one read of up to 4096 bytes refills it. For example, a
// 4-byte ReadInt may bring 300 bytes, and the next reads come from memory. A result of 0 or less
// is returned unchanged.
int32_t TorvPackage::ReadSome(void* buffer, int32_t n, int32_t waitMs)
{
    if (aheadStart_ == aheadEnd_) {
        conn_.SetTimeout(waitMs);
        if (!readAhead_ || n >= kPackageChunk)
            return conn_.Read(buffer, n);
        int32_t r = conn_.Read(ahead_.data(), kPackageChunk);
        if (r <= 0)
            return r;
        aheadStart_ = 0;
        // The min keeps a connection that returns more than asked from pushing the end past the
        // array.
        aheadEnd_ = std::min(r, kPackageChunk);
    }
    const int32_t take = std::min(n, aheadEnd_ - aheadStart_);
    std::memcpy(buffer, ahead_.data() + aheadStart_, static_cast<size_t>(take));
    aheadStart_ += take;
    return take;
}

bool TorvPackage::ReadWithin(void* buffer, int32_t n, int32_t limitMs)
{
    // Flushing first makes sure the peer has everything it must answer before this waits for that
    // answer.
    Flush(timeout_);
    const int64_t deadline = DeadlineIn(Limit(limitMs));
    auto bytes = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < n) {
        const int32_t left = MsLeft(deadline);
        if (left == 0)
            return false;
        int32_t r = ReadSome(bytes + done, n - done, left);
        if (r == TCustomConn::ConnectionLost)
            Lost();
        if (r > 0)
            done += r;
    }
    return true;
}

void TorvPackage::ReadExact(void* buffer, int32_t n)
{
    // On time-out the connection is reconnected and EPackageError raised.
    if (!ReadWithin(buffer, n, timeout_))
        TooSlow();
}

int32_t TorvPackage::ReadInt()
{
    uint8_t b[4];
    ReadExact(b, 4);
    return GetInt(b);
}

void TorvPackage::ExpectInt(int32_t value)
{
    const int32_t found = ReadInt();
    if (found != value)
        Inconsistent(found);
}

// --- TorvPackageWriter ----------------------------------------------------------------------

TorvPackageWriter::TorvPackageWriter(TorvPackage& package) : package_(package) {}

TorvPackageWriter::~TorvPackageWriter() = default;

int32_t TorvPackageWriter::Read(void*, int32_t) { throw EPackageError(texts::WriterCannotRead); }

int32_t TorvPackageWriter::Write(const void* buffer, int32_t count)
{
    // Non-positive counts return 0 without touching any buffer.
    if (count <= 0)
        return 0;
    if (!compressing_) {
        package_.WriteBuffered(buffer, count);
        return count;
    }
    // Small writes are gathered into whole chunks; the reader takes any chunk size.
    auto bytes = static_cast<const uint8_t*>(buffer);
    for (int32_t left = count; left > 0;) {
        const int32_t take = std::min(left, kPackageChunk - pendingFill_);
        std::memcpy(pending_.data() + pendingFill_, bytes, static_cast<size_t>(take));
        pendingFill_ += take;
        bytes += take;
        left -= take;
        // Only full chunks are sent here; the remainder waits for the EmitChunk after
        // SaveToStream.
        if (pendingFill_ == kPackageChunk)
            EmitChunk();
    }
    return count;
}

// Frames a chunk as int32 compressed length then the compressed bytes, and accounts those bytes
// plus the 4 of the length against the bandwidth share.
void TorvPackageWriter::EmitChunk()
{
    if (pendingFill_ == 0)
        return;
    const size_t n = CompressBlock(pending_.data(), out_.data(), static_cast<size_t>(pendingFill_), table_);
    // Cleared before sending, so a failed write does not resend the same chunk later.
    pendingFill_ = 0;
    package_.WriteInt(static_cast<int32_t>(n));
    package_.WriteBuffered(out_.data(), static_cast<int32_t>(n));
    bandwidth_.Account(static_cast<int32_t>(n) + 4);
}

void TorvPackageWriter::WriteString(std::string_view text)
{
    package_.WriteInt(pack_dt_string);
    package_.WriteInt(static_cast<int32_t>(text.size()));
    package_.WriteBuffered(text.data(), static_cast<int32_t>(text.size()));
}

void TorvPackageWriter::WriteHeader(const TorvRequestHeader& header, std::string_view text)
{
    // Counted before the signature, so the transfer counts from its start; either step's failure
    // undoes the count.
    const bool counted = header.compression != 0;
    if (counted)
        ++g_compressedTransfers;
    try {
        // A signature goes out only when no package is open; inside an open package the header
        // follows directly.
        if (package_.State() == 0)
            package_.SendSignature();
    } catch (...) {
        if (counted)
            --g_compressedTransfers;
        throw;
    }
    // On success the lock stays held for EndHeader; only a failure releases it here.
    block_.Acquire();
    try {
        header_ = header;
        uint8_t raw[TorvRequestHeader::kSize];
        header.Encode(raw);
        package_.WriteInt(pack_dt_header);
        package_.WriteInt(TorvRequestHeader::kSize);
        package_.WriteBuffered(raw, TorvRequestHeader::kSize);
        package_.WriteInt(pack_dt_header_text);
        package_.WriteInt(static_cast<int32_t>(text.size()));
        package_.WriteBuffered(text.data(), static_cast<int32_t>(text.size()));
    } catch (...) {
        block_.Release();
        if (counted)
            --g_compressedTransfers;
        throw;
    }
}

void TorvPackageWriter::EndHeader()
{
    // The header is read while this thread still holds the block; an end without a block of this
    // thread's own changes nothing.
    const bool compressed = block_.HeldHere() && header_.compression != 0;
    // Release is false when another thread or nobody holds the lock, so the count drops once and
    // only for the holder.
    if (block_.Release() && compressed)
        --g_compressedTransfers;
}

void TorvPackageWriter::WriteCommandAsRecordset(TorvRecordset* recordset, bool withDefinitions, bool fileNames)
{
    if (!recordset)
        throw EPackageError(texts::WriterNeedsRecordset);
    const bool compressed = header_.compression != 0;
    package_.WriteInt(compressed ? pack_dt_zrecordset : pack_dt_recordset);
    const bool changedDefs = recordset->Definitions() && recordset->Definitions()->modified;
    // Definitions go out when asked for or when the record set's definitions are marked modified.
    uint8_t flags = (withDefinitions || changedDefs) ? kRecordsetDefinitions | kRecordsetDefsWriterFlag : 0;
    if (fileNames)
        flags |= kRecordsetFileNames;
    // Set only while SaveToStream runs, so Write routes bytes into chunks just for this record
    // set; both exits clear it.
    compressing_ = compressed;
    pendingFill_ = 0;
    try {
        recordset->SaveToStream(*this, flags);
        EmitChunk();
    } catch (...) {
        compressing_ = false;
        pendingFill_ = 0;
        throw;
    }
    compressing_ = false;
}

void TorvPackageWriter::WriteLocatorRequest(std::string_view text)
{
    // The locator request is never compressed: "ORLS" in place of a signature, then one 1000
    // string.
    compressing_ = false;
    package_.WriteBuffered(kSigLocator, 4, 15000);
    WriteString(text);
    package_.Flush(15000);
}

// --- TorvPackageReader ----------------------------------------------------------------------

TorvPackageReader::TorvPackageReader(TorvPackage& package) : package_(package) {}

TorvPackageReader::~TorvPackageReader() = default;

int32_t TorvPackageReader::Write(const void*, int32_t) { throw EPackageError(texts::ReaderCannotWrite); }

int32_t TorvPackageReader::Read(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    // Requested bytes count before any read, so a record set larger than the limit (256 MiB by
    // default) fails before its data is copied.
    served_ += count;
    if (served_ > recordsetLimit_)
        throw EPackageError(texts::InconsistentPackage);
    if (!decompressing_) {
        package_.ReadExact(buffer, count);
        return count;
    }
    auto bytes = static_cast<uint8_t*>(buffer);
    for (int32_t done = 0; done < count;) {
        // An empty chunk fetches the next one; a chunk that inflates to 0 bytes makes the loop
        // read another.
        if (plainPos_ == plainFill_)
            NextChunk();
        const int32_t take = std::min(count - done, plainFill_ - plainPos_);
        std::memcpy(bytes + done, plain_.data() + plainPos_, static_cast<size_t>(take));
        plainPos_ += take;
        done += take;
    }
    return count;
}

void TorvPackageReader::NextChunk()
{
    const int32_t n = package_.ReadInt();
    // The announced length must be 1..65536 before anything is allocated for it.
    if (n <= 0 || n > kMaxCompressedChunk)
        throw EPackageError(texts::InconsistentPackage);
    chunk_.resize(static_cast<size_t>(n));
    package_.ReadExact(chunk_.data(), n);
    plainPos_ = 0;
    // Zeroed before decompressing, so a failed chunk leaves nothing to serve.
    plainFill_ = 0;
    try {
        plainFill_ = static_cast<int32_t>(DecompressBlock(chunk_.data(), chunk_.size(), plain_.data(), plain_.size()));
    } catch (const EFastLzwError&) {
        throw EPackageError(texts::InconsistentPackage);
    }
    if (chunk_.capacity() > kKeptChunkBuffer) {
        chunk_.resize(kKeptChunkBuffer);
        chunk_.shrink_to_fit();
    }
}

std::string TorvPackageReader::ReadString(int32_t maxLength)
{
    package_.ExpectInt(pack_dt_string);
    const int32_t n = package_.ReadInt();
    // A negative or oversized length fails before the string is allocated.
    if (n < 0 || n > maxLength)
        throw EPackageError(texts::InconsistentPackage);
    std::string text(static_cast<size_t>(n), '\0');
    package_.ReadExact(text.data(), n);
    return text;
}

void TorvPackageReader::ReadHeader(TorvRequestHeader& header, std::string& text)
{
    // On success the lock stays held until EndBlock; any failure here releases it before
    // rethrowing.
    block_.Acquire();
    try {
        // NextBlock already consumed the 1002, so the header's size code comes next.
        package_.ExpectInt(TorvRequestHeader::kSize);
        uint8_t raw[TorvRequestHeader::kSize];
        package_.ReadExact(raw, TorvRequestHeader::kSize);
        header = TorvRequestHeader::Decode(raw);
        package_.ExpectInt(pack_dt_header_text);
        const int32_t n = package_.ReadInt();
        if (n < 0 || n > kMaxHeaderText)
            throw EPackageError(texts::InconsistentPackage);
        text.assign(static_cast<size_t>(n), '\0');
        package_.ReadExact(text.data(), n);
        // Stored only once the whole block is read; ReadCommandAsRecordset names the record set
        // after this header.
        header_ = header;
    } catch (...) {
        block_.Release();
        throw;
    }
}

void TorvPackageReader::EndBlock() { block_.Release(); }

bool TorvPackageReader::NextBlock()
{
    const int32_t code = package_.ReadInt();
    if (code == pack_dt_header)
        return true;
    if (code == pack_dt_eof || code == pack_dt_end)
        return false;
    Inconsistent(code);
}

void TorvPackageReader::ReadCommandAsRecordset(TorvRecordset* recordset)
{
    const int32_t code = package_.ReadInt();
    if (code != pack_dt_recordset && code != pack_dt_zrecordset)
        Inconsistent(code);
    if (!recordset)
        throw EPackageError(texts::ReaderNeedsRecordset);
    // Selects the path Read takes and restarts the byte limit for this record set.
    decompressing_ = code == pack_dt_zrecordset;
    plainPos_ = plainFill_ = 0;
    served_ = 0;
    try {
        if (recordset->InterfaceName().empty())
            recordset->SetInterfaceName(header_.CommandName());
        if (OnProgress)
            recordset->OnProgress = OnProgress;
        recordset->LoadFromStream(*this, true, StreamTrust::Untrusted);
    } catch (...) {
        // A failed load leaves no partial rows behind; ClearRows' own failure is swallowed.
        decompressing_ = false;
        try {
            recordset->ClearRows();
        } catch (...) {
            // The load's own failure is the one to report.
        }
        throw;
    }
    decompressing_ = false;
}

void TorvPackageReader::ReadReply(TorvRequestHeader& header, std::string& errorText, TorvRecordset* result)
{
    while (NextBlock()) {
        std::string text;
        try {
            ReadHeader(header, text);
            // Kind 2 carries an error text, kind 3 nothing, and any other kind a record set read
            // into result.
            if (header.replyKind == 2)
                errorText = ReadString();
            else if (header.replyKind != 3)
                ReadCommandAsRecordset(result);
        } catch (...) {
            // EndBlock on both paths releases the lock that ReadHeader kept.
            EndBlock();
            throw;
        }
        EndBlock();
        // Both are the peer's numbers: the sum wraps as the 32-bit counter it is.
        header.progressSum =
            static_cast<int32_t>(static_cast<uint32_t>(header.progressSum) + static_cast<uint32_t>(header.step));
    }
}

} // namespace orv
