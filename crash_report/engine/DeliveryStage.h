// The processing's send stage: the report the processing built goes to the delivery (mail, web,
// bug trackers), with the sending dialog showing the steps.
#pragma once

#include "crash_report/delivery/ReportDelivery.h"

namespace scryer {

class TScryerModuleOptions;

// The delivery's input from the running processing: its report, the text to send (the whole log
// with SendOption::WholeLog), the report's file names, the HTML page held and the trackers' fields.
DeliveryInput DeliveryInputOfProcessing(const TScryerModuleOptions& options);

// The stage itself (ProcessingStages::sendReport): inline, or on a thread of its own with
// `background`.
void SendProcessedReport(const TScryerModuleOptions& options, bool background);

// Installs the send stage and the sending dialog.
void ConnectReportDelivery();

} // namespace scryer
