#include "crash_report/modules/ModuleData.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/LibraryVersion.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/modules/ModuleDataResource.h"
#include "crash_report/modules/ModulePasswordRequest.h"
#include "crash_report/options/OptionsMagic.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace scryer {

bool TakeModuleDataBlock(TScryerModuleInfo& record, ModuleDataBlock&& block, bool bulkLoading,
                         const PasswordRequest& request)
{
    if (!record.options || !record.options->ReadFromStream(block.options, block.version))
        return false;
    record.dataVersion = block.version;
    record.compilationDate = block.date;
    TeaKey key = DeriveKey(record.password);
    record.passwordAccepted = 1;
    if (block.hasCheck && !bulkLoading) {
        record.passwordAccepted = CheckValueAccepted(key, block.check) ? 1 : 0;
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

namespace scryer {

namespace {

uint16_t EndOfFileVersion(uint32_t handle)
{
    // The block's first two bytes only: the whole block holds the module's debug data (megabytes),
    // and this is asked on every report, also when memory has run out.
    std::vector<uint8_t> tail;
    return ReadEndOfFileTail(ModuleFileName(handle), tail, 2) ? EndOfFileBlockVersion(ByteView(tail)) : 0;
}

} // namespace

bool ReadEndOfFileTail(const std::string& path, std::vector<uint8_t>& tail, uint32_t blockLimit)
{
    tail.clear();
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (path.empty() || !file)
        return false;
    const uint64_t size = static_cast<uint64_t>(file.tellg());
    uint8_t last[8];
    if (size < 8 || !file.seekg(static_cast<std::streamoff>(size - 8)) || !file.read(reinterpret_cast<char*>(last), 8))
        return false;
    ByteView trailer(last);
    uint32_t length = 0, magic = 0;
    trailer.U32(0, length);
    trailer.U32(4, magic);
    if (!IsOptionsMagic(magic) || length > size - 8 || length > kMaxModuleDataSize)
        return false;
    const uint32_t kept = std::min(length, blockLimit);
    tail.resize(size_t(kept) + 8);
    if (!file.seekg(static_cast<std::streamoff>(size - 8 - length)) ||
        !file.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(kept))) {
        tail.clear();
        return false;
    }
    // The trailer, its length that of the part kept.
    std::memcpy(tail.data() + kept, &kept, 4);
    std::memcpy(tail.data() + kept + 4, &magic, 4);
    return true;
}

bool LoadModuleData(TScryerModuleInfo& record, bool bulkLoading, const PasswordRequest& request)
{
    ModuleDataBlock block;
    ByteView resource = ModuleResourceData(record.handle);
    bool parsed = false;
    if (ResourceBlockVersion(resource) != 0) {
        parsed = ParseResourceBlock(resource, bulkLoading, block);
    } else {
        std::vector<uint8_t> tail;
        parsed = ReadEndOfFileTail(record.fileName.empty() ? ModuleFileName(record.handle) : record.fileName, tail) &&
                 ParseEndOfFileBlock(EndOfFileBlock(ByteView(tail)), block);
    }
    if (!parsed || !TakeModuleDataBlock(record, std::move(block), bulkLoading,
                                        request ? request : ModulePasswordRequest(record.handle)))
        return false;
    if (record.handle != RunningModuleHandle()) // another module: its live options are shared
        record.options->FetchShared();
    return true;
}

bool HasModuleData(uint32_t handle) { return ModuleDataVersion(handle) != 0; }

bool MainModuleHasData(uint32_t handle) { return ModuleDataVersion(handle) >= kLibraryVersion; }

uint16_t ModuleDataVersion(uint32_t handle)
{
    uint16_t version = ResourceBlockVersion(ModuleResourceData(handle));
    return version != 0 ? version : EndOfFileVersion(handle);
}

uint32_t SymbolAddress(uint32_t handle, uint8_t id)
{
    uint32_t rva = 0;
    return ResourceSymbolRva(ModuleResourceData(handle), id, rva) ? handle + rva : 0;
}

bool DecodeLineTable(TScryerModuleInfo& record, uint32_t address, const IModuleImage* image, StackEntry& entry,
                     const std::vector<std::string>& ownUnits, bool reportingOwnFailure)
{
    if (!record.debugData || address < record.handle)
        return false;
    auto hasFrame = [image](uint32_t startRva) {
        uint8_t code[3] = {};
        if (!image)
            return false;
        if (image->Read(startRva, code, 3))
            return StartsWithFramePrologue(code, 3);
        return image->Read(startRva, code, 1) && StartsWithFramePrologue(code, 1);
    };
    std::optional<CompiledLocation> found = record.debugData->Locate(address - record.handle, hasFrame);
    if (!found)
        return false;
    entry.kind = 4;
    entry.address = address;
    entry.module = &record;
    entry.unit = found->unit;
    entry.className = found->className;
    entry.procedure = found->procedure;
    entry.line = found->line;
    entry.offset = found->offset;
    if (!reportingOwnFailure && std::binary_search(ownUnits.begin(), ownUnits.end(), entry.unit)) {
        entry.kind = 1;
        entry.unit.clear();
        entry.className.clear();
        entry.procedure.clear();
        entry.line = 0;
        entry.offset = 0;
    }
    return true;
}

} // namespace scryer
