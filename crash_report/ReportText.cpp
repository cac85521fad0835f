/*
 * Assembles the full report text in a fixed order: the header, then the call stack, modules and
 * processes sections. When code sections are enabled, the disassembly and CPU sections follow;
 * otherwise a bare assembler title and a registers stub take their place. ProcessMemory reads the
 * current process's own memory for those sections.
 */
#include "crash_report/ReportText.h"

#include "crash_report/AssemblerSection.h"
#include "crash_report/ListTables.h"
#include "crash_report/ReadableMemory.h"
#include "crash_report/ReportHeader.h"
#include "crash_report/ReportTable.h"

namespace scryer {

namespace {

constexpr int kAssemblerTitle = 14;
constexpr int kRegistersTitle = 141;

} // namespace

std::string BuildReportText(const ReportInputs& in, const ReportOptions& o, const IAsmMemory& memory,
                            const IAsmLocator& locator)
{
    std::string text = BuildReportHeader(in.environment, in.exceptionId, o) + "\r\n";
    text += BuildCallStackSection(in.stack, in.threads, o);
    text += BuildModulesSection(in.modules, o);
    text += BuildProcessesSection(in.processes, o);
    const std::string& assemblerTitle = o.Text(kAssemblerTitle);
    if (o.reportSections & kReportCodeSections) {
        const AssemblerSection section = BuildAssemblerSection(in.exceptionAddress, memory, locator, assemblerTitle);
        // An empty title from the builder falls back to the assembler title built with 0.
        text += section.title.empty() ? AssemblerSectionTitle(assemblerTitle, 0) : section.title;
        text += "\r\n";
        for (const std::string& line : section.lines)
            text += line + "\r\n";
        text += "\r\n";
        text += BuildCpuSection(in.context, in.stackPointer, in.exceptionAddress, memory, o);
    } else {
        text += AssemblerSectionTitle(assemblerTitle, 0) + "\r\n\r\n";
        text += SectionStub(o.Text(kRegistersTitle));
    }
    return text;
}

size_t ProcessMemory::Read(uint32_t va, uint8_t* dst, size_t count) const
{
    const void* address = reinterpret_cast<const void*>(static_cast<uintptr_t>(va));
    // Copies only the bytes ReadableBytes allows, so the count may be short; 0 when none are
    // readable or SafeRead fails.
    const size_t readable = ReadableBytes(address, count);
    return readable && SafeRead(dst, address, readable) ? readable : 0;
}

} // namespace scryer
