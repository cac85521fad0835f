// A bare TCP connection to the stand-in on loopback, for peers that do not speak the protocol:
// what it sends is raw bytes, and ClosedWithin tells whether the server ended the connection.
#pragma once

#include "holm/server/common/net/orvSocket.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace orvtest {

class RawPeer {
public:
    explicit RawPeer(uint16_t port) : socket_(orv::net::ConnectTcp(orv::net::LoopbackAddress, port, 5000)) {}
    ~RawPeer()
    {
        if (socket_ != orv::net::InvalidSocket)
            orv::net::CloseSocket(socket_);
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool Connected() const { return socket_ != orv::net::InvalidSocket; }
    bool Send(const std::string& bytes)
    {
        return orv::net::SendWithin(socket_, bytes.data(), static_cast<int>(bytes.size()), 5000, state_) ==
               static_cast<int>(bytes.size());
    }
    // True once the server has closed (an orderly end or a reset); bytes it sends meanwhile are
    // passed over.
    bool ClosedWithin(int ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char buffer[256];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0)
                return false;
            const int r = orv::net::ReceiveWithin(socket_, buffer, sizeof buffer, static_cast<int>(left), state_);
            if (r == 0 || r == -1)
                return true;
        }
    }

private:
    orv::net::Socket socket_;
    orv::net::TimedState state_;
};

} // namespace orvtest
