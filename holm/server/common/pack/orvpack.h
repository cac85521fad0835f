// The package protocol over one connection: a request (signature, header, header text, the
// parameter record set, end of data, acknowledgement) and its reply (signature, header blocks each
// followed by an error text, nothing or a record set, an end code, the acknowledgement). The
// locator's "ORLS" exchange travels the same way. All integers are 32-bit little-endian.
//
// Every byte a peer sends is untrusted: lengths are capped before anything is allocated, a
// compressed chunk never inflates past 4096 bytes, the command name's length byte is clamped to
// 100, and record sets read from a package never open files they name.
#pragma once

#include "holm/server/common/fastlzw/fastlzw.h"
#include "holm/server/common/conn/orvConn.h"
#include "holm/server/common/streams/orvStreams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orv {

class TorvRecordset;

// An int32 -1 where a block belonged: the sender abandoned the package it had begun.
ORV_EXCEPTION_CLASS(EPackageAborted, EPackageError);

// Block codes.
enum : int32_t {
    pack_dt_string = 1000,
    pack_dt_recordset = 1001,
    pack_dt_header = 1002,
    pack_dt_header_text = 1003,
    pack_dt_eof = 1004,
    pack_dt_end = 1005,
    pack_dt_zrecordset = 1006,
    pack_dt_keepalive = 1007,
    pack_dt_abort = -1,
};

// What ReceiveSignature reports.
enum : int32_t {
    sig_other = 0,     // unknown bytes, or none within the time-out
    sig_request = 1,   // "ORV1"
    sig_close = 2,     // "ORVC"
    sig_keepalive = 3, // "ORVF"
    sig_wait = 4,      // "ORFT"
    sig_none = 5,
    sig_locator = 6, // "ORLS"
    sig_lost = 7,    // the connection is gone
};

inline constexpr char kSigRequest[] = "ORV1";
inline constexpr char kSigClose[] = "ORVC";
inline constexpr char kSigKeepAlive[] = "ORVF";
inline constexpr char kSigWait[] = "ORFT";
inline constexpr char kSigLocator[] = "ORLS";
inline constexpr char kAck[] = "RECVOK";

// Caps on what a peer may announce.
constexpr int32_t kMaxPackageText = 1 << 20;            // a 1000 string or a header text
constexpr int32_t kMaxCompressedChunk = 64 * 1024;      // one compressed chunk as sent
constexpr int32_t kPackageChunk = 4096;                 // one chunk decompressed
constexpr int64_t kDefaultRecordsetLimit = 256ll << 20; // bytes of one record set

// The 132-byte header of requests and replies. Encoded field by field; padding is always zero.
struct TorvRequestHeader {
    static constexpr int32_t kSize = 132;
    static constexpr size_t kMaxName = 100;

    int32_t id = 0;         // 0
    uint8_t nameLength = 0; // 4, then 100 characters
    std::array<char, kMaxName> name{};
    int32_t definitionVersion = 0; // 108
    int32_t reserved = 0;          // 112
    uint8_t replyKind = 0;         // 116: in a reply 2 error text, 3 nothing, else a record set
    uint8_t mode = 0;              // 117
    int32_t step = 0;              // 120
    int32_t progressSum = 0;       // 124
    uint8_t compression = 0;       // 128

    // Cut to 100 characters.
    void SetCommandName(std::string_view text);
    // The length byte clamped to 100.
    std::string CommandName() const;

    void Encode(uint8_t out[kSize]) const;
    static TorvRequestHeader Decode(const uint8_t in[kSize]);
};

// A process-wide limit on the bytes a second of compressed transfers, shared among the transfers
// under way. Nothing sets it (0: off), so by default it costs nothing.
class TBandWidthControl {
public:
    static void SetRate(int32_t bytesPerSecond);
    void Start();
    // After a write of n bytes of a compressed transfer: sleeps while the share is exceeded.
    void Account(int32_t n);

private:
    int64_t total_ = 0;
    int64_t startMs_ = 0; // on the installed clock
};

// Transfers with compression under way in this process.
int32_t CompressedTransfers();

class TorvPackage {
public:
    static constexpr int32_t kDefaultTimeoutMs = 15000;
    static constexpr int32_t kReconnectMs = 5000;

    explicit TorvPackage(TCustomConn& conn);
    ~TorvPackage();
    TorvPackage(const TorvPackage&) = delete;
    TorvPackage& operator=(const TorvPackage&) = delete;

    // "ORV1", flushed within 20 s, then a 0-byte probe; any failure is ENoConnectionError.
    // Without flushNow (a server answering a peer it has just heard from) the signature only joins
    // the send buffer and goes out with what follows: the same bytes in fewer segments.
    void SendSignature(bool flushNow = true);
    // int32 -1 when a package is open.
    void AbortSend();
    // int32 1004, then "RECVOK" awaited for 30 s (skipping keep-alive answers when asked: the
    // server's side after it sent "ORVF"); anything else is EPackageError after a reconnect.
    void SendEndOfData(bool skipKeepAlives = false);
    // A signature split across reads is kept and completed by the following calls.
    int32_t ReceiveSignature(int32_t timeoutMs = 0);
    // Without flushNow (a server that answers at once) the acknowledgement only joins the send
    // buffer and goes out with what follows.
    void SendAck(bool flushNow = true);
    void SendKeepAlive();
    // Raw bytes: "ORVF" and the like.
    void SendRaw(std::string_view bytes);

    void WriteBuffered(const void* buffer, int32_t n, int32_t limitMs = 0);
    void WriteInt(int32_t value, int32_t limitMs = 0);
    void Flush(int32_t limitMs = 0);
    void SendAll(const void* buffer, int32_t n, int32_t limitMs);

    bool ReadWithin(void* buffer, int32_t n, int32_t limitMs);
    void ReadExact(void* buffer, int32_t n);
    int32_t ReadInt();
    void ExpectInt(int32_t value);
    void Reconnect();

    TCustomConn& Conn() { return conn_; }
    uint8_t State() const { return state_; }
    int32_t Timeout() const { return timeout_; }
    void SetTimeout(int32_t milliseconds);
    // Reading ahead serves many small reads from one call on the connection. It is on by default;
    // the package must then see every byte of the conversation it reads.
    void SetReadAhead(bool on) { readAhead_ = on; }

private:
    static int32_t Limit(int32_t ms) { return ms == 0 ? 30000 : ms; }
    [[noreturn]] void Lost();
    [[noreturn]] void TooSlow();
    // One read on the connection into buffer (or through the read-ahead), at most the time left.
    int32_t ReadSome(void* buffer, int32_t n, int32_t waitMs);

    TCustomConn& conn_;
    uint8_t state_ = 0;
    int32_t timeout_ = kDefaultTimeoutMs;
    TBufferEntry* sendBuffer_;
    int32_t fill_ = 0;
    bool readAhead_ = true;
    std::array<uint8_t, kPackageChunk> ahead_{};
    int32_t aheadStart_ = 0;
    int32_t aheadEnd_ = 0;
    std::array<char, 4> signature_{};
    int32_t signatureFill_ = 0;
};

// A block's lock, held by one thread from the block's start to its end across calls. It keeps
// which thread holds it, so an end from another thread (or a second end) leaves it alone; a lock
// object shared between threads would race on its own state while one ends and the next begins.
class TBlockLock {
public:
    TBlockLock() = default;
    TBlockLock(const TBlockLock&) = delete;
    TBlockLock& operator=(const TBlockLock&) = delete;
    ~TBlockLock()
    {
        if (owner_.load() != std::thread::id())
            mutex_.unlock();
    }

    void Acquire()
    {
        mutex_.lock();
        owner_.store(std::this_thread::get_id());
    }
    // True when the calling thread held it.
    bool Release()
    {
        if (owner_.load() != std::this_thread::get_id())
            return false;
        owner_.store(std::thread::id());
        mutex_.unlock();
        return true;
    }
    bool HeldHere() const { return owner_.load() == std::this_thread::get_id(); }

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

class TorvPackageWriter : public TorvRemoteStream {
public:
    explicit TorvPackageWriter(TorvPackage& package);
    ~TorvPackageWriter() override;

    int32_t Write(const void* buffer, int32_t count) override;
    int32_t Read(void* buffer, int32_t count) override; // raises
    int64_t Seek(int64_t, SeekOrigin) override { return 0; }
    void BeginTransfer() override { bandwidth_.Start(); }

    void WriteString(std::string_view text);
    // Signature when idle, then the header and its text. The writer stays locked to this thread
    // until EndHeader.
    void WriteHeader(const TorvRequestHeader& header, std::string_view text);
    void EndHeader();
    // 1001 or, with the header's compression, 1006 and compressed chunks.
    void WriteCommandAsRecordset(TorvRecordset* recordset, bool withDefinitions, bool fileNames);
    // "ORLS" and the text, flushed within 15 s.
    void WriteLocatorRequest(std::string_view text);

    TorvPackage& Package() { return package_; }

private:
    void EmitChunk();

    TorvPackage& package_;
    // Held from WriteHeader to EndHeader, across calls; each header is ended before the next.
    TBlockLock block_;
    TorvRequestHeader header_;
    TBandWidthControl bandwidth_;
    bool compressing_ = false;
    FastLzwHashTable table_{};
    std::array<uint8_t, kPackageChunk> pending_{};
    int32_t pendingFill_ = 0;
    std::array<uint8_t, kPackageChunk + 10> out_{};
};

class TorvPackageReader : public TorvRemoteStream {
public:
    using ProgressEvent = std::function<void(TorvRecordset& sender, int32_t percent)>;

    explicit TorvPackageReader(TorvPackage& package);
    ~TorvPackageReader() override;

    int32_t Read(void* buffer, int32_t count) override;        // all count bytes, or raises
    int32_t Write(const void* buffer, int32_t count) override; // raises
    int64_t Seek(int64_t, SeekOrigin) override { return 0; }

    // 1000, int32 n (at most maxLength), n bytes.
    std::string ReadString(int32_t maxLength = kMaxPackageText);
    // After NextBlock gave true: 132, the header, 1003 and its text. The reader stays locked to
    // this thread until EndBlock (at once on failure).
    void ReadHeader(TorvRequestHeader& header, std::string& text);
    void EndBlock();
    // 1002 true; 1004 or 1005 false; anything else EPackageError.
    bool NextBlock();
    // 1001 or 1006 and a record set; one without a name is named after the header's command.
    void ReadCommandAsRecordset(TorvRecordset* recordset);
    // The blocks of a reply after its signature, up to 1004 or 1005: each header replaces header
    // and adds its step to its progress sum; kind 2 brings errorText, 3 nothing, any other kind a
    // record set read into result (a later one replaces the rows of an earlier one).
    void ReadReply(TorvRequestHeader& header, std::string& errorText, TorvRecordset* result);

    const TorvRequestHeader& Header() const { return header_; }
    TorvPackage& Package() { return package_; }
    // Bytes one record set may take (a peer announcing more is a protocol fault).
    void SetRecordsetLimit(int64_t bytes) { recordsetLimit_ = bytes; }

    ProgressEvent OnProgress;

private:
    void NextChunk();

    TorvPackage& package_;
    // Held from ReadHeader to EndBlock, across calls; each block is ended before the next.
    TBlockLock block_;
    TorvRequestHeader header_;
    bool decompressing_ = false;
    std::vector<uint8_t> chunk_;
    std::array<uint8_t, kPackageChunk> plain_{};
    int32_t plainFill_ = 0;
    int32_t plainPos_ = 0;
    int64_t served_ = 0;
    int64_t recordsetLimit_ = kDefaultRecordsetLimit;
};

} // namespace orv
