/*
 * Collects, for each local network adapter in the order the system lists them, its DHCP state,
 * first address, mask and gateway, and its first two DNS servers. Both IP Helper entry points are
 * needed; without them, or when the adapter query fails, the list is empty.
 */
#include "crash_report/environment/EnvironmentCollectors_win.h"

#include "crash_report/environment/EnvironmentImports_win.h"

namespace scryer {

std::vector<AdapterFacts> LocalAdapters()
{
    const EnvironmentImportTable& api = EnvironmentImports();
    std::vector<AdapterFacts> adapters;
    if (!api.GetAdaptersInfo || !api.GetPerAdapterInfo)
        return adapters;
    ULONG size = 0;
    // The size query with no buffer must report ERROR_BUFFER_OVERFLOW together with the needed
    // size; more than 1 MiB is refused.
    if (api.GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0 || size > 1024 * 1024)
        return adapters;
    std::vector<char> buffer(size);
    auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (api.GetAdaptersInfo(first, &size) != ERROR_SUCCESS)
        return adapters;
    for (const IP_ADAPTER_INFO* adapter = first; adapter; adapter = adapter->Next) {
        AdapterFacts facts;
        facts.dhcp = adapter->DhcpEnabled != 0;
        // Only the first entry of each address list is kept.
        facts.ip = adapter->IpAddressList.IpAddress.String;
        facts.mask = adapter->IpAddressList.IpMask.String;
        facts.gateway = adapter->GatewayList.IpAddress.String;
        // The configured servers as the system keeps them; nothing is asked over the network.
        ULONG perSize = 0;
        if (api.GetPerAdapterInfo(adapter->Index, nullptr, &perSize) == ERROR_BUFFER_OVERFLOW && perSize > 0 &&
            perSize < 64 * 1024) {
            std::vector<char> perBuffer(perSize);
            auto* per = reinterpret_cast<IP_PER_ADAPTER_INFO*>(perBuffer.data());
            if (api.GetPerAdapterInfo(adapter->Index, per, &perSize) == ERROR_SUCCESS) {
                const IP_ADDR_STRING* server = &per->DnsServerList;
                facts.dns1 = server->IpAddress.String;
                // A second server is taken only when the list links one. Otherwise dns2 stays
                // empty, as both do when the per-adapter query fails, and the adapter is still
                // added.
                if (server->Next)
                    facts.dns2 = server->Next->IpAddress.String;
            }
        }
        adapters.push_back(facts);
    }
    return adapters;
}

} // namespace scryer
