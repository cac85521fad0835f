// Sockets through the BSD socket calls.
#include "holm/server/common/net/orvSocket.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace orv::net {

const Socket InvalidSocket = -1;

bool StartSockets() { return true; }

void CloseSocket(Socket s)
{
    if (s == InvalidSocket)
        return;
    close(s);
}

void SetNonBlocking(Socket s, bool on)
{
    int flags = fcntl(s, F_GETFL, 0);
    fcntl(s, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// Waits for one event with poll. A signal (EINTR) restarts the poll with the full timeoutMs again,
// so interruptions can stretch the total wait. A negative time-out goes straight to poll, which
// then waits for ever. Any revents counts as ready, so a hang-up or error also returns 1 and is
// left for the next call to report.
static int Wait(Socket s, int timeoutMs, bool forWrite)
{
    pollfd p{s, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    for (;;) {
        int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        return r > 0 ? 1 : 0;
    }
}

int WaitReadable(Socket s, int timeoutMs) { return Wait(s, timeoutMs, false); }
int WaitWritable(Socket s, int timeoutMs) { return Wait(s, timeoutMs, true); }

// EINPROGRESS counts too, so a non-blocking connect that is still under way reads as "would block"
// rather than as a failure.
bool LastCallWouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == EINPROGRESS; }

// On POSIX a receive or send that runs past SO_RCVTIMEO or SO_SNDTIMEO fails with EAGAIN or
// EWOULDBLOCK, the same codes a non-blocking socket gives.
bool platform::LastCallTimedOut() { return errno == EAGAIN || errno == EWOULDBLOCK; }

bool platform::LastCallInterrupted() { return errno == EINTR; }

bool platform::SetTimeoutOption(Socket s, int option, int timeoutMs)
{
    // Splits the milliseconds into seconds and microseconds: 2500 becomes {2, 500000}. A zero
    // timeval means no time-out at all.
    const timeval value{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

// A peer that has gone must not end the process with SIGPIPE.
int platform::SendFlags() { return MSG_NOSIGNAL; }

void platform::PrepareListener(Socket s)
{
    int one = 1;
    // Lets the listener bind a port still held by a recently closed connection. The result is
    // ignored.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}

std::string GetEnv(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable gives "", so unset and empty look the same to callers.
    return value ? value : "";
}

void SetEnv(const char* name, const std::string& value)
{
    // An empty value removes the variable, which keeps it consistent with GetEnv giving "" for
    // unset.
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

} // namespace orv::net
