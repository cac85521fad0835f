// Loading a module's data block into its record: the options at the block's layout, the build
// date, the password check and the compiled-in debug data. The block comes from the module's
// SLDATA resource or the end of its file (ModuleData_win.cpp finds them).
#pragma once

#include "crash_report/ModuleDataBlock.h"
#include "crash_report/ScryerModulesList.h"

#include <functional>
#include <optional>
#include <string>

namespace scryer {

// Asked for a password when the record's own does not decipher the check value; nothing ends the
// asking.
using PasswordRequest = std::function<std::optional<std::string>(const TScryerModuleInfo& record)>;

// Takes a parsed block into `record` (whose options object exists). False when the options do not
// read. Names are always deciphered with the key of the record's password, empty by default.
bool TakeModuleDataBlock(TScryerModuleInfo& record, ModuleDataBlock&& block, bool bulkLoading,
                         const PasswordRequest& request = {});

// What a record holds when its module has no block: the library's own version and no date or data.
void ClearModuleData(TScryerModuleInfo& record);

} // namespace scryer
