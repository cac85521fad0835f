// The modules and processes sections of a report: full tables with ModulesAndProcesses, else
// title stubs.
#pragma once

#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/modules/ScryerProcessesList.h"
#include "crash_report/report/ReportOptions.h"

#include <string>

namespace scryer {

// "Modules Information:" CR LF and the table: handle (hexadecimal, as many digits as its column is
// wide), name, description, version, size, modified ("yyyy-mm-dd hh:nn:ss"), folder.
std::string BuildModulesSection(const TScryerModulesList* modules, const ReportOptions& options);
// "Processes Information:" CR LF and the table: id, name, description, version, memory,
// priority class name, threads ("??" when not known), folder.
std::string BuildProcessesSection(const TScryerProcessesList* processes, const ReportOptions& options);

} // namespace scryer
