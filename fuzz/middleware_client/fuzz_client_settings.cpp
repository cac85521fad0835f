// orvclient.ini as the user may have written it: any bytes, read as the client's settings.
#include "middleware_client/orvClientCfg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orv::IniSettings ini(std::string(reinterpret_cast<const char*>(data), size));
    orv::ClientSettings s = orv::MergeClientSettings(nullptr, &ini);
    if (s.timeout <= 0 || s.userTimeout == 0)
        __builtin_trap();
    return 0;
}
