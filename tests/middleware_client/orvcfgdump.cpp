// Prints the client settings as the program sees them, for the settings test under Wine.
#include "middleware_client/orvClientCfg.h"

#include <cstdio>

int main()
{
    auto s = orv::TorvClientCfg::Get();
    std::printf("DEBUG=%d FORCEADDRESS=%s REQUESTCOMPRESSION=%d TIMEOUT=%d USERTIMEOUT=%d\n", s.debug ? 1 : 0,
                s.forceAddress.c_str(), s.requestCompression ? 1 : 0, s.timeout, s.userTimeout);
    return 0;
}
