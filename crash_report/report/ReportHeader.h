// The first part of a report: the banner line with the layout version, then the header's groups
// of environment values.
#pragma once

#include "crash_report/environment/EnvironmentValues.h"
#include "crash_report/report/ReportOptions.h"

#include <string>

namespace scryer {

// The report's first line; readers take the layout version from its eleventh character on.
extern const char* const kReportBanner; // "ScryerLog 6.0.14"

// Banner, CR LF, CR LF and the header's groups with the rows the options show (the rows and their
// values as ReportFields.h lists them).
std::string BuildReportHeader(const EnvironmentValues& values, const std::string& exceptionId,
                              const ReportOptions& options);

} // namespace scryer
