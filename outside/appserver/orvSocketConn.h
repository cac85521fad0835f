// The server's end of one accepted TCP connection as a TCustomConn, so the package classes serve
// both sides. A server cannot dial back: a lost connection stays lost.
#pragma once

#include "holm/server/common/conn/orvConn.h"
#include "holm/server/common/net/orvSocket.h"

namespace orv {

class TSocketConn : public TCustomConn {
public:
    explicit TSocketConn(net::Socket socket); // owned
    ~TSocketConn() override;

    // 1..count bytes as soon as any arrive, 0 on time-out, -2 once the peer has closed.
    int32_t Read(void* buffer, int32_t count) override;
    // A count of 0 probes whether the peer is still there.
    int32_t Write(const void* buffer, int32_t count) override;
    void Reconnect(int32_t) override;
    void SetTimeout(int32_t milliseconds) override { timeoutMs_ = milliseconds; }
    bool Lost() const { return socket_ == net::InvalidSocket; }

private:
    void Drop();

    net::Socket socket_;
    int32_t timeoutMs_ = 30000;
    net::TimedState timed_;
};

// Accepts one connection on listener within timeoutMs (InvalidSocket when none came), with
// small writes sent at once.
net::Socket AcceptConnection(net::Socket listener, int timeoutMs);

} // namespace orv
