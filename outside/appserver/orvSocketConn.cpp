#include "outside/appserver/orvSocketConn.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace orv {

namespace {
// Bytes already there are taken, and room in the send buffer filled, without a wait first: on
// Windows the socket itself does not block (each call is a round trip to the Wine server there).
#ifdef _WIN32
constexpr int kSendFlags = 0;
constexpr int kTryFlags = 0;
constexpr bool kBlockingSocket = false;
#else
constexpr int kSendFlags = MSG_NOSIGNAL;
constexpr int kTryFlags = MSG_DONTWAIT;
constexpr bool kBlockingSocket = true;
#endif
} // namespace

TSocketConn::TSocketConn(net::Socket socket) : socket_(socket) {}

TSocketConn::~TSocketConn() { Drop(); }

void TSocketConn::Drop()
{
    if (socket_ != net::InvalidSocket)
        net::CloseSocket(socket_);
    socket_ = net::InvalidSocket;
}

void TSocketConn::Reconnect(int32_t) { Drop(); }

int32_t TSocketConn::Read(void* buffer, int32_t count)
{
    if (socket_ == net::InvalidSocket)
        return ConnectionLost;
    if (count <= 0)
        return 0;
    {
        int r = recv(socket_, static_cast<char*>(buffer), count, kTryFlags);
        if (r > 0)
            return r;
        if (r == 0 || !net::LastCallWouldBlock()) {
            Drop();
            return ConnectionLost;
        }
    }
    int ready = net::WaitReadable(socket_, timeoutMs_ < 0 ? 0 : timeoutMs_);
    if (ready == 0)
        return 0;
    int r = ready < 0 ? -1 : recv(socket_, static_cast<char*>(buffer), count, 0);
    if (r > 0)
        return r;
    if (r < 0 && net::LastCallWouldBlock())
        return 0;
    Drop();
    return ConnectionLost;
}

int32_t TSocketConn::Write(const void* buffer, int32_t count)
{
    if (socket_ == net::InvalidSocket)
        return ConnectionLost;
    if (count <= 0) {
        int ready = net::WaitReadable(socket_, 0);
        char byte;
        if (ready < 0 || (ready == 1 && recv(socket_, &byte, 1, MSG_PEEK) == 0)) {
            Drop();
            return ConnectionLost;
        }
        return 0;
    }
    {
        int r = send(socket_, static_cast<const char*>(buffer), count, kSendFlags | kTryFlags);
        if (r >= 0)
            return r;
        if (!net::LastCallWouldBlock()) {
            Drop();
            return ConnectionLost;
        }
    }
    int ready = net::WaitWritable(socket_, timeoutMs_ < 0 ? 0 : timeoutMs_);
    if (ready == 0)
        return 0;
    int r = ready < 0 ? -1 : send(socket_, static_cast<const char*>(buffer), count, kSendFlags);
    if (r >= 0)
        return r;
    if (net::LastCallWouldBlock())
        return 0;
    Drop();
    return ConnectionLost;
}

net::Socket AcceptConnection(net::Socket listener, int timeoutMs)
{
    if (net::WaitReadable(listener, timeoutMs) != 1)
        return net::InvalidSocket;
    net::Socket s = accept(listener, nullptr, nullptr);
    if (s == net::InvalidSocket)
        return s;
    net::SetNonBlocking(s, !kBlockingSocket);
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return s;
}

} // namespace orv
