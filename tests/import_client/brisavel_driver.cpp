// Drives a running Brisavel.exe from outside, as an operator would, for the end-to-end tests and
// the demo. Steps run in the order given; each prints what it saw and a failed step ends the run
// with exit code 1:
//   window SECONDS        wait for the import window of the Brisavel.exe beside this program
//                         (other copies may run at the same time)
//   trace                 record every status text from now on (status_trace.dll beside this program)
//   edit TEXT             put TEXT in the file-name edit
//   update                click " - Atualizar" (the link at 12,10 of the link row)
//   esc                   press Esc in the edit
//   wait-idle SECONDS     wait until the status reads "Operação concluída" or a message box shows
//   wait-reading SECONDS  wait until the status shows the file being read
//   status                print the status text
//   box SECONDS           wait for a message box, print its text and press OK
//   no-box MILLISECONDS   fail if a message box shows within that time
//   exit SECONDS          wait for the program to end and print its exit code
//   traced                print the recorded status texts
//   timing                print how long the last update read and sent, from the recorded texts
// Texts are the program's Windows-1252 bytes.
#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kTitle[] = "Atualização de  Preferências de CNAB - ZOV";
const char kDone[] = "Operação concluída";
const char kReadDone[] = "Operação concluída, ";
const char kReading[] = "Importando Registro";
constexpr UINT kActivateLinkAt = 0x062C;

HWND form = nullptr;
DWORD pid = 0, tid = 0, updateTick = 0;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "brisavel_driver: %s\n", what.c_str());
    std::fflush(stdout);
    std::exit(1);
}

// The window's text; false when it did not answer in time (it serves no messages while it sends).
bool TryTextOf(HWND hwnd, DWORD milliseconds, std::string& out)
{
    char text[1024] = "";
    DWORD_PTR n = 0;
    if (!::SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, milliseconds,
                               &n))
        return false;
    out.assign(text, size_t(n));
    return true;
}

std::string TextOf(HWND hwnd)
{
    std::string text;
    if (!TryTextOf(hwnd, 60000, text))
        Fail("the window does not answer");
    return text;
}

std::string ClassOf(HWND hwnd)
{
    char cls[64] = "";
    ::GetClassNameA(hwnd, cls, sizeof cls);
    return cls;
}

HWND Child(const char* className)
{
    HWND found = ::FindWindowExA(form, nullptr, className, nullptr);
    if (!found)
        Fail(std::string("no ") + className + " in the window");
    return found;
}

HWND LinkRow()
{
    RECT client;
    ::GetClientRect(form, &client);
    POINT p{12, client.bottom - 15};
    HWND row = ::ChildWindowFromPointEx(form, p, CWP_SKIPINVISIBLE);
    if (!row || row == form)
        Fail("no link row at the bottom of the window");
    return row;
}

// A message box of the program: a dialog-class window of its process.
BOOL CALLBACK FindBoxOf(HWND hwnd, LPARAM found)
{
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    if (owner == pid && ClassOf(hwnd) == "#32770" && ::IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindBox()
{
    HWND box = nullptr;
    ::EnumWindows(FindBoxOf, reinterpret_cast<LPARAM>(&box));
    return box;
}

// The box's message: its longest static text (the icon is a static without text).
std::string BoxText(HWND box)
{
    std::string best;
    for (HWND c = ::FindWindowExA(box, nullptr, "Static", nullptr); c; c = ::FindWindowExA(box, c, "Static", nullptr)) {
        std::string text = TextOf(c);
        if (text.size() > best.size())
            best = text;
    }
    return best;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/") + 1); }

// The import window of the program in this program's folder.
BOOL CALLBACK FindFormOf(HWND hwnd, LPARAM found)
{
    char title[128] = "";
    ::GetWindowTextA(hwnd, title, sizeof title);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    if (std::strcmp(title, kTitle) != 0 || !::IsWindowVisible(hwnd))
        return TRUE;
    char mine[MAX_PATH] = "", theirs[MAX_PATH] = "";
    ::GetModuleFileNameA(nullptr, mine, sizeof mine);
    if (HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, owner)) {
        ::GetModuleFileNameExA(process, nullptr, theirs, sizeof theirs);
        ::CloseHandle(process);
    }
    if (_stricmp(FolderOf(mine).c_str(), FolderOf(theirs).c_str()) != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
}

HWND FindForm()
{
    HWND found = nullptr;
    ::EnumWindows(FindFormOf, reinterpret_cast<LPARAM>(&found));
    return found;
}

template <typename Done> bool WaitFor(DWORD milliseconds, Done done)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (done())
            return true;
        if (::GetTickCount() - start >= milliseconds)
            return false;
        ::Sleep(20);
    }
}

std::string TracePath()
{
    char path[MAX_PATH + 64];
    const DWORD n = ::GetTempPathA(MAX_PATH, path);
    std::snprintf(path + n, sizeof path - n, "brisavel-status-%lu.txt", pid);
    return path;
}

struct Traced {
    DWORD tick;
    std::string text;
};

// Wine calls the hook again for the status bar's own procedure under our subclass: every text
// arrives twice in a row. The program never sets one text twice running.
std::vector<Traced> ReadTrace()
{
    std::vector<Traced> lines;
    if (FILE* f = std::fopen(TracePath().c_str(), "rb")) {
        char line[1024];
        while (std::fgets(line, sizeof line, f)) {
            char* text = nullptr;
            const DWORD tick = DWORD(std::strtoul(line, &text, 10));
            std::string s = text && *text == ' ' ? text + 1 : "";
            if (!s.empty() && s.back() == '\n')
                s.pop_back();
            if (lines.empty() || lines.back().text != s)
                lines.push_back({tick, s});
        }
        std::fclose(f);
    }
    return lines;
}

DWORD Seconds(const char* arg) { return DWORD(std::strtoul(arg, nullptr, 10)) * 1000; }

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const char* arg = i + 1 < argc ? argv[i + 1] : "";
        if (step != "window" && !form)
            Fail("'window' comes first");
        if (step == "window") {
            if (!WaitFor(Seconds(arg), [] { return (form = FindForm()) != nullptr; }))
                Fail("no import window");
            tid = ::GetWindowThreadProcessId(form, &pid);
            std::printf("window\n");
            ++i;
        } else if (step == "trace") {
            // Emptied, not deleted: the program may hold it open from an earlier driver.
            if (FILE* f = std::fopen(TracePath().c_str(), "wb"))
                std::fclose(f);
            HMODULE dll = ::LoadLibraryA("status_trace.dll");
            auto hook =
                dll ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(::GetProcAddress(dll, "StatusTraceHook")))
                    : nullptr;
            if (!hook || !::SetWindowsHookExA(WH_CALLWNDPROC, hook, dll, tid))
                Fail("cannot hook the window's thread: error " + std::to_string(::GetLastError()));
        } else if (step == "edit") {
            ::SendMessageA(Child("Edit"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(arg));
            ++i;
        } else if (step == "update") {
            updateTick = ::GetTickCount();
            ::PostMessageA(LinkRow(), kActivateLinkAt, 0, MAKELPARAM(12, 10));
        } else if (step == "esc") {
            ::PostMessageA(Child("Edit"), WM_KEYDOWN, VK_ESCAPE, 1);
        } else if (step == "wait-idle") {
            HWND status = Child(STATUSCLASSNAMEA);
            std::string text;
            if (!WaitFor(Seconds(arg), [&] { return FindBox() || (TryTextOf(status, 1000, text) && text == kDone); }))
                Fail("the import did not end; status: " + TextOf(status));
            ++i;
        } else if (step == "wait-reading") {
            HWND status = Child(STATUSCLASSNAMEA);
            if (!WaitFor(Seconds(arg), [&] { return TextOf(status).rfind(kReading, 0) == 0; }))
                Fail("the file is not being read; status: " + TextOf(status));
            ++i;
        } else if (step == "status") {
            std::printf("status: %s\n", TextOf(Child(STATUSCLASSNAMEA)).c_str());
        } else if (step == "box") {
            HWND box = nullptr;
            if (!WaitFor(Seconds(arg), [&] { return (box = FindBox()) != nullptr; }))
                Fail("no message box");
            std::printf("box: %s\n", BoxText(box).c_str());
            ::PostMessageA(box, WM_COMMAND, IDOK, 0);
            if (!WaitFor(5000, [] { return FindBox() == nullptr; }))
                Fail("the message box stays");
            ++i;
        } else if (step == "no-box") {
            if (HWND box = WaitFor(DWORD(std::strtoul(arg, nullptr, 10)), [] { return FindBox() != nullptr; })
                               ? FindBox()
                               : nullptr)
                Fail("unexpected message box: " + BoxText(box));
            ++i;
        } else if (step == "exit") {
            HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
            if (!process || ::WaitForSingleObject(process, Seconds(arg)) != WAIT_OBJECT_0)
                Fail("the program did not end");
            DWORD code = 0;
            ::GetExitCodeProcess(process, &code);
            std::printf("exit: %lu\n", code);
            ++i;
        } else if (step == "traced") {
            for (const Traced& t : ReadTrace())
                std::printf("traced: %s\n", t.text.c_str());
        } else if (step == "timing") {
            DWORD readEnd = 0, sendEnd = 0;
            for (const Traced& t : ReadTrace()) {
                if (t.text.rfind(kReadDone, 0) == 0)
                    readEnd = t.tick;
                else if (t.text == kDone)
                    sendEnd = t.tick;
            }
            if (!updateTick || !readEnd || !sendEnd)
                Fail("no complete update recorded");
            std::printf("timing: read %lu ms, send %lu ms\n", readEnd - updateTick, sendEnd - readEnd);
        } else {
            Fail("unknown step " + step);
        }
        std::fflush(stdout);
    }
    return 0;
}
