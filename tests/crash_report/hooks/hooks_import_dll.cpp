// A module of our own whose code calls the system through its import table, and one plain
// procedure to patch.
#include <windows.h>

extern "C" DWORD __stdcall HooksDllProcessId() { return GetCurrentProcessId(); }

extern "C" __attribute__((noinline)) int __stdcall HooksDllTwice(int value)
{
    volatile int v = value;
    return v * 2 + 0;
}
