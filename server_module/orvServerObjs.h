// The module's method registry and its two exports, orvLibEntry and orvLibShutdown.
#pragma once

#include "server_module/orvServerIntf_win.h"

#include <string>

namespace orv {

// A server method: the three CallContext references (inputs, second, command factory).
using ServerMethodProc = void(ORV_REGISTER*)(IUnknown* inputs, IUnknown* second, IUnknown* factory);
using ShutdownProc = void(ORV_REGISTER*)(void* a, void* b, void* c);

// Adds name -> method; names compare without regard to case. Called at module start.
void RegisterServerMethod(const std::string& name, ServerMethodProc proc);

// Called by orvLibShutdown when set; this module never sets it.
extern ShutdownProc ShutdownHook;

// The calling thread's context slot (0-2) during a call; nullptr outside calls.
IUnknown* CurrentCallContext(int index);

// Module start (thread slots) and end (registry and slots freed).
bool InitServerObjs();
void FiniServerObjs();

// Tells the crash-report library where an exception becomes the error code 100 (a method's call
// and orvLibEntry): with HandlingOptions 0x40 it reports what they catch where it is raised.
bool RegisterErrorCodeBoundaries();

} // namespace orv

extern "C" {
int32_t ORV_REGISTER orvLibEntry(const char* methodName, IUnknown* context1, IUnknown* context2, char* errorText,
                                 IUnknown* context3);
void ORV_REGISTER orvLibShutdown(void* a, void* b, void* c);
}
