// The report header's rows and groups, each written once in the two tables below. They generate
// the named row and group ids, the header builder's rows and groups, ReportFieldPaths, the group
// count and the row numbers ("2.7") that logs keep and their readers look for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace scryer {

// G(id, title text, path name). Group n of a report is the n-th here; the last one holds the
// program's custom data, added after the header's groups when there is any.
#define SCRYER_REPORT_GROUPS(G)                                                                                        \
    G(Application, 37, "Application")                                                                                  \
    G(Exception, 44, "Exception")                                                                                      \
    G(User, 55, "User")                                                                                                \
    G(ActiveControls, 61, "Active Controls")                                                                           \
    G(Computer, 66, "Computer")                                                                                        \
    G(OperatingSystem, 78, "Operating System")                                                                         \
    G(Network, 84, "Network")                                                                                          \
    G(CustomData, 91, "Custom Data")

// X(id, group, label text, ShownFields bit, path name, value), in report order, each group's rows
// together. The value is ENV(member) of the environment values, FIXED(text), EXCEPTION_ID, or
// CUSTOM_DATA for the one switch of the custom-data group (no label, not built with the header).
// Company and Privileges take their bits in the other order.
#define SCRYER_REPORT_FIELDS(X)                                                                                        \
    X(StartDate, Application, 38, 0, "Start Date", ENV(startDate))                                                     \
    X(NameDescription, Application, 39, 1, "Name", ENV(nameDescription))                                               \
    X(VersionNumber, Application, 40, 2, "Version Number", ENV(versionNumber))                                         \
    X(Parameters, Application, 41, 3, "Parameters", ENV(parameters))                                                   \
    X(CompilationDate, Application, 42, 4, "Compilation Date", ENV(compilationDate))                                   \
    X(UpTime, Application, 43, 5, "Up Time", ENV(upTime))                                                              \
    X(ExceptionDate, Exception, 45, 6, "Date", ENV(exceptionDate))                                                     \
    X(Address, Exception, 46, 7, "Address", ENV(address))                                                              \
    X(ModuleName, Exception, 47, 8, "Module Name", ENV(moduleName))                                                    \
    X(ModuleVersion, Exception, 48, 9, "Module Version", ENV(moduleVersion))                                           \
    X(ExceptionType, Exception, 49, 10, "Type", ENV(type))                                                             \
    X(ExceptionMessage, Exception, 50, 11, "Message", ENV(message))                                                    \
    X(ExceptionId, Exception, 51, 12, "ID", EXCEPTION_ID)                                                              \
    X(Count, Exception, 52, 13, "Count", FIXED("1"))                                                                   \
    X(Status, Exception, 53, 14, "Status", FIXED("New"))                                                               \
    X(Note, Exception, 54, 15, "Note", FIXED(""))                                                                      \
    X(UserId, User, 56, 16, "ID", ENV(userId))                                                                         \
    X(UserName, User, 57, 17, "Name", ENV(userName))                                                                   \
    X(Email, User, 58, 18, "Email", ENV(email))                                                                        \
    X(Company, User, 59, 20, "Company", ENV(company))                                                                  \
    X(Privileges, User, 60, 19, "Privileges", ENV(privileges))                                                         \
    X(FormClass, ActiveControls, 62, 21, "Form Class", ENV(formClass))                                                 \
    X(FormText, ActiveControls, 63, 22, "Form Text", ENV(formText))                                                    \
    X(ControlClass, ActiveControls, 64, 23, "Control Class", ENV(controlClass))                                        \
    X(ControlText, ActiveControls, 65, 24, "Control Text", ENV(controlText))                                           \
    X(ComputerName, Computer, 67, 25, "Name", ENV(computerName))                                                       \
    X(TotalMemory, Computer, 68, 26, "Total Memory", ENV(totalMemory))                                                 \
    X(FreeMemory, Computer, 69, 27, "Free Memory", ENV(freeMemory))                                                    \
    X(TotalDisk, Computer, 70, 28, "Total Disk", ENV(totalDisk))                                                       \
    X(FreeDisk, Computer, 71, 29, "Free Disk", ENV(freeDisk))                                                          \
    X(SystemUpTime, Computer, 72, 30, "System Up Time", ENV(systemUpTime))                                             \
    X(Processor, Computer, 73, 31, "Processor", ENV(processor))                                                        \
    X(DisplayMode, Computer, 74, 32, "Display Mode", ENV(displayMode))                                                 \
    X(DisplayDpi, Computer, 75, 33, "Display DPI", ENV(displayDpi))                                                    \
    X(VideoCard, Computer, 76, 34, "Video Card", ENV(videoCard))                                                       \
    X(Printer, Computer, 77, 35, "Printer", ENV(printer))                                                              \
    X(OsType, OperatingSystem, 79, 36, "Type", ENV(osType))                                                            \
    X(OsBuild, OperatingSystem, 80, 37, "Build #", ENV(osBuild))                                                       \
    X(OsUpdate, OperatingSystem, 81, 38, "Update", ENV(osUpdate))                                                      \
    X(Language, OperatingSystem, 82, 39, "Language", ENV(language))                                                    \
    X(Charset, OperatingSystem, 83, 40, "Charset", ENV(charset))                                                       \
    X(IpAddress, Network, 85, 41, "IP Address", ENV(ipAddress))                                                        \
    X(Submask, Network, 86, 42, "Submask", ENV(submask))                                                               \
    X(Gateway, Network, 87, 43, "Gateway", ENV(gateway))                                                               \
    X(Dns1, Network, 88, 44, "DNS 1", ENV(dns1))                                                                       \
    X(Dns2, Network, 89, 45, "DNS 2", ENV(dns2))                                                                       \
    X(Dhcp, Network, 90, 46, "DHCP", ENV(dhcp))                                                                        \
    X(CustomData, CustomData, -1, 47, "All", CUSTOM_DATA)

enum class ReportGroup : uint8_t {
#define SCRYER_REPORT_GROUP_ID(id, title, name) id,
    SCRYER_REPORT_GROUPS(SCRYER_REPORT_GROUP_ID)
#undef SCRYER_REPORT_GROUP_ID
};

enum class ReportField : uint8_t {
#define SCRYER_REPORT_FIELD_ID(id, group, label, bit, name, value) id,
    SCRYER_REPORT_FIELDS(SCRYER_REPORT_FIELD_ID)
#undef SCRYER_REPORT_FIELD_ID
};

struct ReportFieldRow {
    ReportGroup group;
    int labelText; // -1: none
    int bit;       // of ShownFields
    const char* name;
};

inline constexpr ReportFieldRow kReportFieldRows[] = {
#define SCRYER_REPORT_FIELD_ROW(id, group, label, bit, name, value) {ReportGroup::group, label, bit, name},
    SCRYER_REPORT_FIELDS(SCRYER_REPORT_FIELD_ROW)
#undef SCRYER_REPORT_FIELD_ROW
};

constexpr int kReportFieldCount = int(std::size(kReportFieldRows)); // also the bits of ShownFields

struct ReportGroupRow {
    int titleText;
    const char* name;
    int firstRow; // index in kReportFieldRows
    int rowCount;
};

namespace detail {

struct GroupHead {
    int titleText;
    const char* name;
};

inline constexpr GroupHead kReportGroupHeads[] = {
#define SCRYER_REPORT_GROUP_HEAD(id, title, name) {title, name},
    SCRYER_REPORT_GROUPS(SCRYER_REPORT_GROUP_HEAD)
#undef SCRYER_REPORT_GROUP_HEAD
};

constexpr auto ReportGroupRows()
{
    std::array<ReportGroupRow, std::size(kReportGroupHeads)> groups{};
    for (size_t g = 0; g < groups.size(); ++g)
        groups[g] = {kReportGroupHeads[g].titleText, kReportGroupHeads[g].name, 0, 0};
    for (int r = kReportFieldCount - 1; r >= 0; --r) {
        ReportGroupRow& group = groups[size_t(kReportFieldRows[r].group)];
        group.firstRow = r;
        ++group.rowCount;
    }
    return groups;
}

} // namespace detail

inline constexpr auto kReportGroups = detail::ReportGroupRows();
constexpr int kReportGroupCount = int(kReportGroups.size());
// The groups the header builds; groups added to a report (custom data, the user's request) are
// numbered after them.
constexpr int kReportHeaderGroups = int(ReportGroup::CustomData);

constexpr const ReportFieldRow& ReportFieldOf(ReportField field) { return kReportFieldRows[size_t(field)]; }
constexpr const ReportGroupRow& ReportGroupOf(ReportGroup group) { return kReportGroups[size_t(group)]; }
constexpr int ReportFieldBit(ReportField field) { return ReportFieldOf(field).bit; }
constexpr int ReportFieldLabelText(ReportField field) { return ReportFieldOf(field).labelText; }

// The row's number as the report writes it, group, point, row: "2.7" for ExceptionId.
std::string ReportRowPath(ReportField field);

// "Group|Field" by ShownFields bit: entry n names the row that bit n shows.
extern const std::array<const char*, kReportFieldCount> ReportFieldPaths;

} // namespace scryer
