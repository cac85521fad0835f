/*
 * Expands %NAME% references through a lookup function. The default lookup reads the process
 * environment and falls back to emulated CD, DATE and TIME. Plain characters are copied as they
 * are. At each '%' the scanner reads name characters and looks for a closing '%'; an unclosed '%'
 * is copied and the scan resumes at the next character.
 */
#include "crash_report/base/EnvironmentText.h"

#include "crash_report/base/EnvironmentValue.h"
#include "crash_report/base/TextHelpers.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace scryer {

namespace {

bool IsNameChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

std::string EmulatedVariable(const std::string& name)
{
    using namespace std::chrono;
    if (SameText(name, "CD")) {
        std::error_code error;
        auto folder = std::filesystem::current_path(error);
        // An unreadable current folder yields an empty value.
        return error ? std::string() : folder.string();
    }
    bool date = SameText(name, "DATE");
    if (!date && !SameText(name, "TIME"))
        return std::string();
    // Local time is UTC plus the offset, and flooring to whole days then gives the local date and
    // the time of day.
    auto local = floor<seconds>(system_clock::now()) + minutes(UtcOffsetMinutes());
    auto day = floor<days>(local);
    char text[32];
    if (date) {
        year_month_day ymd{day};
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    } else {
        hh_mm_ss<seconds> time{local - day};
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(time.hours().count()),
                      static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    }
    return text;
}

} // namespace

std::string ExpandEnvironmentText(std::string_view text, const EnvironmentLookup& lookup)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out.push_back(text[i++]);
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && IsNameChar(text[end]))
            ++end;
        // Trace: in "a%X-%" the first scan stops at '-', so that '%' is copied and the scan
        // resumes at 'X'. The final '%' is unclosed too, so the text comes out unchanged.
        if (end < text.size() && text[end] == '%') {
            if (end > i + 1)
                out += lookup(std::string(text.substr(i + 1, end - i - 1)));
            i = end + 1;
        } else {
            out.push_back('%');
            ++i;
        }
    }
    return out;
}

std::string ExpandEnvironmentText(std::string_view text)
{
    return ExpandEnvironmentText(text, DefaultEnvironmentValue);
}

std::string DefaultEnvironmentValue(const std::string& name)
{
    std::string value = EnvironmentValue(name);
    // A variable that is set but empty also falls back to the emulated ones, since
    // EnvironmentValue reports both cases as "".
    return value.empty() ? EmulatedVariable(name) : value;
}

} // namespace scryer
