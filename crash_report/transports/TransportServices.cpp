#include "crash_report/transports/TransportServices.h"

namespace scryer {

TransportServices& Transport()
{
    static TransportServices services{
        [](std::string_view t) { return std::string(t); },
        [](std::string_view t) { return std::string(t); },
        [](std::string_view) { return std::string(); },
        [](int, const std::string&) {},
        [] { return std::string(); },
        [] { return std::string(); },
        [](const std::string& path) {
            const size_t slash = path.find_last_of("\\/");
            return slash == std::string::npos ? path : path.substr(slash + 1);
        },
        [] {},
        [](int) {},
        [](TextId, int, int) {},
        [] { return SendOptionSet(); },
        [] { return std::string(); },
        []() -> void* { return nullptr; },
    };
    return services;
}

} // namespace scryer
