// What a report's layout takes from the module's options, fixed when the report is built: the rows
// and sections shown, the frame kinds listed and the texts (environment variables expanded).
#pragma once

#include "crash_report/options/ScryerOptionFields.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

class TScryerModuleOptions;

struct ReportOptions {
    ShownFieldSet shownFields;
    ReportSectionSet reportSections = kDefaultReportSections;
    StackOptionSet stackOptions = kDefaultStackOptions;
    bool activeControls = true;     // false for web and console programs: group 4 stays hidden
    std::vector<std::string> texts; // the 158 texts, the defaults unless set

    ReportOptions();
    // "" outside 0..157.
    const std::string& Text(int index) const;
    const std::string& Text(TextId id) const { return Text(TextIndex(id)); }
    // Frame kinds listed: 4 always, 2 with ProcedureEntries, 3 with UnitEntries, never 0 or 1.
    bool ListsKind(uint8_t kind) const;
};

ReportOptions ReportOptionsOf(const TScryerModuleOptions& options, bool webOrConsoleProgram);

} // namespace scryer
