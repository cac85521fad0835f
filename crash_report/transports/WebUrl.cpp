#include "crash_report/transports/WebUrl.h"

#include <cctype>
#include <cstdio>
#include <random>

namespace scryer {

namespace {

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsHostChar(char c) { return IsAlnum(c) || c == '-' || c == '.'; }
bool AllOf(std::string_view text, bool (*test)(char))
{
    for (char c : text)
        if (!test(c))
            return false;
    return true;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ParsePort(std::string_view digits, uint16_t& port)
{
    if (digits.empty() || digits.size() > 5 || !AllOf(digits, IsDigit))
        return false;
    const unsigned long value = std::stoul(std::string(digits));
    if (value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}

int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    c = char(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::string PercentEncode(std::string_view text, std::string_view keep)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        if (IsAlnum(c) || keep.find(c) != std::string_view::npos) {
            out += c;
        } else {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

bool SplitURL(std::string_view url, UrlParts& parts)
{
    parts = UrlParts{};
    std::string text(TrimBlanks(url));
    if (text.empty() || text.back() != '/')
        text += '/';
    std::string rest = text;
    const size_t schemeEnd = rest.find("://");
    if (schemeEnd != std::string::npos && AllOf(std::string_view(rest).substr(0, schemeEnd), IsHostChar)) {
        parts.scheme = rest.substr(0, schemeEnd);
        rest.erase(0, schemeEnd + 3);
    }

    // The older form: the port written after the path, "host/path:8080/".
    const size_t lastColon = rest.rfind(':');
    if (lastColon != std::string::npos && lastColon > rest.find('/')) {
        const std::string digits = rest.substr(lastColon + 1, rest.size() - lastColon - 2);
        if (!digits.empty() && AllOf(digits, IsDigit)) {
            if (!ParsePort(digits, parts.port))
                return false;
            rest.erase(lastColon, digits.size() + 1);
        }
    }

    const size_t slash = rest.find('/');
    std::string_view authority = std::string_view(rest).substr(0, slash);
    std::string_view path = std::string_view(rest).substr(slash + 1);
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    parts.path = std::string(path);

    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view login = authority.substr(0, at);
        const size_t colon = login.find(':');
        parts.user = PercentDecode(login.substr(0, colon));
        if (colon != std::string_view::npos)
            parts.password = PercentDecode(login.substr(colon + 1));
        authority.remove_prefix(at + 1);
    }
    const size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
        if (!ParsePort(authority.substr(colon + 1), parts.port))
            return false;
        authority = authority.substr(0, colon);
    }
    if (!AllOf(authority, IsHostChar))
        return false;
    parts.host = std::string(authority);
    return true;
}

void SplitPathQuery(std::string_view path, std::string& folder, std::string& document, std::string& query)
{
    const size_t mark = path.find('?');
    query = mark == std::string_view::npos ? std::string() : std::string(path.substr(mark));
    const std::string_view beforeQuery = path.substr(0, mark);
    const size_t slash = beforeQuery.rfind('/');
    folder = slash == std::string_view::npos ? std::string() : std::string(beforeQuery.substr(0, slash + 1));
    document = std::string(slash == std::string_view::npos ? beforeQuery : beforeQuery.substr(slash + 1));
}

std::string BuildUrlWithLogin(std::string_view url, std::string_view user, std::string_view password,
                              std::string_view port)
{
    std::string result(url);
    uint16_t number = 0;
    if (ParsePort(TrimBlanks(port), number) && number != 0)
        result += ":" + std::to_string(number);
    if (!user.empty() || !password.empty()) {
        const std::string login = PercentEncode(user, "-._~") + ":" + PercentEncode(password, "-._~") + "@";
        const size_t schemeEnd = result.find("://");
        result.insert(schemeEnd == std::string::npos ? 0 : schemeEnd + 3, login);
    }
    return result;
}

std::string URLEncode(std::string_view text) { return PercentEncode(text, ""); }

std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += char(HexValue(text[i + 1]) << 4 | HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string MakeBoundary()
{
    static std::mt19937 rng{std::random_device{}()};
    std::string boundary(27, '-');
    char group[5];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(group, sizeof group, "%04X", unsigned(rng() % 0xFFFF));
        boundary += group;
    }
    return boundary;
}

} // namespace scryer
