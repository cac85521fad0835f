/*
 * Applies and undoes hooks on 32-bit Windows, with three lists built by InitHooks: the import
 * slots, the virtual slots and the inline hooks. HookProcedure follows jump thunks and reads up to
 * 32 entry bytes. It then sizes and allocates a stub, lays it out with PlanProcedureHook, and
 * swaps the entry for a jump to the replacement. DoneHooks undoes the imports by running
 * HookModuleImport in reverse, then the virtual slots by destroying their list, then the inline
 * hooks, newest first.
 */
#include "crash_report/hooks/SHook.h"

#include "crash_report/base/ReadableMemory.h"
#include "crash_report/hooks/HookErrors.h"
#include "crash_report/hooks/InstructionLength.h"
#include "crash_report/hooks/ProcedureHookPlan.h"

#include <windows.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>

namespace scryer {

namespace {

struct THookedMethod {
    void* Class;
    void* Previous;
    int Index;
};

// The recorded virtual slots; ending the list puts them all back.
class THookedMethodsList {
public:
    // Latest first: a slot patched twice gets its first value back last.
    ~THookedMethodsList()
    {
        // Reverse order matters when one slot was patched twice: the older record, which holds the
        // original value, is written last and wins.
        for (auto m = methods_.rbegin(); m != methods_.rend(); ++m)
            PatchMemory(static_cast<void**>(m->Class) + m->Index, &m->Previous, sizeof(void*));
    }
    // Guards methods_ in PatchVirtualSlot and RestoreVirtualSlot. The destructor does not take it.
    std::mutex Lock;
    std::vector<THookedMethod> methods_;
};

struct TSaveDLLProc {
    uintptr_t Module;
    std::string DllName;
    void* Previous;
    void* Replacement;
};

struct InlineHook {
    void* Target;
    void* Stub;
    size_t StubSize;
    // Only these 5 bytes are put back on unhook, matching the 5 that ExchangeEntry replaced.
    uint8_t Saved[kJumpSize]; // the entry's first bytes before the hook
    size_t Copied;            // bytes moved into the stub
};

std::unique_ptr<std::vector<TSaveDLLProc>> gImports;
std::unique_ptr<THookedMethodsList> gMethods;
std::unique_ptr<std::vector<InlineHook>> gInlineHooks;

// Replaces the first 5 bytes at address (any alignment) in one locked 8-byte exchange, after
// making them writable: a thread running the code meanwhile sees the old entry or the new one,
// never a mix, and the 3 bytes after it keep whatever they hold.
bool ExchangeEntry(void* address, const uint8_t* head)
{
    DWORD old;
    if (!VirtualProtect(address, 8, PAGE_EXECUTE_READWRITE, &old))
        return false;
    // HookProcedure requires 8 readable bytes before calling this, because the exchange always
    // covers 8.
    auto* target = static_cast<volatile LONGLONG*>(address);
    LONGLONG seen = *target;
    for (;;) {
        LONGLONG wanted = seen;
        // Each retry starts from the latest 8 bytes seen, so bytes 5 to 7 carry whatever another
        // writer left there.
        std::memcpy(&wanted, head, kJumpSize);
        const LONGLONG previous = InterlockedCompareExchange64(target, wanted, seen);
        if (previous == seen)
            break;
        seen = previous;
    }
    DWORD ignored;
    VirtualProtect(address, 8, old, &ignored);
    FlushInstructionCache(GetCurrentProcess(), address, 8);
    return true;
}

bool InLoadedModule(const void* address)
{
    HMODULE module;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCSTR>(address), &module) != FALSE;
}

InlineHook* FindInlineHook(void* target)
{
    if (!gInlineHooks)
        return nullptr;
    for (auto& h : *gInlineHooks)
        if (h.Target == target)
            return &h;
    return nullptr;
}

bool SameNameIgnoringCase(const char* a, const std::string& b) { return lstrcmpiA(a, b.c_str()) == 0; }

// Bounds of a sane import directory: a corrupt one must not run the walk on.
constexpr size_t kMaxDescriptors = 4096;
constexpr size_t kMaxSlots = 65536;

// The import address table slots of module's descriptors named dllName; empty when the headers
// cannot be read.
bool ImportSlots(uintptr_t module, const std::string& dllName, std::vector<void**>& slots)
{
    IMAGE_DOS_HEADER dos;
    // Any header that cannot be read or has the wrong signature makes the module unusable, and the
    // call returns false.
    if (!SafeReadValue(reinterpret_cast<const void*>(module), dos) || dos.e_magic != IMAGE_DOS_SIGNATURE ||
        dos.e_lfanew == 0)
        return false;
    // Only the 32-bit header layout is read, which matches this unit's 32-bit addresses.
    IMAGE_NT_HEADERS32 nt;
    if (!SafeReadValue(reinterpret_cast<const void*>(module + dos.e_lfanew), nt) || nt.Signature != IMAGE_NT_SIGNATURE)
        return false;
    const IMAGE_DATA_DIRECTORY dir = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0 || dir.Size == 0)
        return false;
    const uintptr_t first = module + dir.VirtualAddress;
    for (size_t i = 0; i < kMaxDescriptors; ++i) {
        IMAGE_IMPORT_DESCRIPTOR d;
        // A descriptor with no name or no thunk table, or one that cannot be read, ends the list.
        if (!SafeReadValue(reinterpret_cast<const void*>(first + i * sizeof d), d) || d.Name == 0 || d.FirstThunk == 0)
            break;
        char name[MAX_PATH] = {};
        // The zero-filled buffer holds at most MAX_PATH-1 copied bytes, so the name always ends
        // with a terminator, even when it is cut short.
        const size_t readable = ReadableBytes(reinterpret_cast<const void*>(module + d.Name), sizeof name - 1);
        std::memcpy(name, reinterpret_cast<const void*>(module + d.Name), readable);
        if (!SameNameIgnoringCase(name, dllName))
            continue;
        auto** slot = reinterpret_cast<void**>(module + d.FirstThunk);
        for (size_t n = 0; n < kMaxSlots; ++n, ++slot) {
            void* value;
            // A null slot ends the table. The function returns true even when no descriptor
            // matched and slots stayed empty.
            if (!SafeReadValue(slot, value) || value == nullptr)
                break;
            slots.push_back(slot);
        }
    }
    return true;
}

void UndoImports()
{
    if (!gImports)
        return;
    for (const auto& s : *gImports)
        HookModuleImport(s.Module, s.DllName, s.Replacement, true, true, s.DllName, s.Previous);
    gImports.reset();
}

void UndoInlineHooks()
{
    if (!gInlineHooks)
        return;
    while (!gInlineHooks->empty())
        UnhookProcedure(gInlineHooks->back().Target);
    gInlineHooks.reset();
}

} // namespace

bool InitHooks()
{
    gImports = std::make_unique<std::vector<TSaveDLLProc>>();
    gMethods = std::make_unique<THookedMethodsList>();
    gInlineHooks = std::make_unique<std::vector<InlineHook>>();
    return true;
}

void DoneHooks()
{
    UndoImports();
    // Destroying the list runs its destructor, which writes every recorded virtual slot back.
    gMethods.reset();
    UndoInlineHooks();
}

bool PatchMemory(void* address, const void* bytes, size_t count)
{
    DWORD old;
    if (!VirtualProtect(address, count, PAGE_EXECUTE_READWRITE, &old))
        return false;
    std::memcpy(address, bytes, count);
    DWORD ignored;
    VirtualProtect(address, count, old, &ignored);
    FlushInstructionCache(GetCurrentProcess(), address, count);
    return true;
}

bool WriteJump(void* at, const void* to)
{
    const auto jump = EncodeJump(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at)),
                                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(to)));
    return PatchMemory(at, jump.data(), jump.size());
}

void* FollowJumpThunk(void* address)
{
    uint8_t code[8];
    if (!address || !SafeRead(code, address, sizeof code) || code[0] != 0xFF || code[1] != 0x25)
        return address;
    void** pointer;
    // The operand of FF 25 is the address of a pointer, read as a whole pointer: 4 bytes in this
    // 32-bit layout.
    std::memcpy(&pointer, code + 2, sizeof pointer);
    void* destination;
    if (!SafeReadValue(pointer, destination))
        return address;
    return destination;
}

void* PatchVirtualSlot(void* vtable, int index, void* code)
{
    if (!gMethods)
        return nullptr;
    std::lock_guard<std::mutex> lock(gMethods->Lock);
    void** slot = static_cast<void**>(vtable) + index;
    void* current;
    if (!SafeReadValue(slot, current))
        return nullptr;
    // Hooking a slot again with the same code changes nothing and returns the latest recorded
    // previous value. An unrecorded match returns null.
    if (current == code) {
        for (auto m = gMethods->methods_.rbegin(); m != gMethods->methods_.rend(); ++m)
            if (m->Class == vtable && m->Index == index)
                return m->Previous;
        return nullptr;
    }
    // Only tables inside a loaded module's image are patched and recorded.
    if (!InLoadedModule(slot) || !PatchMemory(slot, &code, sizeof code))
        return nullptr;
    gMethods->methods_.push_back({vtable, current, index});
    return current;
}

bool RestoreVirtualSlot(void* vtable, int index)
{
    if (!gMethods)
        return false;
    std::lock_guard<std::mutex> lock(gMethods->Lock);
    auto& list = gMethods->methods_;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->Class == vtable && it->Index == index) {
            PatchMemory(static_cast<void**>(vtable) + index, &it->Previous, sizeof(void*));
            // std::next(it).base() is the forward iterator for the element that it points at.
            list.erase(std::next(it).base());
            return true;
        }
    return false;
}

void* HookProcedure(void* target, void* replacement, const std::string& name)
{
    target = FollowJumpThunk(target);
    replacement = FollowJumpThunk(replacement);
    if (!target)
        throw EProcNull(name);
    // Looked up after thunk-following, so a thunk and its destination find the same hook.
    if (InlineHook* existing = FindInlineHook(target))
        return existing->Stub;
    if (!gInlineHooks)
        throw EHookingError(name);
    uint8_t code[32];
    const size_t avail = ReadableBytes(target, sizeof code);
    // At least 8 bytes must be readable, because ExchangeEntry swaps 8.
    if (avail < 8 || !SafeRead(code, target, avail))
        throw EHookingError(name);
    const size_t stubSize = ProcedureStubSize(code, avail);
    if (stubSize == 0)
        throw EHookingError(name);
    void* stub = VirtualAlloc(nullptr, stubSize, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    if (!stub)
        throw EHookingError(name);
    // Addresses are cut to 32 bits, the width used by the jump encoding.
    const auto at = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
    const ProcedureHookPlan plan = PlanProcedureHook(code, avail, at(target), at(stub));
    if (!plan.Ok) {
        VirtualFree(stub, 0, MEM_RELEASE);
        throw EHookingError(name);
    }
    std::memcpy(stub, plan.Stub.data(), plan.Stub.size());
    FlushInstructionCache(GetCurrentProcess(), stub, plan.Stub.size());
    InlineHook hook{target, stub, plan.Stub.size(), {}, plan.Copied};
    std::memcpy(hook.Saved, code, kJumpSize);
    const auto jump = EncodeJump(at(target), at(replacement));
    // Recorded before the entry is swapped and removed again if the swap fails. The stub is not
    // freed after that point.
    gInlineHooks->push_back(hook);
    if (!ExchangeEntry(target, jump.data())) {
        gInlineHooks->pop_back();
        throw EHookingError(name);
    }
    return stub;
}

void UnhookProcedure(void* target)
{
    target = FollowJumpThunk(target);
    if (!gInlineHooks)
        return;
    for (auto it = gInlineHooks->begin(); it != gInlineHooks->end(); ++it)
        if (it->Target == target) {
            // The stub stays: a thread may still be running inside it.
            ExchangeEntry(target, it->Saved);
            gInlineHooks->erase(it);
            return;
        }
}

void* HookModuleImport(uintptr_t module, const std::string& dllName, void* imported, bool doNotRecord, bool noError,
                       const std::string& displayName, void* replacement)
{
    if (!imported)
        throw EProcNull(displayName);
    std::vector<void**> slots;
    if (!ImportSlots(module, dllName, slots)) {
        if (!noError)
            throw EHookingError(displayName);
        return nullptr;
    }
    bool patched = false;
    for (void** slot : slots) {
        void* value;
        // Each slot is read again, and only slots still holding imported are replaced. A failed
        // write skips that slot and goes on.
        if (!SafeReadValue(slot, value) || value != imported)
            continue;
        if (!PatchMemory(slot, &replacement, sizeof replacement))
            continue;
        patched = true;
        if (!doNotRecord && gImports)
            gImports->push_back({module, dllName, imported, replacement});
    }
    if (!patched) {
        if (!noError)
            throw EHookingError(displayName);
        return nullptr;
    }
    return imported;
}

bool HookImportInModules(const std::vector<std::string>& moduleNames, const std::string& dllName, bool noError,
                         void*& imported, void* replacement, const std::string& functionName)
{
    imported = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(dllName.c_str()), functionName.c_str()));
    bool any = false;
    for (const auto& name : moduleNames) {
        const HMODULE module = GetModuleHandleA(name.c_str());
        if (!module)
            continue;
        // A null imported makes HookModuleImport throw EProcNull, even when noError is set.
        // Modules that are not loaded are skipped.
        if (HookModuleImport(reinterpret_cast<uintptr_t>(module), dllName, imported, false, noError,
                             dllName + "." + functionName, replacement))
            any = true;
    }
    return any;
}

size_t FunctionLength(const void* address, size_t bound)
{
    if (bound == 0)
        return 0;
    const size_t readable = ReadableBytes(address, bound);
    if (readable == 0)
        return 1;
    // Decoding works on a copy of the readable prefix, which may be shorter than bound, so it
    // never touches unreadable memory.
    std::vector<uint8_t> copy(readable);
    if (!SafeRead(copy.data(), address, readable))
        return 1;
    return FunctionLength(copy.data(), readable);
}

} // namespace scryer
