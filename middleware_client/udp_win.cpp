// UDP on Windows: the Winsock use and the host name with Winsock's error names.
#include "middleware_client/udp.h"

#include <winsock2.h>

namespace orv {

// Winsock 1.1 is started for each user and cleaned up with it.
TUdp::WinsockUse::WinsockUse()
{
    WSADATA data;
    ok = WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

TUdp::WinsockUse::~WinsockUse()
{
    if (ok)
        WSACleanup();
}

bool platform::HostName(char* name, int size) { return gethostname(name, size) == 0; }

std::string platform::HostNameError()
{
    const int code = WSAGetLastError();
    return code == WSAEINPROGRESS ? "WSAEInProgress" : code == WSAENETDOWN ? "WSAENetDown" : "WSANotInitialised";
}

} // namespace orv
