#include "middleware_client/udp.h"

#include "holm/server/common/orvSysUtils.h"
#include "middleware_client/orvClientTexts.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace orv {

namespace {

#ifdef _WIN32
// Winsock 1.1 is started for each user and cleaned up with it.
struct WinsockUse {
    bool ok;
    WinsockUse()
    {
        WSADATA data;
        ok = WSAStartup(MAKEWORD(1, 1), &data) == 0;
    }
    ~WinsockUse()
    {
        if (ok)
            WSACleanup();
    }
};
#else
struct WinsockUse {
    bool ok = true;
};
#endif

sockaddr_in MakeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

uint32_t DestinationOf(const std::string& text)
{
    if (text.empty())
        return net::BroadcastAddress;
    if (text.find_first_not_of("0123456789.") == std::string::npos &&
        std::count(text.begin(), text.end(), '.') == 3) {
        auto dotted = net::ParseDottedAddress(text);
        if (!dotted)
            throw Exception(texts::CannotConvertAddressPrefix + text + texts::CannotConvertAddressSuffix);
        return *dotted;
    }
    std::string error;
    std::vector<std::string> found;
    if (!GetLocalAddresses(text, error, found))
        throw Exception(error);
    // The first entry is an address of the host, unless the look-up found none.
    auto address = found.size() > 2 ? net::ParseDottedAddress(found[0]) : std::nullopt;
    if (!address)
        throw Exception(texts::CannotConvertAddressPrefix + text + texts::CannotConvertAddressSuffix);
    return *address;
}

} // namespace

TUdp::TUdp()
{
#ifdef _WIN32
    WSADATA data;
    winsockStarted_ = WSAStartup(MAKEWORD(1, 1), &data) == 0;
#endif
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (socket_ != net::InvalidSocket) {
        int one = 1;
        setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&one), sizeof one);
    }
}

TUdp::~TUdp()
{
    net::CloseSocket(socket_);
#ifdef _WIN32
    if (winsockStarted_)
        WSACleanup();
#endif
}

void TUdp::Send(const TUdpMsg& message)
{
    uint32_t address = message.received ? message.peerAddress : DestinationOf(message.addressText);
    uint16_t toPort = message.received ? message.peerPort : port;
    if (message.data.empty() || socket_ == net::InvalidSocket)
        return;
    net::GuardDestination(address, "TUdp::Send");
    sockaddr_in sa = MakeAddress(address, toPort);
    sendto(socket_, message.data.data(), static_cast<int>(message.data.size()), 0, reinterpret_cast<sockaddr*>(&sa),
           sizeof sa);
}

std::optional<TUdpMsg> TUdp::Receive()
{
    if (socket_ == net::InvalidSocket)
        throw Exception(texts::ErrorReadingSocket);
    if (!bound_) {
        // Fails after a send, which already put the socket on the port the answers come to.
        sockaddr_in sa = MakeAddress(0, port);
        bind(socket_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        bound_ = true;
    }
    int ready = net::WaitReadable(socket_, timeoutMs);
    if (ready < 0)
        throw Exception(texts::ErrorReadingSocket);
    if (ready == 0)
        return std::nullopt;
    std::string buffer(MaxDatagram, '\0');
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    int n = recvfrom(socket_, buffer.data(), MaxDatagram, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0)
        throw Exception(texts::ErrorReadingSocket);
    TUdpMsg message;
    message.received = true;
    message.data.assign(buffer.data(), static_cast<size_t>(n));
    message.peerAddress = ntohl(from.sin_addr.s_addr);
    message.peerPort = ntohs(from.sin_port);
    message.addressText = net::FormatDottedAddress(message.peerAddress);
    return message;
}

bool GetLocalAddresses(const std::string& hostName, std::string& errorText, std::vector<std::string>& list)
{
    WinsockUse winsock;
    if (!winsock.ok) {
        errorText = texts::WinsockNotResponding;
        return false;
    }
    std::string host = hostName;
    if (host.empty()) {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0) {
#ifdef _WIN32
            int code = WSAGetLastError();
            errorText = code == WSAEINPROGRESS ? "WSAEInProgress" : code == WSAENETDOWN ? "WSAENetDown" : "WSANotInitialised";
#else
            errorText = "WSAENetDown";
#endif
            return false;
        }
        host = name;
        list.push_back(host);
    }
    if (!net::LoopbackOnly()) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
            for (addrinfo* a = found; a; a = a->ai_next)
                list.push_back(net::FormatDottedAddress(ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr)));
            freeaddrinfo(found);
        }
    } else if (auto address = net::ResolveHost(host)) {
        list.push_back(net::FormatDottedAddress(*address));
    }
    list.push_back("LOCALHOST");
    list.push_back("127.0.0.1");
    return true;
}

} // namespace orv
