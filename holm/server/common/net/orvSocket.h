// The few socket calls the client's networking needs, the same on Winsock and POSIX, plus the
// test guard that keeps every destination on the loopback network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::net {

#ifdef _WIN32
using Socket = uintptr_t;
#else
using Socket = int;
#endif
extern const Socket InvalidSocket;

// Starts the socket library once per process (Winsock); a no-op on POSIX.
bool StartSockets();

void CloseSocket(Socket s);
void SetNonBlocking(Socket s, bool on);
// 1 ready, 0 time-out, -1 error. A negative time-out waits for ever.
int WaitReadable(Socket s, int timeoutMs);
int WaitWritable(Socket s, int timeoutMs);
// The last call failed only because it would have blocked (or was interrupted).
bool LastCallWouldBlock();

// Connected sockets in blocking mode whose receives and sends wait at most a time-out: under
// Wine one call that waits costs about half of a wait followed by a call, but setting a socket's
// time-out costs as much as a call, so the time-outs applied are remembered and changed seldom.
// Winsock calls a socket's state undefined after a timed-out call; Wine, which the programs using
// these run on, takes bytes only when a receive completes, so a timed-out receive loses nothing
// and the socket goes on (a timed-out send is another matter: see SendWithin).
struct TimedState {
    int receiveMs = -1;
    int sendMs = -1;
    bool sendStuck = false; // a send timed out: the stream may hold part of it
};
constexpr int TimedOut = -3;
// Bytes received (> 0), 0 once the peer has closed, -1 on error, or TimedOut when nothing came
// within timeoutMs (0 or less: none is waited for). A wait of a second or more may end with
// TimedOut after ReceiveSliceMs already: the caller, which counts down to its own deadline,
// simply receives again.
constexpr int ReceiveSliceMs = 1000;
int ReceiveWithin(Socket s, void* buffer, int count, int timeoutMs, TimedState& state);
// Bytes sent (> 0), -1 on error, or TimedOut when no room came within the time-out. A send
// waits at most the shortest time-out asked of the socket so far (at least SendFloorMs): the
// caller, which counts down to its own limit, keeps trying until that limit. After a time-out
// the socket may have taken part of the bytes, so every later send gives TimedOut at once.
constexpr int SendFloorMs = 1000;
int SendWithin(Socket s, const void* buffer, int count, int timeoutMs, TimedState& state);
// False once the peer has closed or the connection failed; true while it stands, whether or not
// bytes are waiting. Does not wait.
bool PeerPresent(Socket s);

// IPv4 addresses are kept in host byte order.
constexpr uint32_t LoopbackAddress = 0x7F000001;
constexpr uint32_t BroadcastAddress = 0xFFFFFFFF;
// Only digits and dots, exactly three dots, each part 0..255.
std::optional<uint32_t> ParseDottedAddress(const std::string& text);
std::string FormatDottedAddress(uint32_t address);
// Every IPv4 address of a host name, through the resolver (never while tests run loopback-only).
std::vector<uint32_t> HostAddresses(const std::string& host);
// "localhost" and dotted addresses without a look-up; other names through the resolver, which
// the loopback guard forbids.
std::optional<uint32_t> ResolveHost(const std::string& host);

// The process environment (also variables set after start-up by the process itself).
std::string GetEnv(const char* name);
void SetEnv(const char* name, const std::string& value);

// ORV_TEST_LOOPBACK_ONLY=1: every destination must lie in 127.0.0.0/8; anything else ends the
// process, so that no test can ever reach the real network.
bool LoopbackOnly();
void GuardDestination(uint32_t address, const char* what);

// What the platform halves (orvSocket_win.cpp / orvSocket_posix.cpp) give the portable calls.
namespace platform {
// The last call failed because its time-out passed / because a signal interrupted it.
bool LastCallTimedOut();
bool LastCallInterrupted();
// Sets SO_RCVTIMEO or SO_SNDTIMEO to timeoutMs; false when refused.
bool SetTimeoutOption(Socket s, int option, int timeoutMs);
// Flags of every send.
int SendFlags();
// Options of a listener before it binds.
void PrepareListener(Socket s);
} // namespace platform

// A TCP connection to address:port within timeoutMs, left in blocking mode; InvalidSocket on failure.
Socket ConnectTcp(uint32_t address, uint16_t port, int timeoutMs);
// A TCP listener on 127.0.0.1 (port 0: any free port); InvalidSocket on failure.
Socket ListenLoopback(uint16_t port);
uint16_t LocalPort(Socket s);

// UDP: a datagram socket (broadcasts allowed when asked), bound to address:port, and datagrams
// to and from IPv4 addresses. ReceiveFrom gives the byte count or -1.
Socket OpenUdp(bool allowBroadcast);
bool Bind(Socket s, uint32_t address, uint16_t port);
bool SendTo(Socket s, const std::string& data, uint32_t address, uint16_t port);
int ReceiveFrom(Socket s, char* buffer, int size, uint32_t& address, uint16_t& port);

} // namespace orv::net
