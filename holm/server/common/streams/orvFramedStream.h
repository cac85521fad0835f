// The framework's framing over any stream: int32 lengths, strings and blocks, little-endian.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// --- TorvStream -----------------------------------------------------------------------------

// Forwards to the wrapped stream and adds the framework's framing: int32 length + bytes.
// Every length read here is untrusted: taken as unsigned, refused when it runs past a known end,
// and read in bounded steps, so a forged length never allocates more than the data holds.
class TorvStream : public Stream {
public:
    // Over stream; with none, over a new memory stream that it owns.
    explicit TorvStream(Stream* stream = nullptr, bool ownsStream = false);
    ~TorvStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    int64_t Size() override;

    Stream* WrappedStream() const { return stream_; }
    bool OwnsStream() const { return ownsStream_; }
    void SetOwnsStream(bool owns) { ownsStream_ = owns; }

    void WriteInteger(int32_t value);
    int32_t ReadInteger();                   // short read: EReadError
    void WriteString(std::string_view text); // int32 length, then the bytes
    void WriteRaw(std::string_view text);    // the bytes only
    void WriteStream(Stream& other);         // int32 size of other, then all of it from its start

    // int32 length, then exactly that many bytes; short reads raise EReadError.
    std::string ReadDataString();
    // int32 length, then the bytes; any shortfall raises EStreamError.
    std::string ReadString();
    // Like ReadString on any stream; the result is the n bytes followed by one zero byte.
    static std::string ReadStringWithNullTerm(Stream& stream);
    // int32 n, then n bytes copied from source to target (or skipped).
    static void CopyBlock(Stream& source, Stream& target);
    static void SkipBlock(Stream& stream);

private:
    Stream* stream_;
    bool ownsStream_;
};

} // namespace orv
