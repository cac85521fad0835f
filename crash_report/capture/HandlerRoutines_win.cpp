/*
 * Windows side of the handler routines: HookProcedure places the hooks, at addresses found either
 * in the running module's compiled-in symbol table or in a named module's exports. The message
 * helpers act on the calling thread's queue.
 */
#include "crash_report/capture/HandlerRoutines.h"

#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/ProcessWindows.h"
#include "crash_report/hooks/SHook.h"
#include "crash_report/modules/ModuleData.h"
#include "crash_report/modules/ModuleExports.h"

#include <windows.h>

namespace scryer {
namespace {

void* SymbolCode(uint8_t symbolId)
{
    // The symbol's address in the module carrying the library, as a pointer; zero becomes null,
    // which callers take as no such symbol.
    return reinterpret_cast<void*>(uintptr_t(SymbolAddress(RunningModuleHandle(), symbolId)));
}

} // namespace

void* HookSymbol(uint8_t symbolId, void* replacement)
{
    void* code = SymbolCode(symbolId);
    if (code == nullptr)
        return nullptr;
    return HookProcedure(code, replacement, "SymbolID = " + std::to_string(symbolId));
}

void* HookEntry(void* address, const std::string& moduleName, const std::string& procedureName, void* replacement)
{
    if (address == nullptr) {
        const uint32_t module = ModuleHandleOf(moduleName);
        if (module != 0)
            address = reinterpret_cast<void*>(uintptr_t(ResolveModuleExport(module, procedureName)));
    }
    // With no replacement the address is returned unhooked, so HookEntry also serves to resolve an
    // export alone.
    if (address == nullptr || replacement == nullptr)
        return address;
    return HookProcedure(address, replacement, procedureName);
}

void* HookSymbolOrEntry(uint8_t symbolId, const std::string& moduleName, const std::string& procedureName,
                        void* replacement)
{
    void* code = SymbolCode(symbolId);
    if (code != nullptr)
        return replacement ? HookProcedure(code, replacement, "SymbolID = " + std::to_string(symbolId)) : code;
    return HookEntry(nullptr, moduleName, procedureName, replacement);
}

void PumpOneMessage()
{
    MSG message;
    // PM_REMOVE has already taken the message off the queue, so a WM_QUIT is lost here rather than
    // left for the program's own loop.
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) || message.message == WM_QUIT)
        return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

void RestoreMainWindow()
{
    const auto window = reinterpret_cast<HWND>(FindProcessMainWindow(GetCurrentProcessId()));
    if (window == nullptr || !IsIconic(window))
        return;
    // One message is pumped so the posted restore can be handled before ShowWindow; if another
    // message is ahead of it in the queue, that one is dispatched instead.
    PostMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    PumpOneMessage();
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
}

} // namespace scryer
