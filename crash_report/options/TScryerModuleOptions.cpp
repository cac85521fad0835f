/*
 * Implements the options object. Setters store into values_ and call Changed, which publishes only
 * when no BeginChange/EndChange bracket is open and the object belongs to the running module. A
 * stream read parses into a separate content object and takes it over inside one bracket. A failed
 * read therefore leaves the options as they were, and a successful one publishes once. A
 * process-wide atomic mirrors the running module's HandlingOptions.
 */
#include "crash_report/options/TScryerModuleOptions.h"

#include "crash_report/base/FileNameText.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/options/LogFileName.h"
#include "crash_report/options/OptionsStream.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <atomic>
#include <fstream>
#include <iterator>

namespace scryer {

namespace {

const std::string kNoText;

// Stays 0 until the running module's own object first calls Changed with no bracket open.
std::atomic<uint16_t> g_ownHandlingOptions{0};

bool ValidTextIndex(int index) { return index >= 0 && index < kTextCount; }

// A log keeps at least one report: 0 stands for 1, set or read back.
int32_t KeptErrors(int32_t value) { return value == 0 ? 1 : value; }

// The machine's facts, asked only when the name depends on them: a log folder of the options'
// own makes the profile folder unneeded, and the computer name is needed only when it is put in.
LogFileContext ContextFor(const std::string& logFolder, bool withComputerName)
{
    // A LogFolder of "C:\Logs" without the computer name gives an empty context, so nothing is
    // asked of the machine.
    return logFolder.empty() || withComputerName ? CurrentLogFileContext() : LogFileContext();
}

} // namespace

TScryerModuleOptions::TScryerModuleOptions(const std::string& moduleName)
    : moduleName_(moduleName), moduleHandle_(ModuleHandleOf(moduleName))
{
    // The bracket keeps ResetToDefaults from publishing: its own EndChange leaves the depth at 1.
    BeginChange();
    ResetToDefaults();
    // Set to 0 directly instead of calling EndChange, so construction publishes nothing.
    updateDepth_ = 0;
}

TScryerModuleOptions::~TScryerModuleOptions()
{
    ++updateDepth_; // nothing is published while the object goes
}

void TScryerModuleOptions::SetEnabled(uint8_t value)
{
    enabled_ = value;
    Changed();
}

void TScryerModuleOptions::SetFreezeCheck(uint8_t value)
{
    values_.FreezeCheck = value;
    Changed();
}

void TScryerModuleOptions::SetErrorsToKeep(int32_t value)
{
    // Setting 0 stores 1.
    values_.ErrorsToKeep = KeptErrors(value);
    Changed();
}

void TScryerModuleOptions::Assign(const TScryerModuleOptions* source)
{
    if (!source)
        throw orv::EConvertError("Impossible to assign nil as TScryerModuleOptions.");
    if (source == this)
        return;
    // One bracket, so the filter replacement and the value copy publish once, at EndChange.
    // Enabled, the module name and handle, and StepsToReproduce are not copied.
    BeginChange();
    filters_.Assign(source->filters_);
    values_ = source->values_;
    networkTimeoutMs_ = source->networkTimeoutMs_;
    EndChange();
}

void TScryerModuleOptions::ResetToDefaults()
{
    BeginChange();
    values_ = ScryerOptionValues();
    networkTimeoutMs_ = kDefaultNetworkTimeoutMs;
    // Clear notifies through the owner, but the open bracket holds the publish back.
    filters_.Clear();
    EndChange();
}

void TScryerModuleOptions::WriteToStream(std::string& out) const
{
    ByteWriter writer(out);
    WriteOptionsStream(writer, OptionsStreamContent{values_, filters_.Items()});
}

void TScryerModuleOptions::WriteToFile(const std::string& path) const
{
    std::string bytes;
    WriteToStream(bytes);
    // The bytes are built first, so if the stream writer throws, the existing file is left as it
    // was.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        throw orv::EWriteError("Cannot create file \"" + path + "\"");
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush())
        throw orv::EWriteError("Cannot write file \"" + path + "\"");
}

bool TScryerModuleOptions::ReadFromStream(std::string_view bytes, uint16_t version)
{
    OptionsStreamContent content{values_, filters_.Items()};
    ByteReader reader(bytes);
    if (!ReadOptionsStream(reader, version, content))
        return false;
    // Applies the same 0-to-1 rule as SetErrorsToKeep before the values are taken over.
    content.values.ErrorsToKeep = KeptErrors(content.values.ErrorsToKeep);
    BeginChange();
    values_ = std::move(content.values);
    filters_.Replace(std::move(content.filters));
    EndChange();
    return true;
}

bool TScryerModuleOptions::ReadFromFile(const std::string& path, uint16_t version)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw orv::EReadError("Cannot open file \"" + path + "\"");
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only bad() counts as an error, because reaching the end sets eof and fail as a normal
    // result.
    if (file.bad())
        throw orv::EReadError("Cannot read file \"" + path + "\"");
    return ReadFromStream(bytes, version);
}

void TScryerModuleOptions::EndChange()
{
    // Changed runs after every EndChange, and it checks the depth itself. An extra EndChange
    // drives the depth below 0, and Changed still publishes.
    --updateDepth_;
    Changed();
}

void TScryerModuleOptions::Changed()
{
    // Options of any other module never publish and never touch the atomic.
    if (updateDepth_ <= 0 && moduleHandle_ == RunningModuleHandle()) {
        // Stored before PublishShared, and regardless of its result, so hot paths see the new set
        // even when publishing fails.
        g_ownHandlingOptions.store(values_.HandlingOptions.Bits());
        PublishShared();
    }
}

HandlingOptionSet OwnModuleHandlingOptions() { return HandlingOptionSet::FromBits(g_ownHandlingOptions.load()); }

const std::string& TScryerModuleOptions::RawText(int index) const
{
    // An index out of range returns a static empty string, so the reference stays valid.
    return ValidTextIndex(index) ? values_.Texts[static_cast<size_t>(index)] : kNoText;
}

void TScryerModuleOptions::SetText(int index, const std::string& text)
{
    // An index out of range is ignored, and Changed is not called.
    if (!ValidTextIndex(index))
        return;
    values_.Texts[static_cast<size_t>(index)] = text;
    Changed();
}

std::string TScryerModuleOptions::Text(int index) const { return ExpandEnvironmentText(RawText(index)); }

std::string TScryerModuleOptions::Text(int index, const EnvironmentLookup& lookup) const
{
    return ExpandEnvironmentText(RawText(index), lookup);
}

std::string TScryerModuleOptions::LogFileName(const std::string& moduleFile) const
{
    return scryer::LogFileName(values_.LogFolder, moduleFile, ContextFor(values_.LogFolder, false));
}

std::string TScryerModuleOptions::DefaultLogFileName(const std::string& moduleFile) const
{
    // An empty moduleFile falls back to the module's name with RemoveVsHost applied.
    std::string name = moduleFile.empty() ? RemoveVsHost(moduleName_) : moduleFile;
    const bool withComputerName = values_.ReportSections.Has(ReportSection::ComputerNameInLogName);
    return scryer::DefaultLogFileName(values_.LogFolder, name, withComputerName,
                                      ContextFor(values_.LogFolder, withComputerName));
}

} // namespace scryer
