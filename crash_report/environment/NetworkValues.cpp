/*
 * Turns adapter facts into the report's six network values, one column per adapter. Each address
 * is normalised to zero-padded dotted form, each column is followed by " - ", and the trailing
 * separator is cut at the end.
 */
#include "crash_report/environment/NetworkValues.h"

#include "crash_report/base/TextHelpers.h"

#include <cstdio>

namespace scryer {
namespace {

const char* const kSeparator = " - ";

void Append(std::string& value, const std::string& column)
{
    value += column;
    value += kSeparator;
}

void DropLastSeparator(std::string& value)
{
    // Only a value that ends in the separator is cut, so an empty adapter list leaves all six
    // values empty.
    if (value.size() >= 3 && value.compare(value.size() - 3, 3, kSeparator) == 0)
        value.erase(value.size() - 3);
}

} // namespace

std::string PaddedIpText(const std::string& address)
{
    unsigned part[4] = {};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= address.size() || address[at] != '.')
                return "000.000.000.000";
            ++at;
        }
        size_t digits = 0;
        // Reading stops after 4 digits, so a part cannot overflow; a fourth digit then fails the
        // check below, as in 1234.0.0.0.
        while (at < address.size() && address[at] >= '0' && address[at] <= '9' && digits < 4) {
            part[i] = part[i] * 10 + static_cast<unsigned>(address[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > 3 || part[i] > 255)
            return "000.000.000.000";
    }
    if (at != address.size())
        return "000.000.000.000";
    char text[16];
    std::snprintf(text, sizeof text, "%03u.%03u.%03u.%03u", part[0], part[1], part[2], part[3]);
    return text;
}

NetworkValues BuildNetworkValues(const std::vector<AdapterFacts>& adapters)
{
    NetworkValues values;
    for (const AdapterFacts& adapter : adapters) {
        // The word padded to 15 so every column of every value is 15 wide.
        Append(values.dhcp, PadRight(adapter.dhcp ? "ON" : "OFF", 15));
        Append(values.ip, PaddedIpText(adapter.ip));
        Append(values.mask, PaddedIpText(adapter.mask));
        Append(values.gateway, PaddedIpText(adapter.gateway));
        Append(values.dns1, PaddedIpText(adapter.dns1));
        Append(values.dns2, PaddedIpText(adapter.dns2));
    }
    for (std::string* value : {&values.dhcp, &values.ip, &values.mask, &values.gateway, &values.dns1, &values.dns2})
        DropLastSeparator(*value);
    return values;
}

} // namespace scryer
