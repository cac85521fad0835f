// Sockets through Winsock.
#include "holm/server/common/net/orvSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

namespace orv::net {

const Socket InvalidSocket = INVALID_SOCKET;

bool StartSockets()
{
    // The static local is initialised once, thread-safely. A failed WSAStartup is remembered and
    // never retried.
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

void CloseSocket(Socket s)
{
    if (s == InvalidSocket)
        return;
    closesocket(s);
}

void SetNonBlocking(Socket s, bool on)
{
    u_long mode = on ? 1 : 0;
    ioctlsocket(s, FIONBIO, &mode);
}

// Winsock ignores select's first argument. The socket also goes in the error set because Winsock
// reports a failed non-blocking connect there, not in the write set.
static int Wait(Socket s, int timeoutMs, bool forWrite)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    fd_set errors;
    FD_ZERO(&errors);
    FD_SET(s, &errors);
    // Built even for a negative time-out but then unused, since select gets nullptr and waits for
    // ever. For example, 1500 becomes {1, 500000}.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    int r = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &errors, timeoutMs < 0 ? nullptr : &tv);
    if (r == SOCKET_ERROR)
        return -1;
    // Only an error flagged, with no readiness: a write wait returns -1, while a read wait returns
    // 1 so that the following receive reports the error.
    if (r > 0 && FD_ISSET(s, &errors) && !FD_ISSET(s, &set))
        return forWrite ? -1 : 1; // a failed connect, or an error a read will report
    return r > 0 ? 1 : 0;
}

int WaitReadable(Socket s, int timeoutMs) { return Wait(s, timeoutMs, false); }
int WaitWritable(Socket s, int timeoutMs) { return Wait(s, timeoutMs, true); }

bool LastCallWouldBlock()
{
    int e = WSAGetLastError();
    return e == WSAEWOULDBLOCK || e == WSAEINTR || e == WSAEINPROGRESS;
}

// Winsock reports an expired SO_RCVTIMEO or SO_SNDTIMEO as WSAETIMEDOUT, unlike the EAGAIN codes
// of POSIX.
bool platform::LastCallTimedOut() { return WSAGetLastError() == WSAETIMEDOUT; }

// Always false here, so the portable code never retries a call because of interruption.
bool platform::LastCallInterrupted() { return false; }

bool platform::SetTimeoutOption(Socket s, int option, int timeoutMs)
{
    // Winsock takes the option as a DWORD of milliseconds, not a timeval, so 2500 stays 2500.
    const DWORD value = static_cast<DWORD>(timeoutMs);
    return setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

int platform::SendFlags() { return 0; }

void platform::PrepareListener(Socket) {}

std::string GetEnv(const char* name)
{
    char value[1024];
    // On success n is the length without the terminator. When the buffer is too small, n is the
    // size needed, so values of 1024 bytes or more come back as "".
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

void SetEnv(const char* name, const std::string& value)
{
    // Passing nullptr deletes the variable, the same as an empty value.
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

} // namespace orv::net
