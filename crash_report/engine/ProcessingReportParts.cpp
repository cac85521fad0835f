#include "crash_report/engine/ProcessingReportParts.h"

namespace scryer {
namespace {
const ProcessingReportParts* current = nullptr; // one processing at a time, under the main lock
}

void SetProcessingReportParts(const ProcessingReportParts* parts) { current = parts; }
const ProcessingReportParts* CurrentProcessingReportParts() { return current; }

} // namespace scryer
