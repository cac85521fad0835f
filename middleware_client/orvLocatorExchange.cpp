/*
 * Frames locator strings for a package connection and reads them back within a deadline. Every
 * write and read loops until all bytes are through. A lost connection or an expired deadline
 * reconnects the connection before throwing, so the caller gets an exception and a reconnected
 * link together. Integers go on the wire as four little-endian bytes.
 */
#include "middleware_client/orvLocatorExchange.h"

#include "holm/server/common/orvPackTexts.h"

#include <chrono>
#include <thread>

namespace orv {

namespace {

constexpr int32_t StringBlock = 1000;
constexpr int32_t ReconnectMs = 5000;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Lost(TCustomConn& conn)
{
    conn.Reconnect(ReconnectMs);
    throw ENoConnectionError(texts::NoConnection);
}

[[noreturn]] void TooSlow(TCustomConn& conn)
{
    conn.Reconnect(ReconnectMs);
    throw EPackageError(texts::ReceiveTimeout);
}

// Clamps to zero once the deadline has passed, so callers test a single value.
int32_t MsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int32_t>(left) : 0;
}

// One deadline covers the whole send; each Write may take up to limitMs, and a write of zero bytes
// is retried every 30 ms until the deadline passes.
void SendAll(TCustomConn& conn, const std::string& bytes, int32_t limitMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    conn.SetTimeout(limitMs);
    size_t done = 0;
    while (done < bytes.size()) {
        int32_t n = conn.Write(bytes.data() + done, static_cast<int32_t>(bytes.size() - done));
        if (n == TCustomConn::ConnectionLost)
            Lost(conn);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (Clock::now() > deadline)
            TooSlow(conn);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

// Reads exactly n bytes before the deadline, however the peer splits them.
void ReadExact(TCustomConn& conn, char* buffer, int32_t n, Clock::time_point deadline)
{
    int32_t done = 0;
    while (done < n) {
        int32_t left = MsLeft(deadline);
        if (left == 0)
            TooSlow(conn);
        // The connection's time-out shrinks to what is left, so a slow read cannot overrun the
        // shared deadline.
        conn.SetTimeout(left);
        int32_t r = conn.Read(buffer + done, n - done);
        if (r == TCustomConn::ConnectionLost)
            Lost(conn);
        if (r > 0)
            done += r;
    }
}

int32_t ReadInt(TCustomConn& conn, Clock::time_point deadline)
{
    unsigned char b[4];
    ReadExact(conn, reinterpret_cast<char*>(b), 4, deadline);
    // Little-endian: bytes E8 03 00 00 give 1000. The top byte is widened to unsigned before the
    // shift, so a value of 0x80 or more is not shifted into the sign bit of int.
    return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

void AppendInt(std::string& out, int32_t value)
{
    auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

} // namespace

void WriteLocatorRequest(TCustomConn& conn, const std::string& text)
{
    std::string bytes = "ORLS";
    // Text "abc" makes 15 bytes: "ORLS", 1000, 3, then the three characters.
    AppendInt(bytes, StringBlock);
    AppendInt(bytes, static_cast<int32_t>(text.size()));
    bytes += text;
    SendAll(conn, bytes, 15000);
}

std::string ReadLocatorAnswer(TCustomConn& conn, int32_t timeoutMs)
{
    // Both integers and the text share this one deadline, so timeoutMs bounds the whole answer.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (ReadInt(conn, deadline) != StringBlock)
        throw EPackageError(texts::InconsistentPackage);
    int32_t n = ReadInt(conn, deadline);
    if (n < 0 || n > MaxLocatorText)
        throw EPackageError(texts::InconsistentPackage);
    std::string text(static_cast<size_t>(n), '\0');
    ReadExact(conn, text.data(), n, deadline);
    return text;
}

} // namespace orv
