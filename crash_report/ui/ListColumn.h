// Report columns of the dialogs' list views.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

// Inserts a report column at index with the format (LVCFMT_*), width, title and subitem number.
// The column's index, or -1.
int InsertListColumn(uintptr_t listView, int index, int width, const std::string& title, int format);

} // namespace scryer
