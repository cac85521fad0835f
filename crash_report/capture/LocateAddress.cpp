/*
 * Fills a StackEntry for one code address. LocateAddress resets the entry, finds the module
 * through the address space and the module records, and tries the module's loaded debug source
 * first. Failing that, it sets kind 1 and, when the module has exports, finds the export whose
 * measured range holds the address and parses its name. ParseFunctionName makes mangled '@' names
 * and dotted names into unit, class and procedure (kind 3), and plain names into a procedure alone
 * (kind 2). It leaves '?' names and "@$" names unchanged.
 */
#include "crash_report/capture/LocateAddress.h"

#include "crash_report/base/InternalError.h"
#include "crash_report/capture/LibraryUnits.h"
#include "crash_report/hooks/InstructionLength.h"
#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/modules/StackEntryNames.h"

#include <algorithm>
#include <vector>

namespace scryer {
namespace {

// Longest code read when an exported function is measured.
constexpr uint32_t kMaxFunctionBytes = 0x10000;

// "Unit.Proc" or "Unit.Class.Proc": kind 3; any other count of parts changes nothing.
void TakeDottedName(const std::string& name, StackEntry& entry)
{
    const std::vector<std::string> parts = SplitAtPoints(name, std::string::npos);
    if (parts.size() != 2 && parts.size() != 3)
        return;
    // The unit gets the source extension: "Unit.Proc" gives unit "Unit" plus kUnitSourceExtension,
    // no class and procedure "Proc".
    entry.unit = CutEntryText(parts[0] + kUnitSourceExtension);
    entry.className = parts.size() == 3 ? CutEntryText(parts[1]) : std::string();
    SetEntryProcedure(entry, parts.back());
    entry.kind = 3;
}

// "@Unit@@Proc$sig" -> "Unit._Proc"; "@Unit@Class@Proc$sig" -> "Unit.Class.Proc".
void TakeMangledName(std::string name, StackEntry& entry)
{
    const size_t dollar = name.find('$');
    if (dollar == std::string::npos)
        return;
    name.resize(dollar);
    // A trailing '@' before the '$' is dropped, and then the leading one.
    if (!name.empty() && name.back() == '@')
        name.pop_back();
    name.erase(0, 1);
    const size_t twin = name.find("@@");
    // Only the first "@@" is handled: its second '@' becomes '_', so "Unit@@Proc" becomes
    // "Unit@_Proc" and then "Unit._Proc".
    if (twin != std::string::npos)
        name[twin + 1] = '_';
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == '@') {
            name[i] = '.';
            ++i; // the character after it is passed over, not changed
        }
    TakeDottedName(name, entry);
}

// The exported function whose range holds the address, measured on first use.
const TScryerFunctionInfo* FunctionAt(IAddressSpace& memory, TScryerFunctionsList& functions, uint32_t address)
{
    // The list must be sorted by address: upper_bound finds the first export above the address,
    // and the one before it is the only candidate.
    const auto found = std::upper_bound(functions.begin(), functions.end(), address,
                                        [](uint32_t a, const auto& f) { return a < f->address; });
    if (found == functions.begin())
        return nullptr;
    TScryerFunctionInfo& function = **(found - 1);
    // Size 0 means not yet measured; the length is measured once and kept in the record.
    if (function.size == 0) {
        uint32_t bound = kMaxFunctionBytes;
        // The read is bounded by the next export's start and by 64 KiB; an export followed 0x300
        // bytes later by the next one gives a bound of 0x300.
        if (found != functions.end() && (*found)->address - function.address < bound)
            bound = (*found)->address - function.address;
        // The bound is halved until the range is readable, 0x10000, 0x8000 and so on down to 1,
        // which is not tested here.
        while (bound > 1 && !memory.Readable(function.address, bound))
            bound /= 2;
        std::vector<uint8_t> code(bound);
        // A failed read stores size 1, so only the export's first byte matches and it is not
        // measured again.
        function.size = bound > 0 && memory.Read(function.address, code.data(), bound)
                            ? uint32_t(FunctionLength(code.data(), code.size()))
                            : 1;
    }
    // Unsigned difference, so the address lies in [address, address + size).
    return address - function.address < function.size ? &function : nullptr;
}

} // namespace

void ParseFunctionName(const std::string& name, StackEntry& entry)
{
    if (name.empty())
        return;
    if (name[0] == '@') {
        // "@$" names are left unparsed.
        if (name.size() > 1 && name[1] != '$')
            TakeMangledName(name, entry);
        return;
    }
    if (name.find('.') != std::string::npos) {
        // A dotted name is cut at its first '@' before it is split.
        TakeDottedName(name.substr(0, name.find('@')), entry);
        return;
    }
    if (name[0] == '?')
        return;
    entry.unit.clear();
    entry.className.clear();
    SetEntryProcedure(entry, name);
    entry.kind = 2;
}

void LocateAddress(StackScanContext& context, uint32_t address, uint32_t threadId, StackEntry& entry, bool raisingFrame,
                   uint8_t stackPart)
{
    // The entry starts empty (kind 0), so nothing from an earlier use carries over.
    entry = StackEntry{};
    entry.threadId = threadId;
    entry.stackPart = stackPart;
    entry.raisingFrame = raisingFrame ? 1 : 0;
    entry.address = address;
    const uint32_t handle = context.memory.ModuleAt(address);
    TScryerModuleInfo* module = handle != 0 ? context.modules.Record(handle) : nullptr;
    entry.module = module;
    if (!module)
        return; // kind 0
    const TSLDebugInfoSource* source = module->debugSource.get();
    if (source && source->IsLoaded() && source->FrameAt(address, entry)) {
        // The library's own frames stay module-only, except in the report of the library's own failure.
        if (!InsideInternalError())
            CutBackOwnUnit(entry, LibraryUnitNames());
        return;
    }
    // The address is set again in case FrameAt changed it before it returned false.
    entry.address = address;
    entry.kind = 1;
    // Kind 1 stays when no export covers the address or its name is in none of the parsed forms.
    if (module->functions && module->functions->Count() > 0)
        if (const TScryerFunctionInfo* function = FunctionAt(context.memory, *module->functions, address))
            ParseFunctionName(function->name, entry);
}

} // namespace scryer
