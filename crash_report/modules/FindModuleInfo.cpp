/*
 * Keeps records of loaded modules. FindModuleInfo returns the first record with a matching handle;
 * otherwise AddModuleInfo opens the loaded image and fills a new record with file name, date,
 * size, kind, exports, options, module data and debug source, then appends it. Bulk loading skips
 * the kind, exports and debug source.
 */
#include "crash_report/modules/FindModuleInfo.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/modules/ModuleExports.h"
#include "crash_report/modules/ModuleResources.h"
#include "crash_report/modules/ReadExportedFunctions.h"
#include "crash_report/modules/debuginfo/OpenDebugInfoSource.h"
#include "crash_report/options/TScryerModuleOptionsEx.h"

#include <filesystem>

namespace scryer {

namespace {

constexpr uint16_t kImageFileDll = 0x2000;

} // namespace

uint8_t ModuleKind(const IModuleImage& image)
{
    uint32_t peOffset = 0;
    uint16_t characteristics = 0;
    // The PE header offset is at 0x3C; characteristics sit 22 bytes past it, after the 4-byte
    // signature and 18 bytes into the file header.
    if (!image.Read(0x3C, &peOffset, 4) || !image.Read(peOffset + 22, &characteristics, 2))
        return 0;
    // Without the DLL flag 0x2000 the image is a program, kind 1.
    if (!(characteristics & kImageFileDll))
        return 1;
    return HasNamedResource(image, kRcDataResource, "PACKAGEINFO") &&
                   HasNamedResource(image, kRcDataResource, "PACKAGEOPTIONS")
               ? 2
               : 3;
}

TScryerModuleInfo* AddModuleInfo(TScryerModulesList& modules, uint32_t handle, bool bulkLoading,
                                 const PasswordRequest& request)
{
    std::shared_ptr<IModuleImage> image = OpenLoadedModuleImage(handle);
    if (!image)
        return nullptr;
    auto record = std::make_unique<TScryerModuleInfo>();
    record->handle = handle;
    record->fileName = image->FileName();
    record->fileDate = FileDateTime(record->fileName);
    std::error_code failed;
    // The error_code form of file_size does not throw; on failure the size becomes 0, and larger
    // sizes are cast down to 32 bits.
    uintmax_t size = std::filesystem::file_size(record->fileName, failed);
    record->fileSize = failed ? 0 : static_cast<uint32_t>(size);
    record->functions = std::make_unique<TScryerFunctionsList>();
    if (!bulkLoading) {
        record->kind = ModuleKind(*image);
        if (record->kind != 1) // the host program's exports are not read
            ReadExportedFunctions(*image, LoadedForwarderResolver(handle), *record->functions);
    }
    record->options = std::make_unique<TScryerModuleOptionsEx>(record->fileName);
    // A record whose module data fails to load is kept with that data cleared, not dropped.
    if (!LoadModuleData(*record, bulkLoading, request))
        ClearModuleData(*record);
    // The image is moved into the debug source last, after every other use of it.
    if (!bulkLoading)
        OpenDebugInfoSource(std::move(image), record->debugSource, record->debugData);
    return modules.Add(std::move(record));
}

TScryerModuleInfo* FindModuleInfo(TScryerModulesList& modules, uint32_t handle, bool bulkLoading,
                                  const PasswordRequest& request)
{
    for (size_t i = 0; i < modules.Count(); ++i)
        if (modules.Items(i)->handle == handle)
            return modules.Items(i);
    return AddModuleInfo(modules, handle, bulkLoading, request);
}

} // namespace scryer
