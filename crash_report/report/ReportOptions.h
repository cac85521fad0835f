// What a report's layout takes from the module's options, fixed when the report is built: the rows
// and sections shown, the frame kinds listed and the texts (environment variables expanded).
#pragma once

#include "crash_report/options/ScryerOptionFields.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

class TScryerModuleOptions;

constexpr uint8_t kReportFullLists = 0x10;    // ReportSections: modules and processes tables
constexpr uint8_t kReportCodeSections = 0x20; // ReportSections: assembler listing and CPU section

struct ReportOptions {
    ShownFieldSet shownFields;
    uint8_t reportSections = 0x30;
    uint8_t stackOptions = 0x0F;
    bool activeControls = true;     // false for web and console programs: group 4 stays hidden
    std::vector<std::string> texts; // the 158 texts, the defaults unless set

    ReportOptions();
    // "" outside 0..157.
    const std::string& Text(int index) const;
    // Frame kinds listed: 4 always, 2 with StackOptions 0x01, 3 with 0x02, never 0 or 1.
    bool ListsKind(uint8_t kind) const;
};

ReportOptions ReportOptionsOf(const TScryerModuleOptions& options, bool webOrConsoleProgram);

} // namespace scryer
