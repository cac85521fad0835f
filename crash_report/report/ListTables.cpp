/*
 * Builds the modules and processes sections as text tables. Each builder makes a ReportTable from
 * translated column captions and hands ListSection a lambda that turns one list item into its
 * cells. ListSection makes and fits every row first, then writes the title, the head, the rows and
 * a closing dash row. Without the ModulesAndProcesses section bit, only the title stub is written.
 * A null list gives a head and dash row with no rows between.
 */
#include "crash_report/report/ListTables.h"

#include "crash_report/base/FileNameText.h"
#include "crash_report/base/MailDate.h"
#include "crash_report/environment/ProcessTexts.h"
#include "crash_report/report/ReportTable.h"

#include <algorithm>
#include <cstdio>

namespace scryer {

namespace {

// Captions come from consecutive text ids starting at `first`: a count of 7 takes `first` and the
// six ids after it.
std::vector<std::string> Captions(const ReportOptions& o, TextId first, int count)
{
    std::vector<std::string> captions;
    for (int i = 0; i < count; ++i)
        captions.push_back(o.Text(TextAfter(first, i)));
    return captions;
}

// Title, table (head, rows, dash row) and an empty line; the stub without ModulesAndProcesses.
template <class List, class CellsOf>
std::string ListSection(const List* list, const ReportOptions& o, TextId title, ReportTable& table, CellsOf cellsOf)
{
    if (!o.reportSections.Has(ReportSection::ModulesAndProcesses))
        return SectionStub(o.Text(title));
    std::vector<std::vector<std::string>> rows;
    // All rows are made and fitted before any text is written, so the head and every row share the
    // widest cell of each column.
    if (list)
        for (const auto& item : *list) {
            // The cells are made before this row is fitted, so the modules handle reads the width
            // column 0 has reached from the construction and the earlier rows.
            rows.push_back(cellsOf(*item, table));
            table.Fit(rows.back());
        }
    std::string out = o.Text(title) + ":\r\n";
    table.AppendHead(out);
    for (const auto& row : rows)
        table.AppendRow(out, row);
    table.AppendDashRow(out);
    out += "\r\n";
    return out;
}

std::string HandleText(uint32_t handle, size_t digits)
{
    char text[32];
    // "%0*X" takes the digit count as an int argument and pads with zeros, capped at 16. Handle
    // 0x400000 at width 8 gives "00400000"; a narrower width never cuts digits.
    std::snprintf(text, sizeof text, "%0*X", static_cast<int>(std::min<size_t>(digits, 16)),
                  static_cast<unsigned>(handle));
    return text;
}

} // namespace

std::string BuildModulesSection(const TScryerModulesList* modules, const ReportOptions& o)
{
    // Seven captions from ModuleHandleColumn on, in the same order as the seven cells the lambda
    // returns.
    ReportTable table(Captions(o, TextId::ModuleHandleColumn, 7), {8});
    return ListSection(modules, o, TextId::ModulesInformation, table,
                       [](const TScryerModuleInfo& m, const ReportTable& t) -> std::vector<std::string> {
                           return {HandleText(m.handle, t.ColumnWidth(0)),
                                   CellText(ExtractFileName(m.fileName)),
                                   CellText(m.description),
                                   CellText(m.version),
                                   std::to_string(m.fileSize),
                                   m.fileDate != 0 ? FormatDialogDate(m.fileDate) : std::string(),
                                   CellText(FolderOfPath(m.fileName))};
                       });
}

std::string BuildProcessesSection(const TScryerProcessesList* processes, const ReportOptions& o)
{
    // Eight captions from ProcessIdColumn on, matching the eight cells below; the table gets an
    // empty second argument.
    ReportTable table(Captions(o, TextId::ProcessIdColumn, 8), {});
    return ListSection(processes, o, TextId::ProcessesInformation, table,
                       [](const TScryerProcessInfo& p, const ReportTable&) -> std::vector<std::string> {
                           return {std::to_string(p.processId), CellText(ExtractFileName(p.fileName)),
                                   CellText(p.description),     CellText(p.version),
                                   std::to_string(p.memory),    PriorityName(p.priorityClass),
                                   ThreadCountText(p.threads),  CellText(FolderOfPath(p.fileName))};
                       });
}

} // namespace scryer
