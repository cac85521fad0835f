// A crash report as one text, built from what the exception processing gathered. The layout is
// what the log file, the XML form and the dialogs read back by position:
//   banner and header, CR LF
//   call-stack table, modules table (or stub), processes table (or stub), each ending in an empty line
//   assembler title and dash line, CR LF, the listing lines (each ending CR LF), CR LF
//   CPU section (or stub)
// The assembler title is there even when the exception address cannot be read, so the CPU section
// always stands four empty lines after the call-stack table.
#pragma once

#include "crash_report/environment/EnvironmentValues.h"
#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/modules/ScryerProcessesList.h"
#include "crash_report/modules/ScryerStackList.h"
#include "crash_report/report/AsmListingSources.h"
#include "crash_report/report/CallStackTable.h"
#include "crash_report/report/CpuSection.h"
#include "crash_report/report/ReportOptions.h"

#include <cstdint>
#include <optional>
#include <string>

namespace scryer {

struct ReportInputs {
    EnvironmentValues environment;
    std::string exceptionId; // four hexadecimal digits
    const TScryerStackList* stack = nullptr;
    const TScryerModulesList* modules = nullptr;
    const TScryerProcessesList* processes = nullptr;
    ReportThreads threads;
    uint32_t exceptionAddress = 0;
    std::optional<ReportRegisters> context; // none when no context was captured
    uint32_t stackPointer = 0;
};

// Memory is read only through `memory`; code and object addresses of the listing are named by
// `locator`. The text, with its header, is also kept as the process's current report text and text
// to send (ReportTextStore.h).
std::string BuildReportText(const ReportInputs& inputs, const ReportOptions& options, const IAsmMemory& memory,
                            const IAsmLocator& locator);

} // namespace scryer
