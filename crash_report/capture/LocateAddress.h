// Naming one code address: the module's debug-information source (its compiled-in data, else a map,
// TD32 or JDBG), else the exported function of the module whose range holds it.
#pragma once

#include "crash_report/capture/StackScan.h"

namespace scryer {

// Fills `entry` for `address` (zeroed first): kind 4 with a source line, 3 with a unit, 2 with a
// procedure only, 1 with the module only, 0 when no module holds the address.
void LocateAddress(StackScanContext& context, uint32_t address, uint32_t threadId, StackEntry& entry, bool raisingFrame,
                   uint8_t stackPart);

// Takes an exported function's name apart into unit, class and procedure: "Unit.Class.Proc",
// "Unit.Proc", a plain "Proc", and mangled "@Unit@Class@Proc$sig" names. Sets the kind (3 with a
// unit, 2 with a procedure alone); names of another shape leave the entry as it was.
void ParseFunctionName(const std::string& name, StackEntry& entry);

} // namespace scryer
