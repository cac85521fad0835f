/*
 * Fills a module record from a parsed data block, or resets it when the module has none.
 * TakeModuleDataBlock reads the options first and stops if they fail. It then records the version
 * and date, checks the password against the block's check value, and attaches the debug data with
 * the key of the final password.
 */
#include "crash_report/ModuleData.h"

#include "crash_report/LibraryVersion.h"

namespace scryer {

bool TakeModuleDataBlock(TScryerModuleInfo& record, ModuleDataBlock&& block, bool bulkLoading,
                         const PasswordRequest& request)
{
    if (!record.options || !record.options->ReadFromStream(block.options, block.version))
        return false;
    record.dataVersion = block.version;
    record.compilationDate = block.date;
    TeaKey key = DeriveKey(record.password);
    // Without a check value, or while bulk loading, the password counts as accepted.
    record.passwordAccepted = 1;
    if (block.hasCheck && !bulkLoading) {
        record.passwordAccepted = CheckValueAccepted(key, block.check) ? 1 : 0;
        // Asks again until a password fits or the request returns nothing; an empty request
        // function skips the asking.
        while (!record.passwordAccepted && request) {
            std::optional<std::string> password = request(record);
            if (!password)
                break;
            record.password = *password;
            key = DeriveKey(record.password);
            record.passwordAccepted = CheckValueAccepted(key, block.check) ? 1 : 0;
        }
    }
    record.debugData.reset();
    if (block.hasDebugData && !bulkLoading) {
        record.debugData = std::make_unique<TCompiledDebugData>(std::move(block.debugData), block.version);
        record.debugData->SetKey(key, record.passwordAccepted != 0);
    }
    return true;
}

void ClearModuleData(TScryerModuleInfo& record)
{
    record.dataVersion = kLibraryVersion;
    record.compilationDate = 0;
    record.debugData.reset();
}

} // namespace scryer
