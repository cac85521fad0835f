/*
 * Frames an options stream for other modules in the process: one mark byte, then the stream. On
 * reading, the mark is checked before any parsing.
 */
#include "crash_report/options/SharedOptionsData.h"

#include "crash_report/options/OptionsStream.h"
#include "crash_report/options/TScryerModuleOptions.h"

namespace scryer {

namespace {

// Any other first byte, or empty data, makes ReadSharedOptionsData return false without touching
// the options.
constexpr char kSharedDataMark = 1;

} // namespace

std::string SharedOptionsData(const TScryerModuleOptions& options)
{
    std::string data(1, kSharedDataMark);
    options.WriteToStream(data);
    return data;
}

bool ReadSharedOptionsData(std::string_view data, TScryerModuleOptions& options)
{
    if (data.empty() || data[0] != kSharedDataMark)
        return false;
    // Always parsed in this library's own layout, after the mark byte is skipped.
    return options.ReadFromStream(data.substr(1), kLibraryVersion);
}

} // namespace scryer
