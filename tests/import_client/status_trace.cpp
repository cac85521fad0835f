// A message hook that a test driver sets on Brisavel's window thread: every text given to a status
// bar is appended, one line each, to %TEMP%\brisavel-status-<process id>.txt. The hook runs inside
// Brisavel, so it sees texts that never live long enough to be read from outside.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>

extern "C" __declspec(dllexport) LRESULT CALLBACK StatusTraceHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    char cls[64] = "";
    if (code == HC_ACTION && msg->message == SB_SETTEXTA && ::GetClassNameA(msg->hwnd, cls, sizeof cls) &&
        _stricmp(cls, STATUSCLASSNAMEA) == 0) {
        char path[MAX_PATH + 64];
        const DWORD n = ::GetTempPathA(MAX_PATH, path);
        std::snprintf(path + n, sizeof path - n, "brisavel-status-%lu.txt", ::GetCurrentProcessId());
        if (FILE* f = std::fopen(path, "ab")) {
            std::fprintf(f, "%s\n", reinterpret_cast<const char*>(msg->lParam));
            std::fclose(f);
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
