/*
 * Builds the call-stack section. Each entry of a kind the options list becomes a six-cell row. A
 * change of thread or stack part, or a raising frame, opens a block with its own header line. The
 * table is sized by fitting every row, then widened in its last column if a header is wider. It is
 * written as the head, then the blocks with rule rows between them, then a closing dash row.
 */
#include "crash_report/report/CallStackTable.h"

#include "crash_report/base/FileNameText.h"
#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/report/ReportTable.h"

#include <algorithm>
#include <cstdio>

namespace scryer {

namespace {

std::vector<std::string> Cells(const StackEntry& entry)
{
    char address[16];
    std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(entry.address));
    // A kind of 0 or a missing module leaves the module cell empty.
    const bool hasModule = entry.kind != 0 && entry.module;
    const std::string line =
        entry.line != 0 ? std::to_string(entry.line) + "[" + std::to_string(entry.offset) + "]" : std::string();
    return {address,
            hasModule ? CellText(ExtractFileName(entry.module->fileName)) : std::string(),
            CellText(entry.unit),
            CellText(entry.className),
            CellText(entry.procedure),
            line};
}

std::string LeakHeader(const StackEntry& entry, const ReportOptions& o)
{
    // A leak type of "Data" is shown with the customisable LeakData text; any other type appears
    // as stored.
    const std::string& type = entry.leakType == "Data" ? o.Text(TextId::LeakData) : entry.leakType;
    return "+" + o.Text(TextId::MemoryLeak) + ": " + o.Text(TextId::LeakType) + "=" + type + "; " +
           o.Text(TextId::LeakTotalSize) + "=" + std::to_string(entry.leakSize) + "; " + o.Text(TextId::LeakCount) +
           "=" + std::to_string(entry.leakCount);
}

struct Block {
    size_t firstRow; // index into the listed entries
    bool calling;    // a calling thread's saved stack: no empty row before it
    std::string header;
};

} // namespace

const ReportThreadInfo* ReportThreads::Find(uint32_t threadId) const
{
    for (const ReportThreadInfo& info : known)
        if (info.threadId == threadId)
            return &info;
    return nullptr;
}

std::string ThreadHeaderText(const StackEntry& first, bool exceptionThread, const ReportThreads& threads,
                             const ReportOptions& o)
{
    if (first.leak)
        return LeakHeader(first, o);
    // A stackPart of 0 marks a calling thread's saved stack, and this takes precedence over the
    // exception flag.
    std::string role = first.stackPart == 0 ? o.Text(TextId::CallingThread)
                       : exceptionThread    ? "*" + o.Text(TextId::ExceptionThread)
                                            : o.Text(TextId::RunningThread);
    const ReportThreadInfo* info = threads.Find(first.threadId);
    const std::string priority = info && info->priority ? std::to_string(*info->priority) : "??";
    std::string text = role + ": " + o.Text(TextId::ThreadId) + "=" + std::to_string(first.threadId) + "; " +
                       o.Text(TextId::ThreadPriority) + "=" + priority + "; " + o.Text(TextId::ThreadClass) + "=" +
                       (info ? info->className : std::string());
    if (first.threadId == threads.mainThreadId)
        text += "; [" + o.Text(TextId::MainThread) + "]";
    return text;
}

std::string BuildCallStackSection(const TScryerStackList* stack, const ReportThreads& threads, const ReportOptions& o)
{
    std::vector<std::string> captions;
    // The six column captions are the consecutive texts starting at StackAddressColumn.
    for (int i = 0; i < 6; ++i)
        captions.push_back(o.Text(TextAfter(TextId::StackAddressColumn, i)));
    ReportTable table(captions, {8, 0, 0, 0, 0, 0});

    std::vector<std::vector<std::string>> rows;
    std::vector<Block> blocks;
    const StackEntry* previous = nullptr;
    if (stack) {
        for (const auto& item : *stack) {
            const StackEntry& entry = *item;
            if (!o.ListsKind(entry.kind))
                continue;
            // Previous tracks the last listed entry, so entries of skipped kinds never split a
            // block.
            if (!previous || entry.threadId != previous->threadId || entry.stackPart != previous->stackPart ||
                entry.raisingFrame) {
                // Only the block that starts at the raising frame is the exception block: when that
                // frame is not listed (no debug information at the exception address), its thread's
                // block is a running thread's.
                const bool exception = entry.stackPart != 0 && entry.raisingFrame;
                blocks.push_back(
                    {rows.size(), entry.stackPart == 0, CellText(ThreadHeaderText(entry, exception, threads, o))});
            }
            rows.push_back(Cells(entry));
            table.Fit(rows.back());
            previous = &entry;
        }
    }
    size_t widestHeader = 0;
    for (const Block& block : blocks)
        widestHeader = std::max(widestHeader, block.header.size());
    // Each header plus two must fit within the table's width. For example, with a width of 60 and
    // a 70-character header, column 5 is set to 12 more than its current width.
    if (widestHeader + 2 > table.Width())
        table.Widen(5, table.ColumnWidth(5) + widestHeader + 2 - table.Width());

    std::string out = o.Text(TextId::CallStackInformation) + ":\r\n";
    // The reserve allows roughly one line per row, four per block and five more, each the table
    // width plus CR LF.
    out.reserve(out.size() + (table.Width() + 2) * (rows.size() + 4 * blocks.size() + 5));
    table.AppendHead(out);
    size_t next = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        // Blocks are stored in row order, so a single cursor is enough to find them.
        if (next < blocks.size() && blocks[next].firstRow == r) {
            if (next > 0) {
                table.AppendRuleRow(out, '-');
                // A blank rule row separates blocks, except before a calling thread's block.
                if (!blocks[next].calling)
                    table.AppendRuleRow(out, ' ');
            }
            table.AppendWideRow(out, blocks[next].header);
            table.AppendRuleRow(out, '-');
            ++next;
        }
        table.AppendRow(out, rows[r]);
    }
    table.AppendDashRow(out);
    out += "\r\n";
    return out;
}

} // namespace scryer
