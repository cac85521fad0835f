// Loading a module's data block into its record: the options at the block's layout, the build
// date, the password check and the compiled-in debug data. The block comes from the module's
// SLDATA resource or the end of its file (ModuleData_win.cpp finds them).
#pragma once

#include "crash_report/modules/ModuleDataBlock.h"
#include "crash_report/modules/ModuleImage.h"
#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/modules/ScryerStackList.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace scryer {

// Asked for a password when the record's own does not decipher the check value, again while its
// answers do not; no answer ends the asking.
using PasswordRequest = std::function<std::optional<std::string>(const TScryerModuleInfo& record)>;

// Takes a parsed block into `record` (whose options object exists). False when the options do not
// read. Names are always deciphered with the key of the record's password, empty by default.
bool TakeModuleDataBlock(TScryerModuleInfo& record, ModuleDataBlock&& block, bool bulkLoading,
                         const PasswordRequest& request = {});

// The module's data block read into `record`: the SLDATA resource when it begins with a magic,
// else the block at the end of the module file. False when neither loads. Without a request of
// its own, a password the record's does not match is asked as ModulePasswordRequest says.
bool LoadModuleData(TScryerModuleInfo& record, bool bulkLoading, const PasswordRequest& request = {});

// Whether the module carries a block (resource with a magic, or a file ending in one).
bool HasModuleData(uint32_t handle);
// The same, with a block version of at least the library's own.
bool MainModuleHasData(uint32_t handle);
// The version of the resource block, else of the end-of-file block, else 0.
uint16_t ModuleDataVersion(uint32_t handle);
// Module base + the relative address of compiled-in symbol `id`; 0 when missing.
uint32_t SymbolAddress(uint32_t handle, uint8_t id);

// The last bytes of a module file that hold its end-of-file block (or nothing).
bool ReadEndOfFileTail(const std::string& path, std::vector<uint8_t>& tail);

// Fills `entry` (kind 4) from the record's compiled-in data when it holds `address`. Code bytes
// for the frame test come from `image` (none: no procedure counts as setting up a frame). An
// entry in one of `ownUnits` (sorted by LessText, compared without case) is cut back to the module
// alone unless `reportingOwnFailure`.
bool DecodeLineTable(TScryerModuleInfo& record, uint32_t address, const IModuleImage* image, StackEntry& entry,
                     const std::vector<std::string>& ownUnits = {}, bool reportingOwnFailure = false);

// What a record holds when its module has no block: the library's own version and no date or data.
void ClearModuleData(TScryerModuleInfo& record);

} // namespace scryer
