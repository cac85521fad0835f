// The report's six network values: one 15-wide column per adapter, joined by " - ".
#pragma once

#include <string>
#include <vector>

namespace scryer {

// What one adapter tells, addresses as dotted text ("" when missing).
struct AdapterFacts {
    bool dhcp = false;
    std::string ip, mask, gateway, dns1, dns2;
};

struct NetworkValues {
    std::string dhcp, ip, mask, gateway, dns1, dns2;
};

// Each of the four numbers padded with zeros to three digits; anything that is not four numbers
// of 0..255 (the empty text too) gives "000.000.000.000".
std::string PaddedIpText(const std::string& address);
NetworkValues BuildNetworkValues(const std::vector<AdapterFacts>& adapters);

} // namespace scryer
