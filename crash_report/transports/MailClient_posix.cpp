#include "crash_report/transports/MailClient.h"

#include "crash_report/transports/TransportServices.h"

namespace scryer {

// No mail client interface outside Windows: both ways report their failure as on a machine
// without one.
bool SendMailMapi(const std::string&, const std::string&, const std::string&, const std::vector<std::string>&,
                  const std::vector<std::string>&)
{
    Transport().warning(kWarningMapi, "Cannot open the MAPI dll.");
    return false;
}

bool SendMailShell(const std::string&, const std::string&, const std::string&)
{
    Transport().warning(kWarningShell, "No mailto handler on this system.");
    return false;
}

} // namespace scryer
