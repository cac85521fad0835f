/*
 * Builds and reads the call table behind ScryerStringList. StringListTable exposes a vector of
 * this module through four stateless callbacks that cast self back to that vector. ReadStringList
 * and WriteStringList go only through the table's own calls, so no std::string crosses between
 * modules.
 */
#include "crash_report/events/ScryerEventTypes.h"

namespace scryer {
namespace {

std::vector<std::string>& Of(void* self) { return *static_cast<std::vector<std::string>*>(self); }

int32_t SCRYER_EVENT_CALL Count(void* self) { return int32_t(Of(self).size()); }
const char* SCRYER_EVENT_CALL Get(void* self, int32_t index)
{
    auto& list = Of(self);
    // An index out of range, negative included, yields nullptr, which ReadStringList turns into an
    // empty entry.
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)].c_str() : nullptr;
}
void SCRYER_EVENT_CALL Clear(void* self) { Of(self).clear(); }
void SCRYER_EVENT_CALL Add(void* self, const char* text) { Of(self).emplace_back(text ? text : ""); }

} // namespace

ScryerStringList StringListTable(std::vector<std::string>& list) { return {&list, Count, Get, Clear, Add}; }

std::vector<std::string> ReadStringList(const ScryerStringList& list)
{
    std::vector<std::string> entries;
    // A table without count or get reads as empty; WriteStringList likewise changes nothing
    // without clear or add.
    if (!list.count || !list.get)
        return entries;
    const int32_t count = list.count(list.self);
    for (int32_t i = 0; i < count; ++i) {
        const char* text = list.get(list.self, i);
        entries.emplace_back(text ? text : "");
    }
    return entries;
}

void WriteStringList(const ScryerStringList& list, const std::vector<std::string>& entries)
{
    if (!list.clear || !list.add)
        return;
    const std::vector<std::string> copy = entries; // the list may be the entries' own vector
    list.clear(list.self);
    for (const std::string& entry : copy)
        list.add(list.self, entry.c_str());
}

} // namespace scryer
