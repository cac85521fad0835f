// A plain test module: its copies get a data block at the end of the file or as a resource.
#include <windows.h>

extern "C" int __stdcall ModuleDataFirst(int value) { return value + 1; }

extern "C" int __stdcall ModuleDataSecond(int value) { return value * 2; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
