// The few blocking socket calls the mail client needs, over Winsock 1.1 on Windows and BSD
// sockets elsewhere (so the SMTP and DNS clients also run natively against test peers).
#pragma once

#include <cstdint>
#include <string>

namespace scryer::sockets {

using SocketId = intptr_t;
constexpr SocketId kNoSocket = -1;

void Startup(); // once per process
void Cleanup();
// A TCP socket sends each piece at once (no Nagle delay): the mail dialogue is a line, then a
// reply, and the message's last short piece would otherwise wait for the peer's delayed ACK.
SocketId Open(bool tcp);
// The first IPv4 address of the host, in network order; false when it cannot be resolved.
bool Resolve(const std::string& host, uint32_t& address);
// No message notification and non-blocking mode, so that no call waits longer than its caller
// allows; then connect, waiting up to `timeoutMs`. False on failure or time-out (see LastError,
// which names the time-out as the system's own "timed out" error).
bool Connect(SocketId s, uint32_t address, uint16_t port, uint32_t timeoutMs);
// One call each; -1 with a would-block LastError when the socket is not ready.
int Send(SocketId s, const char* data, int size);
int Receive(SocketId s, char* buffer, int size);
// Wait in the system until the socket can be read (bytes waiting, or the peer closed it) or
// written, or `timeoutMs` passed: 1 ready, 0 timed out, -1 failed.
int WaitReadable(SocketId s, uint32_t timeoutMs);
int WaitWritable(SocketId s, uint32_t timeoutMs);
bool Close(SocketId s);
int LastError();
bool IsWouldBlock(int error);
std::string ErrorText(int error);
std::string LocalHostName();
uint32_t TickMs();

} // namespace scryer::sockets
