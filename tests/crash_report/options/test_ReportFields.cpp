// The report-field table against the header's layout written out by hand: each row's number (what
// logs keep and readers look for), label text, ShownFields bit and "Group|Field" path, and the
// groups' titles.
#include "crash_report/options/ReportFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace scryer;

namespace {

// Walks the whole table in report order. A changed label index, bit or path fails the row named by
// its number, such as "3.4".
TEST(ReportFields, EveryRowHasItsNumberLabelBitAndPath)
{
    using F = ReportField;
    // label is a text index, -1 where the row has no label text; bit is the row's place in
    // ShownFields.
    const struct {
        ReportField field;
        const char* row;
        int label;
        int bit;
        const char* path;
    } rows[] = {
        {F::StartDate, "1.1", 38, 0, "Application|Start Date"},
        {F::NameDescription, "1.2", 39, 1, "Application|Name"},
        {F::VersionNumber, "1.3", 40, 2, "Application|Version Number"},
        {F::Parameters, "1.4", 41, 3, "Application|Parameters"},
        {F::CompilationDate, "1.5", 42, 4, "Application|Compilation Date"},
        {F::UpTime, "1.6", 43, 5, "Application|Up Time"},
        {F::ExceptionDate, "2.1", 45, 6, "Exception|Date"},
        {F::Address, "2.2", 46, 7, "Exception|Address"},
        {F::ModuleName, "2.3", 47, 8, "Exception|Module Name"},
        {F::ModuleVersion, "2.4", 48, 9, "Exception|Module Version"},
        {F::ExceptionType, "2.5", 49, 10, "Exception|Type"},
        {F::ExceptionMessage, "2.6", 50, 11, "Exception|Message"},
        {F::ExceptionId, "2.7", 51, 12, "Exception|ID"},
        {F::Count, "2.8", 52, 13, "Exception|Count"},
        {F::Status, "2.9", 53, 14, "Exception|Status"},
        {F::Note, "2.10", 54, 15, "Exception|Note"},
        {F::UserId, "3.1", 56, 16, "User|ID"},
        {F::UserName, "3.2", 57, 17, "User|Name"},
        {F::Email, "3.3", 58, 18, "User|Email"},
        {F::Company, "3.4", 59, 20, "User|Company"},
        {F::Privileges, "3.5", 60, 19, "User|Privileges"},
        {F::FormClass, "4.1", 62, 21, "Active Controls|Form Class"},
        {F::FormText, "4.2", 63, 22, "Active Controls|Form Text"},
        {F::ControlClass, "4.3", 64, 23, "Active Controls|Control Class"},
        {F::ControlText, "4.4", 65, 24, "Active Controls|Control Text"},
        {F::ComputerName, "5.1", 67, 25, "Computer|Name"},
        {F::TotalMemory, "5.2", 68, 26, "Computer|Total Memory"},
        {F::FreeMemory, "5.3", 69, 27, "Computer|Free Memory"},
        {F::TotalDisk, "5.4", 70, 28, "Computer|Total Disk"},
        {F::FreeDisk, "5.5", 71, 29, "Computer|Free Disk"},
        {F::SystemUpTime, "5.6", 72, 30, "Computer|System Up Time"},
        {F::Processor, "5.7", 73, 31, "Computer|Processor"},
        {F::DisplayMode, "5.8", 74, 32, "Computer|Display Mode"},
        {F::DisplayDpi, "5.9", 75, 33, "Computer|Display DPI"},
        {F::VideoCard, "5.10", 76, 34, "Computer|Video Card"},
        {F::Printer, "5.11", 77, 35, "Computer|Printer"},
        {F::OsType, "6.1", 79, 36, "Operating System|Type"},
        {F::OsBuild, "6.2", 80, 37, "Operating System|Build #"},
        {F::OsUpdate, "6.3", 81, 38, "Operating System|Update"},
        {F::Language, "6.4", 82, 39, "Operating System|Language"},
        {F::Charset, "6.5", 83, 40, "Operating System|Charset"},
        {F::IpAddress, "7.1", 85, 41, "Network|IP Address"},
        {F::Submask, "7.2", 86, 42, "Network|Submask"},
        {F::Gateway, "7.3", 87, 43, "Network|Gateway"},
        {F::Dns1, "7.4", 88, 44, "Network|DNS 1"},
        {F::Dns2, "7.5", 89, 45, "Network|DNS 2"},
        {F::Dhcp, "7.6", 90, 46, "Network|DHCP"},
        {F::CustomData, "8.1", -1, 47, "Custom Data|All"},
    };
    // The table must list every field once, so an added field fails here until it gets a row.
    ASSERT_EQ(std::size(rows), size_t(kReportFieldCount));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        // The enum value must equal the row's position, which ties the enum order to the report
        // order.
        EXPECT_EQ(size_t(r.field), i) << r.row; // report order
        EXPECT_EQ(ReportRowPath(r.field), r.row);
        EXPECT_EQ(ReportFieldLabelText(r.field), r.label) << r.row;
        EXPECT_EQ(ReportFieldBit(r.field), r.bit) << r.row;
        // Paths are indexed by bit, not by report position. Company and Privileges swap, so bit 19
        // is Privileges and bit 20 is Company.
        EXPECT_STREQ(ReportFieldPaths[size_t(r.bit)], r.path) << r.row;
    }
}

TEST(ReportFields, FieldPathsAreGroupBarField)
{
    // Each path holds exactly one bar with text on both sides, so splitting at it always yields a
    // group name and a field name.
    for (const char* path : ReportFieldPaths) {
        std::string p(path);
        EXPECT_EQ(std::count(p.begin(), p.end(), '|'), 1) << p;
        EXPECT_NE(p.front(), '|');
        EXPECT_NE(p.back(), '|');
    }
    EXPECT_STREQ(ReportFieldPaths[0], "Application|Start Date");
    // Spot checks of the swapped pair and of the first and last bits in the table above.
    EXPECT_STREQ(ReportFieldPaths[19], "User|Privileges");
    EXPECT_STREQ(ReportFieldPaths[20], "User|Company");
    EXPECT_STREQ(ReportFieldPaths[47], "Custom Data|All");
}

// Seven groups are built with the header; added groups (custom data, the user's request) follow
// as group 8.
TEST(ReportFields, GroupTitlesAndTheHeadersGroupCount)
{
    // Each title is the text index just before its group's first label, e.g. 44 before Exception's
    // 45 and 84 before Network's 85. Title 91 follows the last label, 90.
    const int titles[] = {37, 44, 55, 61, 66, 78, 84, 91};
    ASSERT_EQ(std::size(titles), size_t(kReportGroupCount));
    for (size_t g = 0; g < std::size(titles); ++g)
        EXPECT_EQ(kReportGroups[g].titleText, titles[g]) << g;
    // The custom data group lies past the header's groups, yet ReportGroupOf still finds its
    // title.
    EXPECT_EQ(kReportHeaderGroups, 7);
    EXPECT_EQ(ReportGroupOf(ReportGroup::CustomData).titleText, 91);
}

} // namespace
