/*
 * Carries out the same shim over Winsock 1.1. Startup starts Winsock once through the started flag
 * and Cleanup releases it; LocalHostName starts it by itself. Connect cancels message notification
 * and turns on non-blocking mode before connecting. It then waits with select, which reports a
 * failed connect in its exception set. The outcome is left in WSAGetLastError for LastError and
 * ErrorText.
 */
#include "crash_report/transports/SocketShim.h"

#include <cstring>

#include <winsock2.h>
#include <windows.h>

namespace scryer::sockets {

namespace {
// The flag is set only by a successful WSAStartup. A failed start is therefore tried again on the
// next Startup, and Cleanup calls WSACleanup only after a start that worked.
bool started = false;
}

void Startup()
{
    if (started)
        return;
    WSADATA data;
    started = WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

void Cleanup()
{
    if (started)
        WSACleanup();
    started = false;
}

SocketId Open(bool tcp)
{
    // INVALID_SOCKET is mapped to kNoSocket, so callers test one value on both platforms.
    const SOCKET s = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    const BOOL on = TRUE;
    if (tcp)
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    return SocketId(s);
}

bool Resolve(const std::string& host, uint32_t& address)
{
    const unsigned long literal = inet_addr(host.c_str());
    if (literal != INADDR_NONE || host == "255.255.255.255") {
        address = uint32_t(literal);
        return true;
    }
    const hostent* entry = gethostbyname(host.c_str());
    // Only an IPv4 entry with at least one address is accepted; its first 4 bytes are already in
    // network order.
    if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list || !entry->h_addr_list[0])
        return false;
    std::memcpy(&address, entry->h_addr_list[0], 4);
    return true;
}

namespace {

// 1 when the socket is ready for reading (or writing), 0 after `timeoutMs`, -1 on failure; a
// connect that failed shows in `failed` (select reports it there, not as writable).
int WaitFor(SocketId s, bool write, uint32_t timeoutMs, bool* failed = nullptr)
{
    fd_set ready, broken;
    FD_ZERO(&ready);
    FD_ZERO(&broken);
    FD_SET(SOCKET(s), &ready);
    FD_SET(SOCKET(s), &broken);
    // The wait is split into seconds and microseconds: 2500 ms gives {2, 500000}.
    timeval wait{long(timeoutMs / 1000), long(timeoutMs % 1000) * 1000};
    // Winsock ignores select's first argument. Reading uses the read set and writing the write
    // set; the exception set is watched only when the caller asks whether a connect failed.
    const int n = select(0, write ? nullptr : &ready, write ? &ready : nullptr, failed ? &broken : nullptr, &wait);
    if (failed)
        *failed = n > 0 && FD_ISSET(SOCKET(s), &broken);
    return n == SOCKET_ERROR ? -1 : n > 0 ? 1 : 0;
}

} // namespace

bool Connect(SocketId s, uint32_t address, uint16_t port, uint32_t timeoutMs)
{
    // A zero event mask cancels any message notification on the socket, so readiness is learned
    // only through select.
    WSAAsyncSelect(SOCKET(s), nullptr, 0, 0);
    u_long nonBlocking = 1;
    if (ioctlsocket(SOCKET(s), FIONBIO, &nonBlocking) != 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (connect(SOCKET(s), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
        return true;
    // WSAEWOULDBLOCK means the connection is still under way; any other error is the failure.
    if (WSAGetLastError() != WSAEWOULDBLOCK)
        return false;
    bool failed = false;
    const int ready = WaitFor(s, true, timeoutMs, &failed);
    if (ready <= 0) {
        if (ready == 0)
            WSASetLastError(WSAETIMEDOUT);
        return false;
    }
    int error = 0;
    int size = sizeof error;
    if (getsockopt(SOCKET(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return false;
    // If select put the socket in the exception set but SO_ERROR reads 0, the failure is reported
    // as a refused connection, so Connect never returns true for it.
    if (failed && error == 0)
        error = WSAECONNREFUSED;
    WSASetLastError(error);
    return error == 0;
}

int Send(SocketId s, const char* data, int size) { return send(SOCKET(s), data, size, 0); }
int Receive(SocketId s, char* buffer, int size) { return recv(SOCKET(s), buffer, size, 0); }

int WaitReadable(SocketId s, uint32_t timeoutMs) { return WaitFor(s, false, timeoutMs); }
int WaitWritable(SocketId s, uint32_t timeoutMs) { return WaitFor(s, true, timeoutMs); }

bool Close(SocketId s) { return closesocket(SOCKET(s)) == 0; }
int LastError() { return WSAGetLastError(); }
bool IsWouldBlock(int error) { return error == WSAEWOULDBLOCK; }

std::string ErrorText(int error)
{
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(error), 0,
                                   text, sizeof text, nullptr);
    // FormatMessageA returns the count of characters written, which is 0 for an unknown code.
    // Trailing CR, LF and blanks are trimmed, and an empty text becomes "error N".
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s.empty() ? "error " + std::to_string(error) : s;
}

std::string LocalHostName()
{
    // gethostname needs Winsock started; Startup returns at once when Winsock is already running.
    Startup();
    char name[250] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// GetTickCount wraps after about 49.7 days; callers compare differences only.
uint32_t TickMs() { return GetTickCount(); }

} // namespace scryer::sockets
