/*
 * Keeps a modules list in step with an IModuleSource, and finds or loads single records. Records
 * are found by a linear scan, and new ones are inserted at their sorted place by handle.
 * RefreshModulesList prunes, loads and then sorts. A file-wide flag, raised only while the refresh
 * loads records, makes FindModuleInfo return found records without asking the source whether they
 * are still valid.
 */
#include "crash_report/environment/ModulesListRefresh.h"

#include <algorithm>

namespace scryer {
namespace {

bool bulkLoading = false;

struct BulkLoadingScope {
    // The destructor clears the flag even when loading leaves the scope by an exception.
    BulkLoadingScope() { bulkLoading = true; }
    ~BulkLoadingScope() { bulkLoading = false; }
};

size_t SortedPosition(const TScryerModulesList& list, uint32_t handle)
{
    size_t position = 0;
    // Stops at the first record whose handle is not below the new one; in a list sorted by handle,
    // inserting there keeps it sorted.
    while (position < list.Count() && list.Items(position)->handle < handle)
        ++position;
    return position;
}

// Linear: a list filled by an older caller need not be sorted.
size_t IndexOf(const TScryerModulesList& list, uint32_t handle)
{
    for (size_t i = 0; i < list.Count(); ++i)
        if (list.Items(i)->handle == handle)
            return i;
    return list.Count();
}

TScryerModuleInfo* LoadSorted(TScryerModulesList& list, uint32_t handle, const IModuleSource& source)
{
    std::unique_ptr<TScryerModuleInfo> record = source.Load(handle);
    if (!record)
        return nullptr;
    // The record is stored under the handle asked for, whatever the loader set.
    record->handle = handle;
    return list.Insert(SortedPosition(list, handle), std::move(record));
}

} // namespace

bool ModulesBulkLoading() { return bulkLoading; }

TScryerModuleInfo* FindModuleInfo(TScryerModulesList* list, uint32_t handle, const IModuleSource& source)
{
    if (handle == 0 || list == nullptr)
        return nullptr;
    const size_t index = IndexOf(*list, handle);
    if (index < list->Count()) {
        TScryerModuleInfo* record = list->Items(index);
        if (bulkLoading || source.IsValid(*record))
            return record;
        // A stale record is dropped and loaded again; if that load fails, the record stays gone
        // and null is returned.
        list->Delete(index);
    }
    return LoadSorted(*list, handle, source);
}

void RefreshModulesList(TScryerModulesList& list, const IModuleSource& source)
{
    // Walks backwards so that deleting does not shift the indices still to visit.
    for (size_t i = list.Count(); i-- > 0;)
        if (!source.IsLoaded(list.Items(i)->handle))
            list.Delete(i);
    {
        BulkLoadingScope scope;
        for (uint32_t handle : source.LoadedHandles())
            if (handle != 0 && IndexOf(list, handle) == list.Count())
                LoadSorted(list, handle, source);
    }
    // Sorting once at the end also orders records that were already in the list, which need not
    // have been sorted.
    list.Sort([](const TScryerModuleInfo& a, const TScryerModuleInfo& b) { return a.handle < b.handle; });
}

void DropChangedModules(TScryerModulesList& modules, double (*fileDate)(const std::string& path),
                        TScryerModulesList* retired)
{
    for (size_t i = modules.Count(); i-- > 0;) {
        const TScryerModuleInfo* module = modules.Items(i);
        // The recorded date is compared exactly with the file's date now, so any difference counts
        // as a replaced file.
        if (module->fileDate == fileDate(module->fileName))
            continue;
        if (retired)
            retired->Add(modules.Extract(i));
        else
            modules.Delete(i);
    }
}

} // namespace scryer
