/*
 * Builds the client settings from up to two sources, the registry first and then orvclient.ini in
 * the program folder, so a key found in both takes the ini value. Numbers are parsed as 32-bit
 * decimal or hexadecimal; missing or malformed ones leave the defaults. The merged result is
 * cached once in a process-wide optional under a mutex, and Set replaces it.
 */
#include "middleware_client/orvClientCfg.h"

#include "holm/server/common/runtime/orvClasses.h"

#include <cctype>
#include <climits>
#include <filesystem>
#include <mutex>

namespace orv {

namespace {

std::string Trim(const std::string& text)
{
    // Only spaces, tabs, CR and LF are trimmed; an all-blank text gives "".
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Decimal with an optional sign, or hexadecimal after "$" or "0x"; nothing else.
std::optional<int64_t> ParseInteger(const std::string& raw)
{
    // E.g. "$FFFFFFFF" gives -1, " -12 " gives -12, "0x" gives nothing, and decimal "3000000000"
    // is past INT32_MAX and gives nothing.
    std::string text = Trim(raw);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    if (text.compare(i, 1, "$") == 0) {
        base = 16;
        i += 1;
    } else if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0'
                    : base == 16 && std::isxdigit(static_cast<unsigned char>(text[i]))
                        ? std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 10
                        : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        // Stopping once past 32 bits keeps the accumulator far from int64 overflow on long inputs.
        if (value > 0xFFFFFFFFll)
            return std::nullopt;
    }
    if (base == 16 && value > UINT32_MAX)
        return std::nullopt;
    // Hexadecimal is read as a 32-bit pattern, so values from 0x80000000 up come out negative.
    if (base == 16)
        value = static_cast<int32_t>(static_cast<uint32_t>(value));
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int64_t> SettingsSource::ReadNumber(const std::string& key)
{
    auto text = ReadText(key);
    return text ? ParseInteger(*text) : std::nullopt;
}

IniSettings::IniSettings(const std::string& iniText, const std::string& section)
{
    const std::string wanted = Upper(section);
    bool inSection = false;
    size_t pos = 0;
    // The <= lets a last line without a newline be read; a CR before each newline is removed by
    // Trim.
    while (pos <= iniText.size()) {
        size_t end = iniText.find('\n', pos);
        if (end == std::string::npos)
            end = iniText.size();
        std::string line = Trim(iniText.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // Section names match case-insensitively; a header without "]" counts as outside the
            // section.
            inSection = close != std::string::npos && Upper(Trim(line.substr(1, close - 1))) == wanted;
            continue;
        }
        size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos)
            continue;
        std::string key = Upper(Trim(line.substr(0, equals)));
        std::string value = Trim(line.substr(equals + 1));
        // A value wrapped in matching single or double quotes loses them.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // emplace keeps the first value of a key repeated in the section.
        values_.emplace(key, value);
    }
}

std::optional<std::string> IniSettings::ReadText(const std::string& key)
{
    auto it = values_.find(Upper(key));
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

ClientSettings MergeClientSettings(SettingsSource* registry, SettingsSource* ini)
{
    ClientSettings s;
    // Each source overwrites what the previous one set, so the ini file wins over the registry.
    for (SettingsSource* source : {registry, ini}) {
        if (!source)
            continue;
        if (auto v = source->ReadNumber("DEBUG"))
            s.debug = *v != 0;
        if (auto v = source->ReadText("FORCEADDRESS"))
            s.forceAddress = *v;
        if (auto v = source->ReadNumber("REQUESTCOMPRESSION"))
            s.requestCompression = *v != 0;
        if (auto v = source->ReadNumber("TIMEOUT"))
            s.timeout = static_cast<int32_t>(*v);
        if (auto v = source->ReadNumber("USERTIMEOUT"))
            s.userTimeout = static_cast<int32_t>(*v);
    }
    // A user time-out of 0 becomes 1800000 ms; negative values are kept.
    if (s.userTimeout == 0)
        s.userTimeout = 1800000;
    // A time-out of 0 or less would make every wait for a reply fail at once.
    if (s.timeout <= 0)
        s.timeout = 600000;
    return s;
}

std::unique_ptr<SettingsSource> OpenIniSettings(const std::string& programFolder)
{
    std::filesystem::path file = std::filesystem::path(programFolder) / "orvclient.ini";
    std::error_code error;
    // No file, or a failed check, means no ini source rather than an error.
    if (!std::filesystem::is_regular_file(file, error))
        return nullptr;
    try {
        return std::make_unique<IniSettings>(ReadFileBytes(file.string()));
    } catch (const std::exception&) {
        return nullptr;
    }
}

namespace {
std::mutex settingsLock;
std::optional<ClientSettings> settings;
} // namespace

ClientSettings TorvClientCfg::Get()
{
    std::lock_guard<std::mutex> lock(settingsLock);
    // Read at the first Get only; after Set, later Gets return the set value without rereading.
    if (!settings) {
        auto registry = OpenRegistrySettings();
        auto ini = OpenIniSettings(ProgramFolder());
        settings = MergeClientSettings(registry.get(), ini.get());
    }
    return *settings;
}

void TorvClientCfg::Set(const ClientSettings& value)
{
    std::lock_guard<std::mutex> lock(settingsLock);
    settings = value;
}

} // namespace orv
