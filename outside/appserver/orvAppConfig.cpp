#include "outside/appserver/orvAppConfig.h"

#include "server_module/orvServerData.h"

namespace orv {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

AppConfig ParseAppConfig(std::string_view text) {
    AppConfig config;
    std::map<std::string, std::string>* section = nullptr;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string name = UpperCaseAnsi(std::string(Trim(line.substr(1, line.size() - 2))));
            section = name == "SERVICES" ? &config.services : name == "DATABASES" ? &config.databases : nullptr;
            continue;
        }
        const size_t eq = line.find('=');
        if (section && eq != std::string_view::npos)
            (*section)[UpperCaseAnsi(std::string(Trim(line.substr(0, eq))))] = std::string(Trim(line.substr(eq + 1)));
    }
    return config;
}

} // namespace orv
