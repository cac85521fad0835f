/*
 * Inserts a list-view report column by sending LVM_INSERTCOLUMNA, with the subitem set to the
 * index, and returns the message's result.
 */
#include "crash_report/ui/ListColumn.h"

#include <windows.h>

#include <commctrl.h>

namespace scryer {

int InsertListColumn(uintptr_t listView, int index, int width, const std::string& title, int format)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = format;
    column.cx = width;
    // LVCOLUMNA takes a non-const pointer; the control copies the text during the message.
    column.pszText = const_cast<char*>(title.c_str());
    column.iSubItem = index;
    return static_cast<int>(
        SendMessageA(reinterpret_cast<HWND>(listView), LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column)));
}

} // namespace scryer
