#include "crash_report/transports/MailHostLookup.h"

#include <windows.h>
#include <iphlpapi.h>

#include <memory>

namespace scryer {

namespace {

std::string Trimmed(const char* text)
{
    std::string s(text);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.pop_back();
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.erase(0, 1);
    return s;
}

} // namespace

std::vector<DnsServer> SystemDnsServers()
{
    std::vector<DnsServer> servers;
    const HMODULE library = LoadLibraryA("iphlpapi.dll");
    if (!library)
        return servers;
    using GetNetworkParamsFn = DWORD(WINAPI*)(PFIXED_INFO, PULONG);
    const auto get =
        reinterpret_cast<GetNetworkParamsFn>(reinterpret_cast<void*>(GetProcAddress(library, "GetNetworkParams")));
    ULONG size = 0;
    // Nothing is read unless the first call reports ERROR_BUFFER_OVERFLOW and a size of at least
    // one FIXED_INFO.
    if (get && get(nullptr, &size) == ERROR_BUFFER_OVERFLOW && size >= sizeof(FIXED_INFO)) {
        std::unique_ptr<char[]> buffer(new char[size]);
        auto* info = reinterpret_cast<PFIXED_INFO>(buffer.get());
        if (get(info, &size) == ERROR_SUCCESS) {
            for (const IP_ADDR_STRING* a = &info->DnsServerList; a; a = a->Next) {
                const std::string address = Trimmed(a->IpAddress.String);
                if (!address.empty() && address != "0.0.0.0")
                    servers.push_back({address, 53});
            }
        }
    }
    FreeLibrary(library);
    return servers;
}

} // namespace scryer
