// A message hook that a test driver sets on Brisavel's window thread: every text given to a status
// bar is appended, one line each after its tick count, to %TEMP%\brisavel-status-<process id>.txt. The hook runs inside
// Brisavel, so it sees texts that never live long enough to be read from outside.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstring>

extern "C" __declspec(dllexport) LRESULT CALLBACK StatusTraceHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    char cls[64] = "";
    if (code == HC_ACTION && msg->message == WM_SETTEXT && ::GetClassNameA(msg->hwnd, cls, sizeof cls) &&
        _stricmp(cls, STATUSCLASSNAMEA) == 0) {
        // Opened once, shared, and written in blocks while rows are read or sent, so that tracing
        // costs the import next to nothing; every other text is written out at once, and with it
        // the rows' texts before it.
        static FILE* trace = [] {
            char path[MAX_PATH + 64];
            const DWORD n = ::GetTempPathA(MAX_PATH, path);
            std::snprintf(path + n, sizeof path - n, "brisavel-status-%lu.txt", ::GetCurrentProcessId());
            FILE* f = std::fopen(path, "ab");
            if (f)
                std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
            return f;
        }();
        const char* text = reinterpret_cast<const char*>(msg->lParam);
        if (trace) {
            std::fprintf(trace, "%lu %s\n", ::GetTickCount(), text);
            if (std::strncmp(text, "Importando", 10) != 0 && std::strncmp(text, "Aplicando", 9) != 0)
                std::fflush(trace);
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
