// Native stand-ins: the names from the environment (tests set them), else the host's.
#include "crash_report/base/SystemNames.h"

#include <unistd.h>

#include <cstdlib>

namespace scryer {
namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::string ComputerNameText()
{
    std::string name = Variable("COMPUTERNAME");
    if (name.empty()) {
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0)
            name = host;
    }
    return name.substr(0, 15);
}

std::string UserNameText() { return Variable("USER"); }

std::string RegisteredOwnerText() { return {}; }

} // namespace scryer
