// Reads another process's window text: window_text_reader <hwnd in hex> <output file>.
// GetWindowText would only see the caption kept by the system; WM_GETTEXT asks the window.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    HWND hwnd = reinterpret_cast<HWND>(std::strtoul(argv[1], nullptr, 16));
    char text[256] = "";
    DWORD_PTR n = 0;
    if (!::SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 10000, &n))
        return 4;
    FILE* out = std::fopen(argv[2], "wb");
    if (!out)
        return 3;
    std::fwrite(text, 1, size_t(n), out);
    std::fclose(out);
    return 0;
}
