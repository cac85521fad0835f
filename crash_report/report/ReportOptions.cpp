/*
 * Builds the layout options a report uses. The default constructor fills the texts from the
 * default table. ReportOptionsOf copies the module's shown rows, sections, stack options and every
 * text once, so later option changes do not reach a report already being built.
 */
#include "crash_report/report/ReportOptions.h"

#include "crash_report/options/DefaultTexts.h"
#include "crash_report/options/TScryerModuleOptions.h"

namespace scryer {

ReportOptions::ReportOptions() : texts(DefaultTexts, DefaultTexts + kTextCount) {}

const std::string& ReportOptions::Text(int index) const
{
    static const std::string none;
    // Any index outside the vector, negative ones included, gets the one shared static empty
    // string, so a caller may keep the returned reference.
    return index >= 0 && static_cast<size_t>(index) < texts.size() ? texts[static_cast<size_t>(index)] : none;
}

bool ReportOptions::ListsKind(uint8_t kind) const
{
    return kind == 4 || (kind == 2 && stackOptions.Has(StackOption::ProcedureEntries)) ||
           (kind == 3 && stackOptions.Has(StackOption::UnitEntries));
}

ReportOptions ReportOptionsOf(const TScryerModuleOptions& options, bool webOrConsoleProgram)
{
    ReportOptions report;
    report.shownFields = options.ShownFields();
    report.reportSections = options.ReportSections();
    report.stackOptions = options.StackOptions();
    report.activeControls = !webOrConsoleProgram;
    for (int i = 0; i < kTextCount; ++i)
        report.texts[static_cast<size_t>(i)] = options.Text(i);
    return report;
}

} // namespace scryer
