// Small routines beside the catch prediction: hooks on code found through the compiled-in symbol
// table or a module's exports, one step of a thread's message loop, bringing the main window back,
// and the nearness test the prediction uses for handler addresses.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

// True when a and b differ by less than 65 bytes.
bool IsNearAddress(uintptr_t a, uintptr_t b);

// Hooks the compiled-in symbol id of the module carrying the library with HookProcedure, named
// "SymbolID = " and the id; returns the stub through which the previous code is called, null when
// the module has no such symbol.
void* HookSymbol(uint8_t symbolId, void* replacement);
// Without an address, the procedure is looked up by name in the loaded module of that name. With a
// replacement the address is hooked (named by the procedure) and the stub returned; without one the
// address itself is returned. Null when nothing is found.
void* HookEntry(void* address, const std::string& moduleName, const std::string& procedureName, void* replacement);
// The symbol's address first, then the module's export.
void* HookSymbolOrEntry(uint8_t symbolId, const std::string& moduleName, const std::string& procedureName,
                        void* replacement);

// Takes one message off the calling thread's queue, translates and dispatches it; a WM_QUIT taken
// this way is dropped. Failures are ignored.
void PumpOneMessage();
// When the process's main window is minimised: posts it SC_RESTORE, pumps one message, shows it
// normally and brings it to the foreground.
void RestoreMainWindow();

} // namespace scryer
