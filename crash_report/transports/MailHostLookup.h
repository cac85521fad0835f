// Finding a recipient domain's mail host (MX record) for direct delivery.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace scryer {

struct DnsServer {
    std::string address;
    uint16_t port = 53;
};

// The servers asked, in order. The default is the machine's DNS servers and then one fixed public
// server; tests put their own responder here.
using DnsServerProvider = std::function<std::vector<DnsServer>()>;
extern const char kFixedDnsServer[];
// The machine's DNS servers (without "0.0.0.0"); empty when they cannot be read.
std::vector<DnsServer> SystemDnsServers();
std::vector<DnsServer> DefaultDnsServers();
// A seam: a test puts its own responder here; nullptr: the default again.
void SetDnsServerProvider(DnsServerProvider provider);

// The mail host of the domain after the first "@" (the whole text without one). Each server gets
// three tries, each with a time-out of k x 100 + (timeoutMs + 150) / 3 ms. Raises
// EScryerSocketError "Cannot resolve the "<domain>" MX record." when no server names one.
std::string LookupMailHost(const std::string& address, uint32_t timeoutMs);

} // namespace scryer
