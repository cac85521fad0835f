/*
 * Implements the wire-test helpers on the orv::net socket layer. ScopedEnv saves each variable
 * before overriding it and writes the saved values back when destroyed. SendBytes and ReceiveBytes
 * loop until every byte is sent or n bytes are read. TestPeer runs an acceptor thread that polls
 * the listener and gives each connection to a worker thread of its own. HeldPort binds a loopback
 * port and never listens on it. The loopback-only switch is set during static initialisation, so
 * it is in the environment before any test body runs.
 */
#include "tests/middleware_client/WirePeer.h"

#include <algorithm>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace wiretest {

// Every wire test program refuses destinations outside 127.0.0.0/8.
static const bool loopbackOnly = (orv::net::SetEnv("ORV_TEST_LOOPBACK_ONLY", "1"), true);

// Saves the current value before setting the new one, so the destructor can put the earlier value
// back.
ScopedEnv::ScopedEnv(EnvList values)
{
    for (auto& [name, value] : values) {
        saved_.emplace_back(name, orv::net::GetEnv(name.c_str()));
        orv::net::SetEnv(name.c_str(), value);
    }
}

ScopedEnv::~ScopedEnv()
{
    for (auto& [name, value] : saved_)
        orv::net::SetEnv(name.c_str(), value);
}

// send may take only part of the buffer, so this loops on the remainder; it fails if the socket is
// not writable within 5 s or send returns zero or an error.
bool SendBytes(Socket s, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        if (orv::net::WaitWritable(s, 5000) != 1)
            return false;
        int r = send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

// Every wait gets the full timeoutMs, so a peer that trickles bytes can keep this running longer
// than timeoutMs; on timeout, close or error it returns what has arrived so far.
std::string ReceiveBytes(Socket s, size_t n, int timeoutMs)
{
    std::string out;
    while (out.size() < n) {
        if (orv::net::WaitReadable(s, timeoutMs) != 1)
            break;
        char buffer[4096];
        // Asks for no more than is still missing, so bytes past n stay in the socket for the next
        // call.
        int r = recv(s, buffer, static_cast<int>(std::min(sizeof buffer, n - out.size())), 0);
        if (r <= 0)
            break;
        out.append(buffer, static_cast<size_t>(r));
    }
    return out;
}

TestPeer::TestPeer(std::function<void(Socket)> serve, uint16_t port) : serve_(std::move(serve))
{
    listener_ = orv::net::ListenLoopback(port);
    port_ = orv::net::LocalPort(listener_);
    // Waits at most 20 ms for a connection instead of blocking in accept, so stop_ is checked
    // often and the destructor's join returns quickly.
    acceptor_ = std::thread([this] {
        while (!stop_) {
            if (orv::net::WaitReadable(listener_, 20) != 1)
                continue;
            Socket s = accept(listener_, nullptr, nullptr);
            if (s == orv::net::InvalidSocket)
                continue;
            // Clears non-blocking mode on the accepted socket, so serve can use plain blocking
            // send and recv.
            orv::net::SetNonBlocking(s, false);
            ++accepted_;
            std::lock_guard<std::mutex> lock(lock_);
            workers_.emplace_back([this, s] {
                serve_(s);
                orv::net::CloseSocket(s);
            });
        }
    });
}

TestPeer::~TestPeer()
{
    // The acceptor is stopped and joined before workers_ is read, because it is the only thread
    // that adds to it; workers are not interrupted, so each serve call must return by itself.
    stop_ = true;
    acceptor_.join();
    orv::net::CloseSocket(listener_);
    for (auto& worker : workers_)
        worker.join();
}

HeldPort::HeldPort(Kind kind)
{
    orv::net::StartSockets();
    // No SO_REUSEADDR: while it is bound, nothing else binds the port.
    socket_ = kind == Udp ? orv::net::OpenUdp(false) : socket(AF_INET, SOCK_STREAM, 0);
    // If creating or binding the socket fails, port_ stays 0.
    if (socket_ != orv::net::InvalidSocket && orv::net::Bind(socket_, orv::net::LoopbackAddress, 0))
        port_ = orv::net::LocalPort(socket_);
}

HeldPort::~HeldPort()
{
    if (socket_ != orv::net::InvalidSocket)
        orv::net::CloseSocket(socket_);
}

} // namespace wiretest
