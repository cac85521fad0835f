#include "crash_report/report/ReportHeader.h"

#include "crash_report/report/TLogItem.h"

namespace scryer {

const char* const kReportBanner = "ScryerLog 6.0.14";

namespace {

using Field = std::string EnvironmentValues::*;

// One header row: its label text, its ShownFields bit and where its value comes from (a field of
// the environment values, or a fixed text when `field` is null).
struct RowSpec {
    int label;
    int bit;
    Field field;
    const char* fixed;
};

struct GroupSpec {
    int title;
    int first; // index of its first row in kRows
    int count;
};

constexpr int kExceptionIdRow = 12; // 2.7, filled from the exception ID

const RowSpec kRows[] = {
    {38, 0, &EnvironmentValues::startDate, nullptr},
    {39, 1, &EnvironmentValues::nameDescription, nullptr},
    {40, 2, &EnvironmentValues::versionNumber, nullptr},
    {41, 3, &EnvironmentValues::parameters, nullptr},
    {42, 4, &EnvironmentValues::compilationDate, nullptr},
    {43, 5, &EnvironmentValues::upTime, nullptr},
    {45, 6, &EnvironmentValues::exceptionDate, nullptr},
    {46, 7, &EnvironmentValues::address, nullptr},
    {47, 8, &EnvironmentValues::moduleName, nullptr},
    {48, 9, &EnvironmentValues::moduleVersion, nullptr},
    {49, 10, &EnvironmentValues::type, nullptr},
    {50, 11, &EnvironmentValues::message, nullptr},
    {51, 12, nullptr, nullptr}, // the exception ID
    {52, 13, nullptr, "1"},
    {53, 14, nullptr, "New"},
    {54, 15, nullptr, ""},
    {56, 16, &EnvironmentValues::userId, nullptr},
    {57, 17, &EnvironmentValues::userName, nullptr},
    {58, 18, &EnvironmentValues::email, nullptr},
    {59, 20, &EnvironmentValues::company, nullptr}, // Company and Privileges swap their bits
    {60, 19, &EnvironmentValues::privileges, nullptr},
    {62, 21, &EnvironmentValues::formClass, nullptr},
    {63, 22, &EnvironmentValues::formText, nullptr},
    {64, 23, &EnvironmentValues::controlClass, nullptr},
    {65, 24, &EnvironmentValues::controlText, nullptr},
    {67, 25, &EnvironmentValues::computerName, nullptr},
    {68, 26, &EnvironmentValues::totalMemory, nullptr},
    {69, 27, &EnvironmentValues::freeMemory, nullptr},
    {70, 28, &EnvironmentValues::totalDisk, nullptr},
    {71, 29, &EnvironmentValues::freeDisk, nullptr},
    {72, 30, &EnvironmentValues::systemUpTime, nullptr},
    {73, 31, &EnvironmentValues::processor, nullptr},
    {74, 32, &EnvironmentValues::displayMode, nullptr},
    {75, 33, &EnvironmentValues::displayDpi, nullptr},
    {76, 34, &EnvironmentValues::videoCard, nullptr},
    {77, 35, &EnvironmentValues::printer, nullptr},
    {79, 36, &EnvironmentValues::osType, nullptr},
    {80, 37, &EnvironmentValues::osBuild, nullptr},
    {81, 38, &EnvironmentValues::osUpdate, nullptr},
    {82, 39, &EnvironmentValues::language, nullptr},
    {83, 40, &EnvironmentValues::charset, nullptr},
    {85, 41, &EnvironmentValues::ipAddress, nullptr},
    {86, 42, &EnvironmentValues::submask, nullptr},
    {87, 43, &EnvironmentValues::gateway, nullptr},
    {88, 44, &EnvironmentValues::dns1, nullptr},
    {89, 45, &EnvironmentValues::dns2, nullptr},
    {90, 46, &EnvironmentValues::dhcp, nullptr},
};

constexpr int kActiveControlsGroup = 3; // index in kGroups

const GroupSpec kGroups[] = {
    {37, 0, 6}, {44, 6, 10}, {55, 16, 5}, {61, 21, 4}, {66, 25, 11}, {78, 36, 5}, {84, 41, 6},
};

} // namespace

std::string BuildReportHeader(const EnvironmentValues& values, const std::string& exceptionId,
                              const ReportOptions& options)
{
    TLogItem item(0);
    for (int g = 0; g < static_cast<int>(std::size(kGroups)); ++g) {
        const GroupSpec& group = kGroups[g];
        item.AddGroup(options.Text(group.title));
        for (int r = group.first; r < group.first + group.count; ++r) {
            const RowSpec& row = kRows[r];
            const std::string value = row.field              ? values.*row.field
                                      : r == kExceptionIdRow ? exceptionId
                                                             : std::string(row.fixed);
            const bool shown =
                options.shownFields.Has(row.bit) && (g != kActiveControlsGroup || options.activeControls);
            item.AddRow(options.Text(row.label), value, shown);
        }
    }
    return std::string(kReportBanner) + "\r\n\r\n" + item.GetText();
}

} // namespace scryer
