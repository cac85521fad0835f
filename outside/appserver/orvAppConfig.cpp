/*
 * Parses an ini-style text into the services and databases maps line by line; the current section
 * decides which map a "key=value" line fills.
 */
#include "outside/appserver/orvAppConfig.h"

#include "holm/server/common/runtime/orvSysUtils.h"

namespace orv {

AppConfig ParseAppConfig(std::string_view text)
{
    AppConfig config;
    std::map<std::string, std::string>* section = nullptr;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            // Section names compare case-insensitively, so "[ Services ]" selects services; any
            // other section turns key lines off until the next known one.
            const std::string name = AnsiUpperCase(Trim(std::string_view(line).substr(1, line.size() - 2)));
            section = name == "SERVICES" ? &config.services : name == "DATABASES" ? &config.databases : nullptr;
            continue;
        }
        const size_t eq = line.find('=');
        // The line is split at the first "=", so "A = x=y" stores "x=y" under "A"; a repeated key
        // keeps the later value.
        if (section && eq != std::string::npos)
            (*section)[AnsiUpperCase(Trim(std::string_view(line).substr(0, eq)))] =
                Trim(std::string_view(line).substr(eq + 1));
    }
    return config;
}

} // namespace orv
