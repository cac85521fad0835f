#include "crash_report/capture/LocateAddress.h"

#include "crash_report/base/FileNameText.h"
#include "crash_report/base/InternalError.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/capture/LibraryUnits.h"
#include "crash_report/hooks/InstructionLength.h"
#include "crash_report/modules/ModuleData.h"

#include <algorithm>
#include <vector>

namespace scryer {
namespace {

// Longest code read when an exported function is measured.
constexpr uint32_t kMaxFunctionBytes = 0x10000;
constexpr size_t kMaxText = 255;

std::string Cut(std::string text) { return text.size() > kMaxText ? text.substr(0, kMaxText) : text; }

std::string WithoutExtension(const std::string& name) { return ChangeFileExt(name, ""); }

std::vector<std::string> SplitAtPoints(const std::string& text, size_t maxParts)
{
    std::vector<std::string> parts;
    size_t from = 0;
    while (parts.size() + 1 < maxParts) {
        const size_t point = text.find('.', from);
        if (point == std::string::npos)
            break;
        parts.push_back(text.substr(from, point - from));
        from = point + 1;
    }
    parts.push_back(text.substr(from));
    return parts;
}

void SetProcedure(StackEntry& entry, std::string procedure)
{
    if (!procedure.empty() && procedure[0] == '@')
        procedure[0] = '_';
    entry.procedure = Cut(std::move(procedure));
}

// "Unit.Proc" or "Unit.Class.Proc": kind 3; any other count of parts changes nothing.
void TakeDottedName(const std::string& name, StackEntry& entry)
{
    const std::vector<std::string> parts = SplitAtPoints(name, std::string::npos);
    if (parts.size() != 2 && parts.size() != 3)
        return;
    entry.unit = Cut(parts[0] + kUnitSourceExtension);
    entry.className = parts.size() == 3 ? Cut(parts[1]) : std::string();
    SetProcedure(entry, parts.back());
    entry.kind = 3;
}

// "@Unit@@Proc$sig" -> "Unit._Proc"; "@Unit@Class@Proc$sig" -> "Unit.Class.Proc".
void TakeMangledName(std::string name, StackEntry& entry)
{
    const size_t dollar = name.find('$');
    if (dollar == std::string::npos)
        return;
    name.resize(dollar);
    if (!name.empty() && name.back() == '@')
        name.pop_back();
    name.erase(0, 1);
    const size_t twin = name.find("@@");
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
    const auto found = std::upper_bound(functions.begin(), functions.end(), address,
                                        [](uint32_t a, const auto& f) { return a < f->address; });
    if (found == functions.begin())
        return nullptr;
    TScryerFunctionInfo& function = **(found - 1);
    if (function.size == 0) {
        uint32_t bound = kMaxFunctionBytes;
        if (found != functions.end() && (*found)->address - function.address < bound)
            bound = (*found)->address - function.address;
        while (bound > 1 && !memory.Readable(function.address, bound))
            bound /= 2;
        std::vector<uint8_t> code(bound);
        function.size = bound > 0 && memory.Read(function.address, code.data(), bound)
                            ? uint32_t(FunctionLength(code.data(), code.size()))
                            : 1;
    }
    return address - function.address < function.size ? &function : nullptr;
}

bool FromDebugSource(TScryerModuleInfo& module, uint32_t address, StackEntry& entry)
{
    if (!module.debugSource || !module.debugSource->IsLoaded())
        return false;
    TSLLocationInfo info;
    if (!module.debugSource->LocationAt(address, info) || info.procedureName.empty())
        return false;
    entry.address = info.address;
    entry.unit = Cut(ExtractFileName(info.sourceName.empty() ? info.unitName : info.sourceName));
    const std::vector<std::string> parts = SplitAtPoints(info.procedureName, 3);
    if (parts.size() == 3) {
        entry.className = Cut(parts[1]);
        SetProcedure(entry, parts[2]);
    } else if (parts.size() == 2) {
        if (!SameText(parts[0], WithoutExtension(entry.unit)))
            entry.className = Cut(parts[0]);
        SetProcedure(entry, parts[1]);
    } else {
        SetProcedure(entry, parts[0]);
    }
    entry.line = info.line;
    entry.offset = std::max(info.offset, 0);
    if (entry.line != 0)
        entry.kind = 4;
    else if (!entry.unit.empty())
        entry.kind = 3;
    else if (!entry.procedure.empty())
        entry.kind = 2;
    else
        entry.kind = entry.module ? 1 : 0;
    return true;
}

} // namespace

void ParseFunctionName(const std::string& name, StackEntry& entry)
{
    if (name.empty())
        return;
    if (name[0] == '@') {
        if (name.size() > 1 && name[1] != '$')
            TakeMangledName(name, entry);
        return;
    }
    if (name.find('.') != std::string::npos) {
        TakeDottedName(name.substr(0, name.find('@')), entry);
        return;
    }
    if (name[0] == '?')
        return;
    entry.unit.clear();
    entry.className.clear();
    SetProcedure(entry, name);
    entry.kind = 2;
}

void LocateAddress(StackScanContext& context, uint32_t address, uint32_t threadId, StackEntry& entry, bool raisingFrame,
                   uint8_t stackPart)
{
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
    // The library's own frames stay module-only, except in the report of the library's own failure.
    if (DecodeLineTable(*module, address, context.modules.Image(handle), entry, LibraryUnitNames(),
                        InsideInternalError()))
        return;
    if (FromDebugSource(*module, address, entry))
        return;
    entry.address = address;
    entry.kind = 1;
    if (module->functions && module->functions->Count() > 0)
        if (const TScryerFunctionInfo* function = FunctionAt(context.memory, *module->functions, address))
            ParseFunctionName(function->name, entry);
}

} // namespace scryer
