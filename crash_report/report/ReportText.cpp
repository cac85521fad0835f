/*
 * Assembles the whole report text in the fixed order its readers rely on: header, call stack,
 * modules, processes, then either the assembler listing with the CPU section or their stubs. The
 * finished text is also passed to KeepReportText together with the header.
 */
#include "crash_report/report/ReportText.h"

#include "crash_report/base/TextHelpers.h"
#include "crash_report/report/AssemblerSection.h"
#include "crash_report/report/ListTables.h"
#include "crash_report/report/ReportHeader.h"
#include "crash_report/report/ReportTable.h"
#include "crash_report/report/ReportTextStore.h"

#include <algorithm>
#include <vector>

namespace scryer {

std::string BuildReportText(const ReportInputs& in, const ReportOptions& o, const IAsmMemory& memory,
                            const IAsmLocator& locator)
{
    const std::string header = BuildReportHeader(in.environment, in.exceptionId, o);
    std::string text = header + "\r\n";
    text += BuildCallStackSection(in.stack, in.threads, o);
    text += BuildModulesSection(in.modules, o);
    text += BuildProcessesSection(in.processes, o);
    const std::string& assemblerTitle = o.Text(TextId::AssemblerInformation);
    if (o.reportSections.Has(ReportSection::AssemblerAndCpu)) {
        // Names in the listing come from debug information: a line break in one must not end a
        // listing line early.
        std::vector<std::string> listing =
            BuildAssemblerSection(in.exceptionAddress, memory, locator, assemblerTitle).lines;
        size_t widest = 0;
        for (std::string& line : listing) {
            // Each listing line is flattened before it is measured, so the width given to the
            // title's dash line matches the widest line actually written.
            line = SingleLine(line);
            widest = std::max(widest, line.size());
        }
        text += AssemblerSectionTitle(assemblerTitle, widest) + "\r\n";
        for (const std::string& line : listing)
            text += line + "\r\n";
        text += "\r\n";
        text += BuildCpuSection(in.context, in.stackPointer, in.exceptionAddress, memory, o);
    } else {
        // Without the section the title is still written, with width 0 and an empty line after it.
        // This keeps the Registers stub in the same place a CPU section would have.
        text += AssemblerSectionTitle(assemblerTitle, 0) + "\r\n\r\n";
        text += SectionStub(o.Text(TextId::Registers));
    }
    KeepReportText(header, text);
    return text;
}

} // namespace scryer
