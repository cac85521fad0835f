// What the running processing built its report from, for the stages that show it again (the
// detailed dialog's pages). Valid while the processing that set it runs.
#pragma once

#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/modules/ScryerProcessesList.h"
#include "crash_report/modules/ScryerStackList.h"
#include "crash_report/report/CallStackTable.h"
#include "crash_report/report/ReportOptions.h"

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
