// The call-stack section of a report: a table of the listed frames, in blocks per thread, each
// headed by its thread's line (role, id, priority, class) or by the leak it belongs to.
#pragma once

#include "crash_report/modules/ScryerStackList.h"
#include "crash_report/report/ReportOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scryer {

struct ReportThreadInfo {
    uint32_t threadId = 0;
    std::optional<int32_t> priority; // none while not known
    std::string className;           // of the thread's object; empty for plain threads
};

// The threads a report knows about.
struct ReportThreads {
    std::vector<ReportThreadInfo> known;
    uint32_t mainThreadId = 0;
    uint32_t exceptionThreadId = 0; // 0 when not known

    const ReportThreadInfo* Find(uint32_t threadId) const;
};

// The line that heads a block: "Calling Thread: ", "*Exception Thread: " or "Running Thread: ",
// then "ID=%d; Priority=%s; Class=%s" and "; [Main]" for the main thread. A leak frame's block is
// headed "+Memory Leak: Type=...; Total size=%d; Count=%d" instead.
std::string ThreadHeaderText(const StackEntry& first, bool exceptionThread, const ReportThreads& threads,
                             const ReportOptions& options);

// "Call Stack Information:" CR LF, the table, CR LF: ends with a dash row and an empty line.
// Rows that do not fit (a long thread line) widen the last column, so every row is as wide.
std::string BuildCallStackSection(const TScryerStackList* stack, const ReportThreads& threads,
                                  const ReportOptions& options);

} // namespace scryer
