/*
 * Checks the report field tables at compile time and builds the constant "Group|Field" strings
 * that ReportFieldPaths points to, indexed by ShownFields bit. ReportRowPath works out a row's
 * group-and-row number at run time. The static_asserts guard what this code relies on: each
 * group's rows stand together and in order, each bit switches one row, and custom data is the last
 * group with a single row.
 */
#include "crash_report/options/ReportFields.h"

namespace scryer {

namespace {

// Row numbers count within a group, so a group's rows must stand together and in group order.
constexpr bool RowsInGroupOrder()
{
    for (int r = 1; r < kReportFieldCount; ++r)
        if (kReportFieldRows[r].group < kReportFieldRows[r - 1].group)
            return false;
    for (const ReportGroupRow& group : kReportGroups)
        if (group.rowCount == 0)
            return false;
    return true;
}

// Every ShownFields bit switches exactly one row.
constexpr bool BitsSwitchOneRowEach()
{
    std::array<bool, kReportFieldCount> taken{};
    for (const ReportFieldRow& row : kReportFieldRows) {
        if (row.bit < 0 || row.bit >= kReportFieldCount || taken[size_t(row.bit)])
            return false;
        taken[size_t(row.bit)] = true;
    }
    return true;
}

static_assert(RowsInGroupOrder());
static_assert(BitsSwitchOneRowEach());
static_assert(kReportHeaderGroups + 1 == kReportGroupCount, "custom data is the last group");
static_assert(ReportGroupOf(ReportGroup::CustomData).rowCount == 1);

constexpr size_t kPathSize = 32; // the longest "Group|Field" and its terminating zero
using PathText = std::array<char, kPathSize>;

constexpr std::array<PathText, kReportFieldCount> PathTexts()
{
    std::array<PathText, kReportFieldCount> texts{};
    for (const ReportFieldRow& row : kReportFieldRows) {
        // Entries are placed by bit, not by table order, so Company and Privileges land at each
        // other's table positions.
        PathText& text = texts[size_t(row.bit)];
        size_t n = 0;
        for (const char* c = ReportGroupOf(row.group).name; *c; ++c)
            text.at(n++) = *c;
        text.at(n++) = '|';
        for (const char* c = row.name; *c; ++c)
            text.at(n++) = *c;
        text.at(n) = '\0';
    }
    return texts;
}

constexpr std::array<PathText, kReportFieldCount> kPathTexts = PathTexts();

constexpr std::array<const char*, kReportFieldCount> PathPointers()
{
    std::array<const char*, kReportFieldCount> paths{};
    for (size_t i = 0; i < paths.size(); ++i)
        paths[i] = kPathTexts[i].data();
    return paths;
}

} // namespace

// The pointers aim into kPathTexts, which has static storage, and constinit makes them ready
// before any dynamic initialization.
constinit const std::array<const char*, kReportFieldCount> ReportFieldPaths = PathPointers();

std::string ReportRowPath(ReportField field)
{
    const ReportFieldRow& row = ReportFieldOf(field);
    const ReportGroupRow& group = ReportGroupOf(row.group);
    // ExceptionId is row 12 of group 1, and Exception's first row is 6, so the result is "2." plus
    // 12 - 6 + 1, giving "2.7".
    return std::to_string(int(row.group) + 1) + "." + std::to_string(int(field) - group.firstRow + 1);
}

} // namespace scryer
