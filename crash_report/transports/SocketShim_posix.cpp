/*
 * Carries out the shim over BSD sockets, with errno as the error that LastError reports. Open
 * makes a socket and Resolve finds an address. Connect switches the socket to non-blocking mode
 * and waits through WaitWritable, so the later Send, Receive and waits work on a non-blocking
 * socket. Each wait is bounded by TickMs time. Startup and Cleanup do nothing here, so callers can
 * use the same call order as on Windows.
 */
#include "crash_report/transports/SocketShim.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace scryer::sockets {

void Startup() {}
void Cleanup() {}

SocketId Open(bool tcp)
{
    // A failed socket() returns -1, which equals kNoSocket, so the value needs no translation.
    const int s = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    const int on = 1;
    if (s >= 0 && tcp)
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return s;
}

bool Resolve(const std::string& host, uint32_t& address)
{
    in_addr literal{};
    // A dotted literal is used as it is, with no lookup; inet_aton already writes it in network
    // order.
    if (inet_aton(host.c_str(), &literal)) {
        address = literal.s_addr;
        return true;
    }
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_INET;
    // Only IPv4 answers are requested, so ai_addr holds a sockaddr_in, and the first entry's
    // address is returned.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

bool Connect(SocketId s, uint32_t address, uint16_t port, uint32_t timeoutMs)
{
    // The socket stays non-blocking after Connect, so Send and Receive report would-block instead
    // of waiting.
    const int flags = fcntl(int(s), F_GETFL, 0);
    if (flags < 0 || fcntl(int(s), F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (connect(int(s), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
        return true;
    // EINPROGRESS means the connection is still being made; any other errno is the failure itself.
    if (errno != EINPROGRESS)
        return false;
    const int ready = WaitWritable(s, timeoutMs);
    if (ready <= 0) {
        // A time-out is stored as ETIMEDOUT, so LastError and ErrorText name it as the system's
        // own error.
        if (ready == 0)
            errno = ETIMEDOUT;
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // Writability only says that the attempt ended; SO_ERROR tells whether it succeeded, and it
    // becomes errno for LastError.
    if (getsockopt(int(s), SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return false;
    errno = error;
    return error == 0;
}

// MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE.
int Send(SocketId s, const char* data, int size) { return int(send(int(s), data, size_t(size), MSG_NOSIGNAL)); }
int Receive(SocketId s, char* buffer, int size) { return int(recv(int(s), buffer, size_t(size), 0)); }

namespace {

int WaitFor(SocketId s, short events, uint32_t timeoutMs)
{
    pollfd entry{int(s), events, 0};
    const uint32_t start = TickMs();
    for (;;) {
        // Unsigned subtraction keeps the elapsed time right across a TickMs wrap. If a signal
        // interrupts poll 300 ms into a 1000 ms wait, the retry waits 700 ms.
        const uint32_t spent = TickMs() - start;
        const uint32_t left = spent >= timeoutMs ? 0 : timeoutMs - spent;
        // poll takes an int, so any wait above INT32_MAX ms is capped there.
        const int n = poll(&entry, 1, left > INT32_MAX ? INT32_MAX : int(left));
        if (n >= 0)
            return n > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
    }
}

} // namespace

int WaitReadable(SocketId s, uint32_t timeoutMs) { return WaitFor(s, POLLIN, timeoutMs); }
int WaitWritable(SocketId s, uint32_t timeoutMs) { return WaitFor(s, POLLOUT, timeoutMs); }

bool Close(SocketId s) { return close(int(s)) == 0; }
int LastError() { return errno; }
bool IsWouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN; }
std::string ErrorText(int error) { return std::strerror(error); }

std::string LocalHostName()
{
    char name[250] = {};
    // The zeroed array, with one byte kept back, stays NUL-terminated even when the name is cut
    // short.
    gethostname(name, sizeof name - 1);
    return name;
}

uint32_t TickMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // The result is milliseconds truncated to 32 bits, so it wraps after about 49.7 days; only
    // differences between two readings mean anything.
    return uint32_t(uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000);
}

} // namespace scryer::sockets
