/*
 * Builds the report header: the banner, an empty line, then a TLogItem filled group by group from
 * the field tables. Each row's value is chosen through kRowValues, which is expanded from the same
 * SCRYER_REPORT_FIELDS list as the field rows, so index r names one field in both tables.
 */
#include "crash_report/report/ReportHeader.h"

#include "crash_report/options/ReportFields.h"
#include "crash_report/report/TLogItem.h"

namespace scryer {

const char* const kReportBanner = "ScryerLog 6.0.14";

namespace {

using Field = std::string EnvironmentValues::*;

// Where a header row's value comes from: a field of the environment values, a fixed text, or the
// exception's ID.
struct RowValue {
    // RowText checks the field pointer first, then the exception-ID flag, then the fixed text.
    // kCustomDataValue sets none of them and so yields "".
    Field field = nullptr;
    const char* fixed = nullptr;
    bool exceptionId = false;
};

constexpr RowValue EnvironmentValue(Field field) { return {field, nullptr, false}; }
constexpr RowValue FixedText(const char* text) { return {nullptr, text, false}; }
constexpr RowValue kExceptionIdValue{nullptr, nullptr, true};
constexpr RowValue kCustomDataValue{}; // not a header row

#define SCRYER_REPORT_VALUE_ENV(member) EnvironmentValue(&EnvironmentValues::member)
#define SCRYER_REPORT_VALUE_FIXED(text) FixedText(text)
#define SCRYER_REPORT_VALUE_EXCEPTION_ID kExceptionIdValue
#define SCRYER_REPORT_VALUE_CUSTOM_DATA kCustomDataValue
// Each field's value tag picks one of the macros above; for example, ENV(member) becomes
// EnvironmentValue(&EnvironmentValues::member), giving one array element per field in list order.
#define SCRYER_REPORT_ROW_VALUE(id, group, label, bit, name, value) SCRYER_REPORT_VALUE_##value,

// By ReportField.
constexpr RowValue kRowValues[] = {SCRYER_REPORT_FIELDS(SCRYER_REPORT_ROW_VALUE)};

#undef SCRYER_REPORT_ROW_VALUE
#undef SCRYER_REPORT_VALUE_CUSTOM_DATA
#undef SCRYER_REPORT_VALUE_EXCEPTION_ID
#undef SCRYER_REPORT_VALUE_FIXED
#undef SCRYER_REPORT_VALUE_ENV

std::string RowText(const RowValue& row, const EnvironmentValues& values, const std::string& exceptionId)
{
    if (row.field)
        return values.*row.field;
    return row.exceptionId ? exceptionId : std::string(row.fixed ? row.fixed : "");
}

} // namespace

std::string BuildReportHeader(const EnvironmentValues& values, const std::string& exceptionId,
                              const ReportOptions& options)
{
    TLogItem item(0);
    for (int g = 0; g < kReportHeaderGroups; ++g) {
        const ReportGroupRow& group = kReportGroups[size_t(g)];
        // Only the ActiveControls group depends on options.activeControls. Its title and rows are
        // still added, but its rows are marked not shown when the option is off.
        const bool groupShown = ReportGroup(g) != ReportGroup::ActiveControls || options.activeControls;
        item.AddGroup(options.Text(group.titleText));
        for (int r = group.firstRow; r < group.firstRow + group.rowCount; ++r) {
            const ReportFieldRow& row = kReportFieldRows[r];
            // Every row is added. Its shown flag needs both its group to be shown and its field
            // bit to be in shownFields.
            item.AddRow(options.Text(row.labelText), RowText(kRowValues[r], values, exceptionId),
                        groupShown && options.shownFields.Has(row.bit));
        }
    }
    return std::string(kReportBanner) + "\r\n\r\n" + item.GetText();
}

} // namespace scryer
