/*
 * Reads what a WinCGI program needs to find its output file: the command line split into
 * parameters, and values from the settings ini text. WinCgiOutputFileName combines the two and
 * first checks that the settings describe a request.
 */
#include "crash_report/ui/WinCgiSettings.h"

#include "crash_report/base/TextHelpers.h"

namespace scryer {

std::vector<std::string> SplitProgramParameters(std::string_view commandLine)
{
    std::vector<std::string> parameters;
    size_t i = 0;
    for (;;) {
        while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) <= ' ')
            ++i;
        if (i >= commandLine.size())
            break;
        std::string parameter;
        bool quoted = false;
        // Quotes switch the grouping even in mid-parameter: a"b c"d gives the single parameter ab
        // cd.
        for (; i < commandLine.size(); ++i) {
            const char c = commandLine[i];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && static_cast<unsigned char>(c) <= ' ')
                break;
            else
                parameter += c;
        }
        // A lone pair of quotes still yields an empty parameter.
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

std::string IniTextValue(std::string_view iniText, std::string_view section, std::string_view key)
{
    bool inSection = false;
    size_t start = 0;
    // Using <= lets a last line without a line break be read. After the final line, start passes
    // the size and the loop ends.
    while (start <= iniText.size()) {
        size_t end = iniText.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = iniText.size();
        const std::string_view line = TrimmedView(iniText.substr(start, end - start));
        // CR LF leaves an empty piece between CR and LF, which the empty-line check skips.
        start = end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A header without ']' clears inSection, so the keys after it match nothing until the
            // next valid header.
            inSection = close != std::string_view::npos && SameText(TrimmedView(line.substr(1, close - 1)), section);
            continue;
        }
        const size_t equals = line.find('=');
        // The first matching key in the section wins; lines without '=' are ignored.
        if (inSection && equals != std::string_view::npos && SameText(TrimmedView(line.substr(0, equals)), key))
            return Trim(line.substr(equals + 1));
    }
    return {};
}

std::string WinCgiOutputFileName(const std::vector<std::string>& parameters, std::string_view iniText)
{
    if (IniTextValue(iniText, "CGI", "Request Method").empty())
        return {};
    // Element 3 counts the program as element 0. When it is missing or empty, the settings value
    // is used.
    if (parameters.size() > 3 && !parameters[3].empty())
        return parameters[3];
    return IniTextValue(iniText, "System", "Output File");
}

} // namespace scryer
