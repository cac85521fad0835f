// Locator servers for tests, on 127.0.0.1 only: a UDP responder answering each broadcast query
// from several sockets, and a package locator answering "ORLS" requests over TCP.
#pragma once

#include "holm/server/common/net/orvSocket.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orv::outside {

class ResponderBase {
public:
    ResponderBase() = default;
    ResponderBase(const ResponderBase&) = delete;
    ResponderBase& operator=(const ResponderBase&) = delete;
    virtual ~ResponderBase();

    uint16_t Port() const { return port_; }
    // The query texts received so far, in order.
    std::vector<std::string> Queries();

protected:
    void Run();
    void Record(const std::string& query);
    void Stop();
    virtual void Serve() = 0; // one wait of at most PollMs, then return

    static constexpr int PollMs = 20;
    uint16_t port_ = 0;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> queries_;
};

// Answers every datagram on 127.0.0.1:port with each answer in turn, the i-th from its own socket.
// Only inside a private network namespace does it listen on all addresses (bindAddress 0), to
// hear a real broadcast.
class UdpLocatorResponder : public ResponderBase {
public:
    explicit UdpLocatorResponder(std::vector<std::string> answers, uint16_t port = 0,
                                 uint32_t bindAddress = net::LoopbackAddress);
    ~UdpLocatorResponder() override;

private:
    void Serve() override;
    std::vector<std::string> answers_;
    std::vector<net::Socket> sockets_;
};

// A locator server reached with flag 1: reads "ORLS" + a 1000 string, answers with a 1000 string.
// No answer (nullopt): the connection is closed instead.
class PackageLocatorResponder : public ResponderBase {
public:
    explicit PackageLocatorResponder(std::optional<std::string> answer);
    ~PackageLocatorResponder() override;

private:
    void Serve() override;
    std::optional<std::string> answer_;
    net::Socket listener_;
};

} // namespace orv::outside
