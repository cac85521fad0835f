// Chooses a module's debug-information source from one ordered list: its compiled-in data, then the
// map file, then TD32, then JDBG; the first that loads wins.
#pragma once

#include "crash_report/modules/TCompiledDebugData.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoSource.h"

#include <cstdint>
#include <memory>

namespace scryer {

// Does nothing and returns false when the slot already holds a source; otherwise fills it with the
// first source that loads (or leaves it empty) and says whether one did. `compiled` is what the
// module's data block gave (null when it has none).
bool OpenDebugInfoSource(std::shared_ptr<const IModuleImage> image, std::unique_ptr<TSLDebugInfoSource>& slot,
                         std::shared_ptr<TCompiledDebugData> compiled = nullptr);

// The same for the module loaded at `handle` in this process, its data block left unread.
bool OpenDebugInfoSource(uintptr_t handle, std::unique_ptr<TSLDebugInfoSource>& slot);

} // namespace scryer
