// The first part of a report: the banner line with the layout version, then the header's seven
// groups of environment values.
#pragma once

#include "crash_report/environment/EnvironmentValues.h"
#include "crash_report/report/ReportOptions.h"

#include <string>

namespace scryer {

// The report's first line; readers take the layout version from its eleventh character on.
extern const char* const kReportBanner; // "ScryerLog 6.0.14"

// Banner, CR LF, CR LF and the header rows (1.1 to 7.6) shown by the options. Row 2.7 is the
// exception ID; rows 2.8 to 2.10 start as "1", "New" and "".
std::string BuildReportHeader(const EnvironmentValues& values, const std::string& exceptionId,
                              const ReportOptions& options);

} // namespace scryer
