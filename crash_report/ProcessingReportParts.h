// What the running processing built its report from, for the stages that show it again (the
// detailed dialog's pages). Valid while the processing that set it runs.
#pragma once

#include "crash_report/CallStackTable.h"
#include "crash_report/ReportOptions.h"
#include "crash_report/ScryerModulesList.h"
#include "crash_report/ScryerProcessesList.h"
#include "crash_report/ScryerStackList.h"

namespace scryer {

struct ProcessingReportParts {
    const TScryerStackList* stack = nullptr;
    const TScryerModulesList* modules = nullptr;     // null when the lists were not filled
    const TScryerProcessesList* processes = nullptr; // null when the lists were not filled
    ReportThreads threads;
    ReportOptions options;
};

// null: none (between processings).
void SetProcessingReportParts(const ProcessingReportParts* parts);
const ProcessingReportParts* CurrentProcessingReportParts();

// Publishes `parts` for the lifetime of the scope.
class ProcessingReportPartsScope {
public:
    explicit ProcessingReportPartsScope(const ProcessingReportParts* parts) { SetProcessingReportParts(parts); }
    ~ProcessingReportPartsScope() { SetProcessingReportParts(nullptr); }
    ProcessingReportPartsScope(const ProcessingReportPartsScope&) = delete;
    ProcessingReportPartsScope& operator=(const ProcessingReportPartsScope&) = delete;
};

} // namespace scryer
