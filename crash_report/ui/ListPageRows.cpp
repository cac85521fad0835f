/*
 * Turns module and process lists into rows of display cells for the detailed dialog's list pages,
 * one row per entry in list order. Each row also gets the image its list shows.
 */
#include "crash_report/ui/ListPageRows.h"

#include "crash_report/base/FileNameText.h"
#include "crash_report/base/MailDate.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/environment/ProcessTexts.h"
#include "crash_report/ui/TListViewItems.h"

#include <cstdio>

namespace scryer {

std::vector<ListPageRow> ModulesPageRows(const TScryerModulesList& modules)
{
    std::vector<ListPageRow> rows;
    for (const auto& item : modules) {
        const TScryerModuleInfo& m = *item;
        const std::string name = ExtractFileName(m.fileName);
        // The last four characters, lowercased, so "RTL.BPL" gives ".bpl"; names shorter than four
        // characters get an empty extension and the library image.
        const std::string extension = name.size() >= 4 ? LowerCase(name.substr(name.size() - 4)) : std::string();
        const int image = extension == ".bpl" || extension == ".dpl" ? ImageBpl : extension == ".exe" ? ImageVcl : ImageDll;
        char handle[16];
        // The buffer of 16 holds the eight digits and the terminator.
        std::snprintf(handle, sizeof handle, "%08X", unsigned(m.handle));
        rows.push_back({image,
                        {handle, name, m.description, m.version, std::to_string(m.fileSize),
                         m.fileDate != 0 ? FormatDialogDate(m.fileDate) : std::string(), FolderOfPath(m.fileName)}});
    }
    return rows;
}

std::vector<ListPageRow> ProcessesPageRows(const TScryerProcessesList& processes)
{
    std::vector<ListPageRow> rows;
    for (const auto& item : processes) {
        const TScryerProcessInfo& p = *item;
        rows.push_back({ImageVcl,
                        {std::to_string(p.processId), ExtractFileName(p.fileName), p.description, p.version,
                         std::to_string(p.memory), PriorityName(p.priorityClass), ThreadCountText(p.threads),
                         FolderOfPath(p.fileName)}});
    }
    return rows;
}

} // namespace scryer
