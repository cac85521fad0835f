// The records of the loaded modules: made on first sight, with their exports, options and data.
#pragma once

#include "crash_report/modules/ModuleData.h"
#include "crash_report/modules/ScryerModulesList.h"

#include <cstdint>

namespace scryer {

// Creates, loads and appends the record of the module at `handle`; null when no module is loaded
// there. During bulk loading the record gets no exports, kind 0, no debug data and no debug source.
TScryerModuleInfo* AddModuleInfo(TScryerModulesList& modules, uint32_t handle, bool bulkLoading,
                                 const PasswordRequest& request = {});

// The record of the module at `handle`, added when missing.
TScryerModuleInfo* FindModuleInfo(TScryerModulesList& modules, uint32_t handle, bool bulkLoading = false,
                                  const PasswordRequest& request = {});

// 1 program, 2 package (a library with the RCDATA resources "PACKAGEINFO" and "PACKAGEOPTIONS"),
// 3 any other library, 0 when the headers do not read.
uint8_t ModuleKind(const IModuleImage& image);

} // namespace scryer
