// The stand-in server's configuration reader on arbitrary file bytes.
#include "outside/appserver/orvAppConfig.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orv::ParseAppConfig(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
