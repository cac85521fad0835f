// The call-stack page's rows: the listed frames in groups per thread (or leak), each group headed
// by an expandable row, other threads' groups set apart by an empty row.
#pragma once

#include "crash_report/modules/ScryerStackList.h"
#include "crash_report/report/CallStackTable.h"
#include "crash_report/report/ReportOptions.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

struct CallStackPageRow {
    enum Kind { Separator, Header, Frame } kind = Frame;
    std::string caption;            // header rows
    int style = 0;                  // header rows: other thread + 2 x raising
    int image = -1;                 // frame rows (TreeListImage)
    std::vector<std::string> cells; // frame rows: address, module, unit, class, procedure, line
};

// The thread line of a page's group header: the report's form without the "*" mark, with the class
// only when there is one, and only the role when the module is a library.
std::string PageThreadHeaderText(const StackEntry& entry, const ReportThreads& threads, const ReportOptions& options,
                                 bool libraryModule);

std::vector<CallStackPageRow> BuildCallStackPageRows(const TScryerStackList& stack, const ReportThreads& threads,
                                                     const ReportOptions& options, bool libraryModule);

// The Line cell "120[3]" as line 120 and offset 3; "120" gives offset -1. False for an empty cell.
bool ParseLineCell(const std::string& cell, int32_t& line, int32_t& offset);

// The record the development environment's mailslot reads: four 90-byte zero-terminated texts
// (the first empty; longer texts cut to 89 characters), line, offset and the module's two values.
constexpr size_t kSourceLocationSize = 376;
std::array<uint8_t, kSourceLocationSize> PackSourceLocation(const std::string& unit, const std::string& className,
                                                            const std::string& procedure, int32_t line,
                                                            int32_t offset, uint32_t moduleValue1,
                                                            uint32_t moduleValue2);

} // namespace scryer
