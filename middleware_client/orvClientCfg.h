// The client's settings: registry key HKEY_CURRENT_USER\SOFTWARE\KESTRAL\HOLM, section CLIENT,
// overridden key by key by section CLIENT of orvclient.ini beside the program. Read once, at
// first use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orv {

struct ClientSettings {
    bool debug = false;
    std::string forceAddress;
    bool requestCompression = false;
    int32_t timeout = 600000;
    int32_t userTimeout = 1800000;
};

// One place settings can come from. A number may be stored as a number or as decimal text.
class SettingsSource {
public:
    virtual ~SettingsSource() = default;
    virtual std::optional<std::string> ReadText(const std::string& key) = 0;
    virtual std::optional<int64_t> ReadNumber(const std::string& key);
};

// Section CLIENT of an ini text (keys without regard to case; the first occurrence counts).
class IniSettings : public SettingsSource {
public:
    explicit IniSettings(const std::string& iniText, const std::string& section = "CLIENT");
    std::optional<std::string> ReadText(const std::string& key) override;

private:
    std::map<std::string, std::string> values_; // upper-case key -> value
};

// Layers the sources in order, each overriding the ones before it, over the defaults;
// USERTIMEOUT 0 becomes 1800000 and a TIMEOUT not above 0 becomes 600000.
ClientSettings MergeClientSettings(SettingsSource* registry, SettingsSource* ini);

// The platform's sources: the registry key (created when missing; none natively) and the
// program folder's orvclient.ini (none when the file does not exist).
std::unique_ptr<SettingsSource> OpenRegistrySettings(const std::string& keyPath = "SOFTWARE\\KESTRAL\\HOLM");
std::unique_ptr<SettingsSource> OpenIniSettings(const std::string& programFolder);
std::string ProgramFolder();

class TorvClientCfg {
public:
    static bool Debug() { return Get().debug; }
    static std::string ForceAddress() { return Get().forceAddress; }
    static bool RequestCompression() { return Get().requestCompression; }
    static int32_t Timeout() { return Get().timeout; }
    static int32_t UserTimeout() { return Get().userTimeout; }

    static ClientSettings Get();
    // Replaces the settings read at start (tests).
    static void Set(const ClientSettings& settings);
};

} // namespace orv
