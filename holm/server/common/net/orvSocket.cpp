/*
 * Wraps the IPv4 socket calls that Winsock and BSD sockets share, holding addresses as host-order
 * uint32_t. Timed reads and writes run through TimedCall, which repeats interrupted calls, and
 * record the timeouts applied in the caller's TimedState, so an option is set only when its wanted
 * value changes. Name resolution tries dotted text first, then "localhost", then getaddrinfo. When
 * ORV_TEST_LOOPBACK_ONLY is "1", look-ups return nothing and ConnectTcp aborts the process for any
 * address whose top byte is not 127.
 */
#include "holm/server/common/net/orvSocket.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// The socket API's declarations (Winsock or BSD sockets); the calls that differ live in
// orvSocket_win.cpp and orvSocket_posix.cpp.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace orv::net {

namespace {

void ApplyTimeout(Socket s, int option, int timeoutMs, int& applied)
{
    // The cached value changes only when setting succeeds, so a failed setting is tried again on
    // the next call.
    if (timeoutMs != applied && platform::SetTimeoutOption(s, option, timeoutMs))
        applied = timeoutMs;
}

// One call, made again when a signal interrupts it: its count, TimedOut or -1.
template <typename Call> int TimedCall(Call call)
{
    for (;;) {
        const int r = static_cast<int>(call());
        // A non-negative result is a byte count, and recv gives 0 on an orderly close; an
        // interrupted call is repeated, and a timed-out one maps to TimedOut.
        if (r >= 0)
            return r;
        if (platform::LastCallInterrupted())
            continue;
        return platform::LastCallTimedOut() ? TimedOut : -1;
    }
}

} // namespace

int ReceiveWithin(Socket s, void* buffer, int count, int timeoutMs, TimedState& state)
{
    // A timeout of zero or less polls instead of blocking: nothing readable gives TimedOut without
    // reading, and a failed wait gives -1.
    if (timeoutMs <= 0) {
        const int ready = WaitReadable(s, 0);
        if (ready <= 0)
            return ready == 0 ? TimedOut : -1;
    } else {
        // A positive timeout is capped at ReceiveSliceMs, so a single blocking recv never waits
        // longer than one slice, even when timeoutMs is larger.
        ApplyTimeout(s, SO_RCVTIMEO, std::min(timeoutMs, ReceiveSliceMs), state.receiveMs);
    }
    return TimedCall([&] { return recv(s, static_cast<char*>(buffer), count, 0); });
}

int SendWithin(Socket s, const void* buffer, int count, int timeoutMs, TimedState& state)
{
    // Once a send has timed out, every later call reports TimedOut without sending; nothing in
    // this function clears the flag.
    if (state.sendStuck)
        return TimedOut;
    // The timeout never goes below SendFloorMs, and after the first setting it can only be
    // lowered: with values above the floor, 8000 then 5000 sets 5000, but a later 9000 keeps 5000.
    const int wanted = std::max(timeoutMs, SendFloorMs);
    if (state.sendMs < 0 || wanted < state.sendMs)
        ApplyTimeout(s, SO_SNDTIMEO, wanted, state.sendMs);
    const int r = TimedCall([&] { return send(s, static_cast<const char*>(buffer), count, platform::SendFlags()); });
    state.sendStuck = r == TimedOut;
    return r;
}

bool PeerPresent(Socket s)
{
    // If nothing is readable, the peer counts as present. If something is, a peeked byte decides:
    // recv's 0 marks an orderly close, and MSG_PEEK leaves the byte queued.
    const int ready = WaitReadable(s, 0);
    if (ready == 0)
        return true;
    char byte;
    return ready > 0 && recv(s, &byte, 1, MSG_PEEK) > 0;
}

std::optional<uint32_t> ParseDottedAddress(const std::string& text)
{
    uint32_t result = 0;
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return std::nullopt;
        uint32_t part = 0;
        size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            part = part * 10 + static_cast<uint32_t>(text[i] - '0');
            if (++digits > 3 || part > 255)
                return std::nullopt;
            ++i;
        }
        result = (result << 8) | part;
        if (++parts < 4) {
            if (i >= text.size() || text[i] != '.')
                return std::nullopt;
            ++i;
        }
    }
    if (i != text.size())
        return std::nullopt;
    return result;
}

std::string FormatDottedAddress(uint32_t a)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255);
    return text;
}

static bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<uint32_t> ResolveHost(const std::string& host)
{
    if (auto dotted = ParseDottedAddress(host))
        return dotted;
    // "localhost" resolves without a name look-up, so it still works while loopback-only mode
    // switches look-ups off.
    if (EqualsNoCase(host, "localhost"))
        return LoopbackAddress;
    auto found = HostAddresses(host);
    if (found.empty())
        return std::nullopt;
    // When several addresses come back, the first one getaddrinfo returned is used.
    return found.front();
}

std::vector<uint32_t> HostAddresses(const std::string& host)
{
    std::vector<uint32_t> addresses;
    if (host.empty() || LoopbackOnly())
        return addresses; // no name look-ups while tests run
    StartSockets();
    addrinfo hints{};
    // Only IPv4 results are requested, which is why each ai_addr can be read as a sockaddr_in; its
    // network-order address is converted to host order.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (addrinfo* a = found; a; a = a->ai_next)
        addresses.push_back(ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
    freeaddrinfo(found);
    return addresses;
}

bool LoopbackOnly() { return GetEnv("ORV_TEST_LOOPBACK_ONLY") == "1"; }

void GuardDestination(uint32_t address, const char* what)
{
    // Any address with top byte 127 passes, as does any address when loopback-only mode is off;
    // otherwise the process aborts after printing what and the address.
    if ((address >> 24) == 127 || !LoopbackOnly())
        return;
    std::fprintf(stderr, "ORV_TEST_LOOPBACK_ONLY: %s refused to send to %s\n", what,
                 FormatDottedAddress(address).c_str());
    std::fflush(stderr);
    std::abort();
}

static sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

Socket ConnectTcp(uint32_t address, uint16_t port, int timeoutMs)
{
    GuardDestination(address, "a connection");
    StartSockets();
    Socket s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == InvalidSocket)
        return InvalidSocket;
    int one = 1;
    // Disables Nagle's algorithm so that small writes go out at once.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    // Connects without blocking so that timeoutMs can bound the wait; blocking mode is restored
    // once the connection is made.
    SetNonBlocking(s, true);
    sockaddr_in sa = MakeAddress(address, port);
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // A failure that is not merely pending, or a socket not writable in time, closes the
        // socket. Writability alone does not mean success, so SO_ERROR is read next.
        if (!LastCallWouldBlock() || WaitWritable(s, timeoutMs) != 1) {
            CloseSocket(s);
            return InvalidSocket;
        }
        int error = 0;
        socklen_t len = sizeof error;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len);
        if (error != 0) {
            CloseSocket(s);
            return InvalidSocket;
        }
    }
    SetNonBlocking(s, false);
    return s;
}

bool Bind(Socket s, uint32_t address, uint16_t port)
{
    sockaddr_in sa = MakeAddress(address, port);
    return bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

Socket ListenLoopback(uint16_t port)
{
    StartSockets();
    Socket s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == InvalidSocket)
        return InvalidSocket;
    platform::PrepareListener(s);
    // Uses a backlog of 16, and a failed bind or listen closes the socket. Port 0 lets the system
    // choose a port, which LocalPort then reports.
    if (!Bind(s, LoopbackAddress, port) || listen(s, 16) != 0) {
        CloseSocket(s);
        return InvalidSocket;
    }
    return s;
}

Socket OpenUdp(bool allowBroadcast)
{
    StartSockets();
    Socket s = socket(AF_INET, SOCK_DGRAM, 0);
    // Broadcast is enabled only on request, and the socket is still returned if enabling it fails.
    if (s != InvalidSocket && allowBroadcast) {
        int one = 1;
        setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&one), sizeof one);
    }
    return s;
}

bool SendTo(Socket s, const std::string& data, uint32_t address, uint16_t port)
{
    sockaddr_in sa = MakeAddress(address, port);
    // Returns true when sendto does not fail; with UDP that says nothing about delivery.
    return sendto(s, data.data(), static_cast<int>(data.size()), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) >= 0;
}

int ReceiveFrom(Socket s, char* buffer, int size, uint32_t& address, uint16_t& port)
{
    sockaddr_in from{};
    socklen_t length = sizeof from;
    int n = recvfrom(s, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0)
        return -1;
    // address and port are written only on success, both in host order.
    address = ntohl(from.sin_addr.s_addr);
    port = ntohs(from.sin_port);
    return n;
}

uint16_t LocalPort(Socket s)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // Returns 0 when the socket's local name cannot be read.
    if (getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

} // namespace orv::net
