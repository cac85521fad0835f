// Keeping the modules list in step with what is loaded, and finding a module's record.
#pragma once

#include "crash_report/modules/ScryerModulesList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scryer {

// Where module facts come from: the live process on Windows, a fixture in tests.
class IModuleSource {
public:
    virtual ~IModuleSource() = default;
    virtual bool IsLoaded(uint32_t handle) const = 0;
    // The handles of every module loaded now; empty when the system cannot tell.
    virtual std::vector<uint32_t> LoadedHandles() const = 0;
    // The module's record (the module-data loading); null when it cannot be made.
    virtual std::unique_ptr<TScryerModuleInfo> Load(uint32_t handle) const = 0;
    // Whether a record still describes the module loaded at its handle.
    virtual bool IsValid(const TScryerModuleInfo& record) const = 0;
};

// True while RefreshModulesList loads records.
bool ModulesBulkLoading();

// Null for a 0 handle or no list. A found record is returned while valid (or during bulk loading);
// an invalid one is loaded again. A missing one is loaded and inserted at its sorted place, so the
// list stays sorted by handle. Null when loading fails.
TScryerModuleInfo* FindModuleInfo(TScryerModulesList* list, uint32_t handle, const IModuleSource& source);

// Drops records of modules no longer loaded, loads the missing ones, sorts by handle.
void RefreshModulesList(TScryerModulesList& list, const IModuleSource& source);

// Drops every module whose file date no longer is the recorded one (the file was replaced); into
// `retired` when given (records that named frames of a report still shown must stay alive).
void DropChangedModules(TScryerModulesList& modules, double (*fileDate)(const std::string& path),
                        TScryerModulesList* retired = nullptr);

} // namespace scryer
