/*
 * Finds a domain's mail host by sending MX queries over a socket to a list of DNS servers in turn.
 * Each server gets three tries with a growing time-out, and the search stops at the first answer
 * that names a host. The server list comes from a replaceable provider or, when none is set, from
 * the machine's servers followed by a fixed one. Each query carries a random ID, and only an
 * answer with that ID ends a try.
 */
#include "crash_report/transports/MailHostLookup.h"

#include "crash_report/transports/DnsMx.h"
#include "crash_report/transports/SSockets.h"

#include <random>

namespace scryer {

const char kFixedDnsServer[] = "8.8.8.8";

namespace {

// Function-local static: an empty provider means the default servers are used.
DnsServerProvider& Provider()
{
    static DnsServerProvider provider;
    return provider;
}

uint16_t RandomId()
{
    // Seeded once from the random device. The ID lets a late answer to an earlier query be told
    // apart from the current one.
    static std::mt19937 rng{std::random_device{}()};
    return uint16_t(rng());
}

std::string AskServer(const DnsServer& server, const std::string& domain, uint32_t timeoutMs)
{
    const uint16_t id = RandomId();
    const std::string query = BuildMxQuery(domain, id);
    // An empty query, for a domain BuildMxQuery cannot encode, ends the try without sending
    // anything.
    if (query.empty())
        return "";
    TScryerClientSocket socket(server.address, timeoutMs, false, server.port);
    socket.Connect();
    if (socket.SendText(query) != query.size())
        return "";
    // One datagram per read: a late answer to an earlier try must not be glued to this one.
    const uint32_t start = sockets::TickMs();
    for (uint32_t spent = 0; spent < timeoutMs; spent = sockets::TickMs() - start) {
        const std::string answer = socket.ReadDatagram(timeoutMs - spent);
        if (answer.empty())
            return "";
        // Our answer ends the try, with or without a mail host; anything else is not ours.
        if (answer.size() >= 2 && uint16_t(uint8_t(answer[0]) << 8 | uint8_t(answer[1])) == id)
            return ParseMxAnswer(answer, id);
    }
    return "";
}

} // namespace

std::vector<DnsServer> DefaultDnsServers()
{
    std::vector<DnsServer> servers = SystemDnsServers();
    servers.push_back({kFixedDnsServer, 53});
    return servers;
}

void SetDnsServerProvider(DnsServerProvider provider) { Provider() = std::move(provider); }

std::string LookupMailHost(const std::string& address, uint32_t timeoutMs)
{
    // Example: timeoutMs 3000 gives 1050 ms per query, so the three tries wait 1050, 1150 and 1250
    // ms.
    const uint32_t perQuery = (timeoutMs + 150) / 3;
    const size_t at = address.find('@');
    const std::string domain = at == std::string::npos ? address : address.substr(at + 1);
    // The provider is asked once per lookup, and its list is used in order.
    const std::vector<DnsServer> servers = Provider() ? Provider()() : DefaultDnsServers();
    for (const DnsServer& server : servers) {
        for (uint32_t k = 0; k < 3; ++k) {
            try {
                const std::string host = AskServer(server, domain, k * 100 + perQuery);
                if (!host.empty())
                    return host;
            } catch (const EScryerSocketError&) {
                // An unreachable server: the next try or server.
            }
        }
    }
    throw EScryerSocketError("Cannot resolve the \"" + domain + "\" MX record.");
}

} // namespace scryer
