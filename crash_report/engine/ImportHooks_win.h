// The hooks the active library puts into its own module's code: the kernel32 import slots of
// RaiseException, RtlUnwind and WriteFile, and, in a web-server extension, its HttpExtensionProc
// entry (with the server's WriteClient behind it). The code-hooking unit's end undoes them.
#pragma once

#include <windows.h>

#include <httpext.h>

namespace scryer {

// Installs them in the module whose file is modulePath; a missing import or export leaves its
// hook out.
void InstallImportHooks(const char* modulePath);

// The hooks:
// - RaiseException: a thread name given to a debugger (0x406D1388, flags 0, 4 arguments) passes
//   unseen; otherwise the raise is captured (CaptureRaiseContext) before the real call.
// - RtlUnwind: an OS fault (0xC0000005 to 0xC000013A) being unwound (flags 2) by a handler of
//   this module is notified as handled before the real call, with the registers kept at the fault.
// - WriteFile (this module's and the C run time's): what a CGI program writes to its standard
//   output becomes the last HTML page.
// - HttpExtensionProc: hands the request's control block to the web output for the length of the
//   request (a fault's error page goes through it) and puts WriteClientHook in front of the
//   server's WriteClient; WriteClientHook keeps what the program writes as the last HTML page.
void WINAPI RaiseExceptionHook(DWORD code, DWORD flags, DWORD count, const ULONG_PTR* arguments);
void WINAPI RtlUnwindHook(void* targetFrame, void* targetIp, EXCEPTION_RECORD* record, void* returnValue);
BOOL WINAPI HookedWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
DWORD WINAPI HttpExtensionProcHook(EXTENSION_CONTROL_BLOCK* block);
BOOL WINAPI WriteClientHook(HCONN connection, LPVOID buffer, LPDWORD bytes, DWORD reserved);

} // namespace scryer
