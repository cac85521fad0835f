// Test helpers for the wire: the loopback-only guard switched on for every test program, a
// scripted TCP peer on 127.0.0.1, held ports nobody serves, and scoped environment variables for
// the fault switches.
#pragma once

#include "holm/server/common/net/orvSocket.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace wiretest {

using orv::net::Socket;

using EnvList = std::vector<std::pair<std::string, std::string>>;

// Sets variables for its lifetime (the process environment, which orvconn.dll also reads).
class ScopedEnv {
public:
    explicit ScopedEnv(EnvList values);
    ~ScopedEnv();

private:
    EnvList saved_;
};

bool SendBytes(Socket s, const std::string& bytes);
// Up to n bytes within timeoutMs (fewer when the peer closes first).
std::string ReceiveBytes(Socket s, size_t n, int timeoutMs = 5000);

// A TCP server on 127.0.0.1 that runs serve(socket) on its own thread for every connection.
class TestPeer {
public:
    explicit TestPeer(std::function<void(Socket)> serve, uint16_t port = 0);
    ~TestPeer();
    uint16_t Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    int Accepted() const { return accepted_; }

private:
    std::function<void(Socket)> serve_;
    Socket listener_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> workers_;
};

// A loopback port held for the object's lifetime, bound but never served: TCP connections to it
// are refused and datagrams to it go unanswered. Held, not closed again at once, so no other test
// program can take it before it is used.
class HeldPort {
public:
    enum Kind { Tcp, Udp };
    explicit HeldPort(Kind kind = Tcp);
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    uint16_t Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    Socket socket_;
    uint16_t port_ = 0;
};

} // namespace wiretest
