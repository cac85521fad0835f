#include "crash_report/transports/MailHostLookup.h"

namespace scryer {

// Only the Windows build looks up mail hosts for real; elsewhere tests name their servers.
std::vector<DnsServer> SystemDnsServers() { return {}; }

} // namespace scryer
