/*
 * Test locator responders. ResponderBase runs a background thread that calls the subclass's Serve
 * over and over until Stop sets the flag. Record appends each query under a mutex, so Queries can
 * copy the list from another thread. The UDP responder receives on its first socket and sends each
 * answer back from the socket with the same index. The package responder accepts one TCP
 * connection per Serve. It reads a 12-byte header of "ORLS", the number 1000 and a length, then
 * reads the query, replies with 1000, the answer's length and the answer, and closes.
 */
#include "outside/locator/LocatorResponder.h"

#include <algorithm>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace orv::outside {

namespace {

// Reads exactly n bytes and waits at most 5000 ms before each recv. A timeout, an error or a peer
// close (recv returns 0) gives false and can leave the buffer partly filled.
bool ReceiveAll(net::Socket s, char* buffer, size_t n)
{
    for (size_t done = 0; done < n;) {
        if (net::WaitReadable(s, 5000) != 1)
            return false;
        int r = recv(s, buffer + done, static_cast<int>(n - done), 0);
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

// Decodes four bytes low byte first, so E8 03 00 00 gives 1000. The top byte is widened to
// unsigned before the shift by 24.
int32_t ToInt(const char* b)
{
    auto u = reinterpret_cast<const unsigned char*>(b);
    return static_cast<int32_t>(u[0] | u[1] << 8 | u[2] << 16 | static_cast<uint32_t>(u[3]) << 24);
}

// The inverse of ToInt: 1000 appends E8 03 00 00.
void AppendInt(std::string& out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
}

} // namespace

ResponderBase::~ResponderBase() = default;

void ResponderBase::Run()
{
    // Serve returns after one wait of at most PollMs, so the loop sees stop_ soon after Stop sets
    // it.
    thread_ = std::thread([this] {
        while (!stop_)
            Serve();
    });
}

// Subclass destructors call this before closing their sockets. By the time the base destructor
// runs, the subclass part and its Serve are already gone.
void ResponderBase::Stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void ResponderBase::Record(const std::string& query)
{
    std::lock_guard<std::mutex> lock(lock_);
    queries_.push_back(query);
}

std::vector<std::string> ResponderBase::Queries()
{
    std::lock_guard<std::mutex> lock(lock_);
    return queries_;
}

UdpLocatorResponder::UdpLocatorResponder(std::vector<std::string> answers, uint16_t port, uint32_t bindAddress)
    : answers_(std::move(answers))
{
    net::StartSockets();
    // At least one socket is opened even with no answers, because sockets_[0] is the one that
    // receives. Every socket after the first is bound to any free loopback port.
    for (size_t i = 0; i < std::max<size_t>(answers_.size(), 1); ++i) {
        net::Socket s = net::OpenUdp(false);
        net::Bind(s, i == 0 ? bindAddress : net::LoopbackAddress, i == 0 ? port : 0);
        sockets_.push_back(s);
    }
    // A port of 0 asks for any free port, so the actual port is read back from the socket.
    port_ = net::LocalPort(sockets_[0]);
    Run();
}

UdpLocatorResponder::~UdpLocatorResponder()
{
    Stop();
    for (net::Socket s : sockets_)
        net::CloseSocket(s);
}

void UdpLocatorResponder::Serve()
{
    if (net::WaitReadable(sockets_[0], PollMs) != 1)
        return;
    char buffer[2048];
    uint32_t address = 0;
    uint16_t port = 0;
    int n = net::ReceiveFrom(sockets_[0], buffer, sizeof buffer, address, port);
    if (n < 0)
        return;
    Record(std::string(buffer, static_cast<size_t>(n)));
    // Each answer goes to the sender's address and port from a different local socket, so the
    // querier receives one datagram per answer.
    for (size_t i = 0; i < answers_.size(); ++i)
        net::SendTo(sockets_[i], answers_[i], address, port);
}

PackageLocatorResponder::PackageLocatorResponder(std::optional<std::string> answer) : answer_(std::move(answer))
{
    listener_ = net::ListenLoopback(0);
    port_ = net::LocalPort(listener_);
    Run();
}

PackageLocatorResponder::~PackageLocatorResponder()
{
    Stop();
    net::CloseSocket(listener_);
}

void PackageLocatorResponder::Serve()
{
    if (net::WaitReadable(listener_, PollMs) != 1)
        return;
    net::Socket s = accept(listener_, nullptr, nullptr);
    if (s == net::InvalidSocket)
        return;
    // Made blocking so that recv after WaitReadable waits for the data instead of failing at once.
    net::SetNonBlocking(s, false);
    char head[12];
    if (ReceiveAll(s, head, sizeof head) && std::string(head, 4) == "ORLS" && ToInt(head + 4) == 1000) {
        int32_t n = ToInt(head + 8);
        // A length outside 0..65536 gives an empty string whose size differs from n, so the next
        // check rejects it. A length of 0 records an empty query.
        std::string query(n >= 0 && n <= 65536 ? static_cast<size_t>(n) : 0, '\0');
        if (query.size() == static_cast<size_t>(n) && ReceiveAll(s, query.data(), query.size())) {
            Record(query);
            // With no answer nothing is sent, and the connection is simply closed.
            if (answer_) {
                std::string reply;
                AppendInt(reply, 1000);
                AppendInt(reply, static_cast<int32_t>(answer_->size()));
                reply += *answer_;
                send(s, reply.data(), static_cast<int>(reply.size()), 0);
            }
        }
    }
    net::CloseSocket(s);
}

} // namespace orv::outside
