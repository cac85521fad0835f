/*
 * Tells whether a module's file name is non-empty, and gives the computer name made safe for file
 * names.
 */
#include "crash_report/FileHelpers.h"

#include "crash_report/SystemNames.h"

namespace scryer {

bool ModuleHasFileName(uintptr_t module) { return !ModuleFileName(module).empty(); }

std::string ComputerNameForFiles() { return FileNameSafeText(ComputerNameText()); }

} // namespace scryer
