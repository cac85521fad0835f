#include "SlgenModel.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace slgen {

namespace {

const char* const kCloneSuffixes[] = {".constprop.", ".isra.", ".part.", ".cold", ".lto_priv."};

std::string WithoutParameters(std::string name)
{
    // The first "(" outside template brackets opens the parameter list.
    int depth = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<')
            ++depth;
        else if (name[i] == '>')
            --depth;
        else if (name[i] == '(' && depth == 0 && i > 0)
            return name.substr(0, i);
    }
    return name;
}

std::string WithoutSuffixes(std::string name)
{
    for (const char* suffix : kCloneSuffixes)
        if (size_t at = name.find(suffix); at != std::string::npos)
            name.erase(at);
    if (size_t at = name.rfind('@'); at != std::string::npos && at > 0 && at + 1 < name.size() &&
                                     name.find_first_not_of("0123456789", at + 1) == std::string::npos)
        name.erase(at);
    return name;
}

} // namespace

Procedure CleanProcedureName(std::string_view demangled)
{
    std::string name = WithoutSuffixes(WithoutParameters(std::string(demangled)));
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), '.', '_'); // a point would split the name again
    Procedure procedure;
    size_t scope = std::string::npos;
    int depth = 0;
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == '<')
            ++depth;
        else if (name[i] == '>')
            --depth;
        else if (depth == 0 && name[i] == ':' && name[i + 1] == ':')
            scope = i;
    }
    if (scope != std::string::npos) {
        procedure.className = name.substr(0, scope);
        procedure.name = name.substr(scope + 2);
    } else {
        procedure.name = name;
    }
    return procedure;
}

std::vector<Procedure> ParseNmOutput(std::string_view text)
{
    std::vector<Procedure> procedures;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 12 || line[8] != ' ' || line[10] != ' ' || (line[9] != 'T' && line[9] != 't') ||
            line[11] == '.') // section symbols
            continue;
        Procedure procedure = CleanProcedureName(line.substr(11));
        procedure.address = static_cast<uint32_t>(std::strtoul(line.substr(0, 8).c_str(), nullptr, 16));
        if (!procedure.name.empty())
            procedures.push_back(procedure);
    }
    std::stable_sort(procedures.begin(), procedures.end(),
                     [](const Procedure& a, const Procedure& b) { return a.address < b.address; });
    return procedures;
}

std::vector<Unit> ParseDecodedLines(std::string_view text)
{
    std::vector<Unit> units;
    std::map<uint32_t, int32_t> rows; // one row per address: the last one there is in force
    auto close = [&]() {
        if (!units.empty())
            for (const auto& [address, line] : rows)
                units.back().rows.push_back({address, line});
        rows.clear();
    };
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        // A unit (or a file of it) opens with its name and a colon: "CU: path:" or "path:".
        std::string header = line.rfind("CU: ", 0) == 0 ? line.substr(4) : line;
        while (!header.empty() && header.back() == '\r')
            header.pop_back();
        if (!header.empty() && header.back() == ':' && header.find(' ') == std::string::npos) {
            close();
            header.pop_back();
            size_t slash = header.find_last_of("/\\");
            std::string name = slash == std::string::npos ? header : header.substr(slash + 1);
            units.push_back({name, {}});
            continue;
        }
        std::istringstream fields(line);
        std::string file, number, address;
        if (!(fields >> file >> number >> address) || address.rfind("0x", 0) != 0 ||
            number.find_first_not_of("0123456789") != std::string::npos || units.empty())
            continue;
        rows[static_cast<uint32_t>(std::strtoul(address.c_str(), nullptr, 16))] = std::atoi(number.c_str());
    }
    close();
    units.erase(std::remove_if(units.begin(), units.end(), [](const Unit& u) { return u.rows.empty(); }), units.end());
    return units;
}

} // namespace slgen
