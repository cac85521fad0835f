#include "crash_report/transports/SocketShim.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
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
    const int s = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    const int on = 1;
    if (s >= 0 && tcp)
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return s;
}

bool Resolve(const std::string& host, uint32_t& address)
{
    in_addr literal{};
    if (inet_aton(host.c_str(), &literal)) {
        address = literal.s_addr;
        return true;
    }
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_INET;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

bool Connect(SocketId s, uint32_t address, uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    return connect(int(s), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
}

int Send(SocketId s, const char* data, int size) { return int(send(int(s), data, size_t(size), MSG_NOSIGNAL)); }
int Receive(SocketId s, char* buffer, int size) { return int(recv(int(s), buffer, size_t(size), 0)); }

int WaitReadable(SocketId s, uint32_t timeoutMs)
{
    pollfd entry{int(s), POLLIN, 0};
    for (;;) {
        const int n = poll(&entry, 1, timeoutMs > INT32_MAX ? INT32_MAX : int(timeoutMs));
        if (n >= 0)
            return n > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
    }
}

bool Close(SocketId s) { return close(int(s)) == 0; }
int LastError() { return errno; }
bool IsWouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN; }
std::string ErrorText(int error) { return std::strerror(error); }

std::string LocalHostName()
{
    char name[250] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

uint32_t TickMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000);
}

} // namespace scryer::sockets
