// UDP natively: no socket library to start; a failed host-name query reads as Winsock's
// network-down error.
#include "middleware_client/udp.h"

#include <unistd.h>

namespace orv {

TUdp::WinsockUse::WinsockUse() : ok(true) {}

TUdp::WinsockUse::~WinsockUse() = default;

bool platform::HostName(char* name, int size) { return gethostname(name, static_cast<size_t>(size)) == 0; }

std::string platform::HostNameError() { return "WSAENetDown"; }

} // namespace orv
