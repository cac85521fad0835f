/*
 * Wraps an accepted socket so the package reader and writer can use it. A time-out comes back as
 * 0, so the caller can retry until its own limit runs out. Any other failure closes the socket,
 * and from then on every Read and Write returns ConnectionLost.
 */
#include "outside/appserver/orvSocketConn.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace orv {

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
    const int r = net::ReceiveWithin(socket_, buffer, count, timeoutMs_, timed_);
    if (r > 0)
        return r;
    if (r == net::TimedOut)
        return 0;
    Drop();
    return ConnectionLost;
}

int32_t TSocketConn::Write(const void* buffer, int32_t count)
{
    if (socket_ == net::InvalidSocket)
        return ConnectionLost;
    if (count <= 0) {
        // A zero-length write sends nothing. It only asks whether the peer is still there, and a
        // peer that is gone drops the socket just as a failed read would.
        if (!net::PeerPresent(socket_)) {
            Drop();
            return ConnectionLost;
        }
        return 0;
    }
    const int r = net::SendWithin(socket_, buffer, count, timeoutMs_, timed_);
    if (r >= 0)
        return r;
    if (r == net::TimedOut)
        return 0; // until the package's limit passes and it gives the connection up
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
    net::SetNonBlocking(s, false); // reads and writes wait, each with its time-out
    int one = 1;
    // TCP_NODELAY turns off Nagle's algorithm, so small replies and keep-alives are not held back
    // waiting for more data.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return s;
}

} // namespace orv
