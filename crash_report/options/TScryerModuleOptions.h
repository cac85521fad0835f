// A module's crash-report options: what the library does when an exception reaches it. Filled
// from the module's options block (or the shared copy of another module), kept as the working
// copy while the library runs.
#pragma once

#include "crash_report/base/EnvironmentText.h"
#include "crash_report/options/ScryerOptionFields.h"
#include "crash_report/options/TScryerExceptionsFilters.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace scryer {

class TScryerModuleOptions {
public:
    // Owned by the loaded module of that name (none for an empty name); every option at its default.
    explicit TScryerModuleOptions(const std::string& moduleName = std::string());
    virtual ~TScryerModuleOptions();
    TScryerModuleOptions(const TScryerModuleOptions&) = delete;
    TScryerModuleOptions& operator=(const TScryerModuleOptions&) = delete;

    virtual void SetEnabled(uint8_t value);
    virtual void SetFreezeCheck(uint8_t value);
    // Every option of `source` except Enabled, ModuleName, ModuleHandle and StepsToReproduce.
    // FreezeCheck is copied as a value: nothing starts or stops. nullptr raises EConvertError.
    virtual void Assign(const TScryerModuleOptions* source);
    virtual void ResetToDefaults();
    // Appends the current layout.
    virtual void WriteToStream(std::string& out) const;
    // Replaces the file; file errors raise EWriteError.
    virtual void WriteToFile(const std::string& path) const;
    // Reads a stream of layout `version` into a copy and takes it over only when the whole read
    // succeeded; false (options untouched) when the bytes end early or are impossible.
    virtual bool ReadFromStream(std::string_view bytes, uint16_t version);
    // A missing or unreadable file raises EReadError; a malformed one gives false.
    virtual bool ReadFromFile(const std::string& path, uint16_t version);
    virtual bool PublishShared() { return false; }
    virtual bool FetchShared() { return false; }

    void BeginChange() { ++updateDepth_; }
    void EndChange();
    // Publishes the options (PublishShared) when no change is open and they belong to the module
    // that runs this code; their HandlingOptions then become OwnModuleHandlingOptions.
    void Changed();

#define SCRYER_GETTER(type, name, value, setter)                                                                       \
    const type& name() const { return values_.name; }
    SCRYER_OPTION_FIELDS(SCRYER_GETTER)
#undef SCRYER_GETTER
#define SCRYER_SETTER_PLAIN(type, name)                                                                                \
    void Set##name(const type& value)                                                                                  \
    {                                                                                                                  \
        values_.name = value;                                                                                          \
        Changed();                                                                                                     \
    }
#define SCRYER_SETTER_CUSTOM(type, name)
#define SCRYER_SETTER(type, name, value, setter) SCRYER_SETTER_##setter(type, name)
    SCRYER_OPTION_FIELDS(SCRYER_SETTER)
#undef SCRYER_SETTER
#undef SCRYER_SETTER_CUSTOM
#undef SCRYER_SETTER_PLAIN
    // 0 keeps one report.
    void SetErrorsToKeep(int32_t value);

    uint8_t Enabled() const { return enabled_; }
    const std::string& ModuleName() const { return moduleName_; }
    void SetModuleName(const std::string& name) { moduleName_ = name; }
    uint32_t ModuleHandle() const { return moduleHandle_; }
    const std::string& StepsToReproduce() const { return stepsToReproduce_; }
    void SetStepsToReproduce(const std::string& text) { stepsToReproduce_ = text; }
    // The bound of each network wait of a delivery (connecting, each send, each reply), in
    // milliseconds. Set at run time only, by the program carrying the library: the options block
    // does not carry it.
    uint32_t NetworkTimeoutMs() const { return networkTimeoutMs_; }
    void SetNetworkTimeoutMs(uint32_t value) { networkTimeoutMs_ = value ? value : kDefaultNetworkTimeoutMs; }
    static constexpr uint32_t kDefaultNetworkTimeoutMs = 30000;

    TScryerExceptionsFilters& Filters() { return filters_; }
    const TScryerExceptionsFilters& Filters() const { return filters_; }

    const ScryerOptionValues& Values() const { return values_; }
    // Text `index` as stored; "" outside 0..157.
    const std::string& RawText(int index) const;
    const std::string& RawText(TextId id) const { return RawText(TextIndex(id)); }
    void SetText(int index, const std::string& text);
    void SetText(TextId id, const std::string& text) { SetText(TextIndex(id), text); }
    // Text `index` with environment variables expanded; "" outside 0..157.
    std::string Text(int index) const;
    std::string Text(TextId id) const { return Text(TextIndex(id)); }
    std::string Text(int index, const EnvironmentLookup& lookup) const;

    // The report log of a module file, by LogFolder (see LogFileName.h) on this machine.
    std::string LogFileName(const std::string& moduleFile) const;
    // The log of `moduleFile` (empty: ModuleName without ".vshost"), ".slf", with the computer
    // name with ReportSection::ComputerNameInLogName.
    std::string DefaultLogFileName(const std::string& moduleFile) const;

protected:
    ScryerOptionValues values_;
    uint8_t enabled_ = 1;

private:
    int updateDepth_ = 0;
    std::string moduleName_;
    uint32_t moduleHandle_ = 0;
    std::string stepsToReproduce_;
    uint32_t networkTimeoutMs_ = kDefaultNetworkTimeoutMs;
    TScryerExceptionsFilters filters_{this};
};

// The HandlingOptions of the running module's own options object, as last changed (0 before it
// exists): what the hooks on hot paths read without looking the module up.
HandlingOptionSet OwnModuleHandlingOptions();

} // namespace scryer
