/*
 * The default FrameAt takes the LocationAt result apart into a stack entry.
 */
#include "crash_report/modules/debuginfo/TSLDebugInfoSource.h"

#include "crash_report/base/FileNameText.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/modules/StackEntryNames.h"

#include <algorithm>
#include <vector>

namespace scryer {

bool TSLDebugInfoSource::FrameAt(uint32_t address, StackEntry& entry) const
{
    TSLLocationInfo info;
    if (!LocationAt(address, info) || info.procedureName.empty())
        return false;
    entry.address = info.address;
    entry.unit = CutEntryText(ExtractFileName(info.sourceName.empty() ? info.unitName : info.sourceName));
    // Example: "Unit1.TForm1.Click" gives class "TForm1" and procedure "Click". With unit
    // "Main.pas", "Main.Run" gives no class, because "Main" equals the unit without its extension.
    const std::vector<std::string> parts = SplitAtPoints(info.procedureName, 3);
    if (parts.size() == 3) {
        entry.className = CutEntryText(parts[1]);
        SetEntryProcedure(entry, parts[2]);
    } else if (parts.size() == 2) {
        if (!SameText(parts[0], ChangeFileExt(entry.unit, "")))
            entry.className = CutEntryText(parts[0]);
        SetEntryProcedure(entry, parts[1]);
    } else {
        SetEntryProcedure(entry, parts[0]);
    }
    entry.line = info.line;
    entry.offset = std::max(info.offset, 0);
    // The richest finding decides the kind: a line gives 4, a unit 3, a procedure 2, a module 1,
    // and otherwise 0.
    if (entry.line != 0)
        entry.kind = 4;
    else if (!entry.unit.empty())
        entry.kind = 3;
    else if (!entry.procedure.empty())
        entry.kind = 2;
    else
        entry.kind = entry.module ? 1 : 0;
    return true;
}

} // namespace scryer
