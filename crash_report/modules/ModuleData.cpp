/*
 * Brings a module's data block into its record and answers questions about the block without
 * loading it. LoadModuleData takes the SLDATA resource when its version reads nonzero, else the
 * tail of the module file. It parses the block with the ModuleDataBlock parsers and hands it to
 * TakeModuleDataBlock, which reads the options, settles the password against the check value and
 * wraps the debug data under the chosen key. HasModuleData, ModuleDataVersion and SymbolAddress
 * only look at the resource or the file tail, and DecodeLineTable looks up addresses in the debug
 * data a load left in the record.
 */
#include "crash_report/modules/ModuleData.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/LibraryVersion.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/modules/ModuleDataResource.h"
#include "crash_report/modules/ModulePasswordRequest.h"
#include "crash_report/options/OptionsMagic.h"

#include <algorithm>
#include <fstream>

namespace scryer {

bool TakeModuleDataBlock(TScryerModuleInfo& record, ModuleDataBlock&& block, bool bulkLoading,
                         const PasswordRequest& request)
{
    // Nothing else in the record changes when the options stream fails to read, so a failed take
    // keeps the previous version, date and debug data.
    if (!record.options || !record.options->ReadFromStream(block.options, block.version))
        return false;
    record.dataVersion = block.version;
    record.compilationDate = block.date;
    // The key starts from the password the record already holds and changes only when an asked
    // password is taken below.
    TeaKey key = DeriveKey(record.password);
    // Without a check value, or while bulk loading, the password counts as accepted and nobody is
    // asked.
    record.passwordAccepted = 1;
    if (block.hasCheck && !bulkLoading) {
        // The askers are asked even when the data opens without a password; the first answer that
        // deciphers the check value is taken, and a wrong answer never locks data that was open.
        const bool openWithout = CheckValueAccepted(key, block.check);
        record.passwordAccepted = openWithout ? 1 : 0;
        while (request) {
            std::optional<std::string> password = request(record);
            if (!password)
                break;
            const TeaKey tried = DeriveKey(*password);
            const bool accepted = CheckValueAccepted(tried, block.check);
            // When the data opened without a password, only a correct answer replaces it;
            // otherwise each answer is stored, so after the asker gives up the record holds its
            // last try with passwordAccepted at 0.
            if (accepted || !openWithout) {
                record.password = *password;
                key = tried;
                record.passwordAccepted = accepted ? 1 : 0;
            }
            if (accepted)
                break;
        }
    }
    // Earlier debug data is dropped first, so a block without debug data, or a bulk load, leaves
    // the record with none.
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
    std::vector<uint8_t> tail;
    // Zero when the file has no readable tail, and also when the tail's block is too short to hold
    // a 2-byte version.
    return ReadEndOfFileTail(ModuleFileName(handle), tail) ? EndOfFileBlockVersion(ByteView(tail)) : 0;
}

// The mark of an end-of-file block is the file's last 4 bytes alone: a damaged block behind it
// still makes the module one that carries data (whose loading then fails).
bool FileEndsWithMagic(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (path.empty() || !file)
        return false;
    const std::streamoff size = file.tellg();
    uint8_t last[4];
    if (size < 4 || !file.seekg(size - 4) || !file.read(reinterpret_cast<char*>(last), 4))
        return false;
    uint32_t magic = 0;
    return ByteView(last).U32(0, magic) && IsOptionsMagic(magic);
}

bool ResourceBeginsWithMagic(ByteView resource)
{
    uint32_t magic = 0;
    return resource.U32(0, magic) && IsOptionsMagic(magic);
}

} // namespace

bool ReadEndOfFileTail(const std::string& path, std::vector<uint8_t>& tail)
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
    // The length is bounded by the file size and by kMaxModuleDataSize before anything is
    // allocated.
    if (!IsOptionsMagic(magic) || length > size - 8 || length > kMaxModuleDataSize)
        return false;
    // The tail is the block plus its 8-byte trailer, so EndOfFileBlock can find the block in it
    // again.
    tail.resize(size_t(length) + 8);
    if (!file.seekg(static_cast<std::streamoff>(size - tail.size())) ||
        !file.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tail.size()))) {
        tail.clear();
        return false;
    }
    return true;
}

bool LoadModuleData(TScryerModuleInfo& record, bool bulkLoading, const PasswordRequest& request)
{
    ModuleDataBlock block;
    ByteView resource = ModuleResourceData(record.handle);
    bool parsed = false;
    // A resource with a magic wins even when its parse then fails; the file end is tried only when
    // the resource has no magic.
    if (ResourceBlockVersion(resource) != 0) {
        parsed = ParseResourceBlock(resource, bulkLoading, block);
    } else {
        std::vector<uint8_t> tail;
        // A file name already in the record is preferred over the one reported for the handle.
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

bool HasModuleData(uint32_t handle)
{
    return ResourceBeginsWithMagic(ModuleResourceData(handle)) || FileEndsWithMagic(ModuleFileName(handle));
}

bool MainModuleHasData(uint32_t handle) { return ModuleDataVersion(handle) >= kLibraryVersion; }

uint16_t ModuleDataVersion(uint32_t handle)
{
    uint16_t version = ResourceBlockVersion(ModuleResourceData(handle));
    return version != 0 ? version : EndOfFileVersion(handle);
}

uint32_t SymbolAddress(uint32_t handle, uint8_t id)
{
    uint32_t rva = 0;
    // Example: a module at 0x400000 whose table gives RVA 0x1234 yields 0x401234.
    return ResourceSymbolRva(ModuleResourceData(handle), id, rva) ? handle + rva : 0;
}

bool DecodeLineTable(TScryerModuleInfo& record, uint32_t address, const IModuleImage* image, StackEntry& entry,
                     const std::vector<std::string>& ownUnits, bool reportingOwnFailure)
{
    // Addresses below the module base are refused before the subtraction below could wrap around.
    if (!record.debugData || address < record.handle)
        return false;
    // Three code bytes are read when possible; when they are not all readable, a single byte still
    // lets StartsWithFramePrologue judge.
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
    // binary_search needs ownUnits sorted in the same LessText order; a hit keeps only the module
    // and address, with kind 1, and still returns true.
    if (!reportingOwnFailure &&
        std::binary_search(ownUnits.begin(), ownUnits.end(), entry.unit,
                           [](const std::string& a, const std::string& b) { return LessText(a, b); })) {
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
