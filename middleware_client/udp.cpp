/*
 * Sends and receives the locator's UDP datagrams and lists this machine's names and addresses. A
 * TUdp owns one socket for its whole life. Send resolves a destination only for messages it did
 * not receive. Receive binds the socket to port on its first call, then waits up to timeoutMs for
 * each datagram.
 */
#include "middleware_client/udp.h"

#include "holm/server/common/runtime/orvSysUtils.h"
#include "middleware_client/orvClientTexts.h"

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

uint32_t DestinationOf(const std::string& text)
{
    // No text means the broadcast address; exactly four dot-separated digit groups are parsed
    // directly, and anything else is resolved as a host name.
    if (text.empty())
        return net::BroadcastAddress;
    if (text.find_first_not_of("0123456789.") == std::string::npos && std::count(text.begin(), text.end(), '.') == 3) {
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

TUdp::TUdp() { socket_ = net::OpenUdp(true); }

TUdp::~TUdp() { net::CloseSocket(socket_); }

void TUdp::Send(const TUdpMsg& message)
{
    // The destination is resolved before the empty-data check, so an unresolvable address throws
    // even when nothing would be sent.
    uint32_t address = message.received ? message.peerAddress : DestinationOf(message.addressText);
    uint16_t toPort = message.received ? message.peerPort : port;
    if (message.data.empty() || socket_ == net::InvalidSocket)
        return;
    net::GuardDestination(address, "TUdp::Send");
    net::SendTo(socket_, message.data, address, toPort);
}

std::optional<TUdpMsg> TUdp::Receive()
{
    if (socket_ == net::InvalidSocket)
        throw Exception(texts::ErrorReadingSocket);
    if (!bound_) {
        // Fails after a send, which already put the socket on the port the answers come to.
        net::Bind(socket_, 0, port);
        bound_ = true;
    }
    int ready = net::WaitReadable(socket_, timeoutMs);
    if (ready < 0)
        throw Exception(texts::ErrorReadingSocket);
    // No ready socket means the wait timed out, reported as no message rather than an error.
    if (ready == 0)
        return std::nullopt;
    // data keeps only the n bytes received, and addressText is set to the sender so the message
    // can be answered through Send.
    std::string buffer(MaxDatagram, '\0');
    TUdpMsg message;
    int n = net::ReceiveFrom(socket_, buffer.data(), MaxDatagram, message.peerAddress, message.peerPort);
    if (n < 0)
        throw Exception(texts::ErrorReadingSocket);
    message.received = true;
    message.data.assign(buffer.data(), static_cast<size_t>(n));
    message.addressText = net::FormatDottedAddress(message.peerAddress);
    return message;
}

bool GetLocalAddresses(const std::string& hostName, std::string& errorText, std::vector<std::string>& list)
{
    // The socket library is held only while this function runs.
    TUdp::WinsockUse winsock;
    if (!winsock.ok) {
        errorText = texts::WinsockNotResponding;
        return false;
    }
    std::string host = hostName;
    if (host.empty()) {
        char name[256] = {};
        if (!platform::HostName(name, sizeof name - 1)) {
            errorText = platform::HostNameError();
            return false;
        }
        host = name;
        // Only a lookup of this machine puts its own name first in the list.
        list.push_back(host);
    }
    std::vector<uint32_t> addresses;
    if (!net::LoopbackOnly())
        addresses = net::HostAddresses(host);
    else if (auto known = net::ResolveHost(host)) // dotted or localhost, without the resolver
        addresses.push_back(*known);
    for (uint32_t address : addresses)
        list.push_back(net::FormatDottedAddress(address));
    // The loopback names are always appended, even when no address was found.
    list.push_back("LOCALHOST");
    list.push_back("127.0.0.1");
    return true;
}

} // namespace orv
