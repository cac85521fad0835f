// The modules of this process as the lists and reports see them.
#pragma once

#include "crash_report/environment/ModulesListRefresh.h"

#include <cstdint>
#include <memory>
#include <string>

namespace scryer {

// Makes a module's record. The module-data loading plugs in here; until then BasicModuleInfo.
using ModuleInfoLoader = std::unique_ptr<TScryerModuleInfo> (*)(uint32_t handle);
void SetModuleInfoLoader(ModuleInfoLoader loader);
// Handle, file name, description, version, size, date and kind; no debug data.
std::unique_ptr<TScryerModuleInfo> BasicModuleInfo(uint32_t handle);

// This process's modules (the enumeration entry points looked up beforehand).
const IModuleSource& LiveModuleSource();

// True for a DLL; when its headers cannot be read, whether the library itself runs in a DLL.
bool IsLibraryModule(uint32_t handle);
// 0 unknown, 1 a program, 2 a run-time package (RCDATA "PACKAGEINFO" and "PACKAGEOPTIONS"), 3 another DLL.
uint8_t ModuleKindOf(uint32_t handle);
// The module whose image holds the address (its allocation base); 0 when none.
uint32_t ModuleOfAddress(uint32_t address);
// The record of the module holding the address, from the list (loaded on demand).
TScryerModuleInfo* ModuleInfoOfAddress(TScryerModulesList* list, uint32_t address);
// The version of the program's file.
std::string MainModuleVersion();
// From a process snapshot; 0 when not found.
uint32_t ParentProcessId();

} // namespace scryer
