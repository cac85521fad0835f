// The rows of the detailed dialog's modules and processes pages.
#pragma once

#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/modules/ScryerProcessesList.h"

#include <string>
#include <vector>

namespace scryer {

struct ListPageRow {
    int image = -1; // TreeListImage
    std::vector<std::string> cells;
};

// Handle (8 hexadecimal digits), name, description, version, size, modified, folder; the image by
// the file's extension (".BPL"/".DPL" package, ".EXE" program, else library).
std::vector<ListPageRow> ModulesPageRows(const TScryerModulesList& modules);
// Id, name, description, version, memory, priority, threads, folder; all with the program image.
std::vector<ListPageRow> ProcessesPageRows(const TScryerProcessesList& processes);

} // namespace scryer
