// UDP datagrams for the server locator: broadcast a query, collect the answers.
#pragma once

#include "holm/server/common/net/orvSocket.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

struct TUdpMsg {
    bool received = false;
    std::string data;
    uint32_t peerAddress = 0; // host byte order
    uint16_t peerPort = 0;
    std::string addressText; // destination of a message to send: empty = broadcast
};

class TUdp {
public:
    // The largest datagram there is: a LAN host sending long junk must not abort location.
    static constexpr int MaxDatagram = 65536;

    TUdp();
    ~TUdp();
    TUdp(const TUdp&) = delete;
    TUdp& operator=(const TUdp&) = delete;

    uint16_t port = 0;
    int32_t timeoutMs = 5000;

    // A received message goes back to its sender; otherwise to addressText on the port.
    void Send(const TUdpMsg& message);
    // The next datagram within the time-out, or nothing.
    std::optional<TUdpMsg> Receive();

    // The socket library held for as long as its user lives (natively there is none to hold, and
    // ok is always true).
    struct WinsockUse {
        WinsockUse();
        ~WinsockUse();
        bool ok;
    };

private:
    WinsockUse winsock_;
    net::Socket socket_;
    bool bound_ = false;
};

// This machine's name (when hostName is empty), the host's addresses in dotted form, then
// "LOCALHOST" and "127.0.0.1". While tests run loopback-only no name is looked up.
bool GetLocalAddresses(const std::string& hostName, std::string& errorText, std::vector<std::string>& list);

// What the platform halves (udp_win.cpp / udp_posix.cpp) give the portable calls.
namespace platform {
// gethostname through the platform's socket library: false when it gave no name.
bool HostName(char* name, int size);
// The name of the socket library's error after HostName failed.
std::string HostNameError();
} // namespace platform

} // namespace orv
