// Hostile DNS answers: the first two bytes double as the identifier we asked with, so both the
// matching and the mismatching paths are reached. The message is an exact heap copy.
#include "crash_report/transports/DnsMx.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string message(reinterpret_cast<const char*>(data), size);
    const uint16_t id = size >= 2 ? uint16_t(data[0] << 8 | data[1]) : 0;
    const std::string host = scryer::ParseMxAnswer(message, id);
    if (host.size() > 255 || (!host.empty() && host.back() == '.'))
        std::abort();
    scryer::ParseMxAnswer(message, uint16_t(id + 1));
    return 0;
}
