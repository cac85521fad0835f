// Code hooking: redirects existing code to the library's handlers by replacing a class's virtual
// slot, a module's import slot, or the first bytes of a procedure (an inline hook whose moved
// instructions live on in a stub, through which the previous code can still be called). Every
// change is recorded, and the unit's end undoes them all. Failures raise the errors of HookErrors.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

// Unit start ("SHook.Init") and end ("SHook.Done"): the end puts back every import slot, then
// every virtual slot, then every procedure entry (last hooked first).
bool InitHooks();
void DoneHooks();

// Makes the bytes writable, writes them, restores the protection and flushes the instruction
// cache. False when the memory cannot be made writable.
bool PatchMemory(void* address, const void* bytes, size_t count);
// A near jump (E9 rel32) at `at` to `to`, written with PatchMemory.
bool WriteJump(void* at, const void* to);
// Where an indirect jump through a pointer (FF 25) at address leads; else the address itself.
void* FollowJumpThunk(void* address);

// Writes code into slot index of the virtual table vtable (an object's first pointer) and returns
// the slot's previous value. When the slot already holds code, the value recorded for it is
// returned instead. Null when the unit is not started or the table lies in no loaded module.
void* PatchVirtualSlot(void* vtable, int index, void* code);
// Puts the recorded value back; false when there is none.
bool RestoreVirtualSlot(void* vtable, int index);

// Inline hook of target (through jump thunks); returns the stub through which the previous
// procedure can still be called. Hooking a hooked target again returns its stub. The entry is
// written with one atomic 8-byte exchange, so a thread running the procedure meanwhile sees either
// the old or the new entry; stubs stay allocated for the process's life, since a thread may still
// be inside one.
void* HookProcedure(void* target, void* replacement, const std::string& name);
// Puts the saved entry bytes back.
void UnhookProcedure(void* target);

// Overwrites every import slot of module that holds imported, in the import descriptors of
// dllName (any case), with replacement; records each for undo unless doNotRecord. Returns
// imported when a slot was patched, else null (or EHookingError unless noError).
void* HookModuleImport(uintptr_t module, const std::string& dllName, void* imported, bool doNotRecord, bool noError,
                       const std::string& displayName, void* replacement);
// imported := the DLL's export functionName; then HookModuleImport in each loaded module of the
// list. True when any module was patched.
bool HookImportInModules(const std::vector<std::string>& moduleNames, const std::string& dllName, bool noError,
                         void*& imported, void* replacement, const std::string& functionName);

// Length of the code at address up to and including its first return, reading at most bound
// bytes; 0 for bound 0, 1 when no return is found or the memory cannot be read.
size_t FunctionLength(const void* address, size_t bound);

} // namespace scryer
