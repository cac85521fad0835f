/*
 * Sends a report through the user's mail client on Windows in two ways: by Simple MAPI, and by
 * starting the registered mailto handler. The MAPI path finds the client library from the
 * per-user, then machine-wide, Clients\Mail registry entry, falling back to mapi32.dll. It then
 * binds three entry points, logs on, builds MAPI descriptors that point into local string vectors,
 * sends and logs off. The shell path reads the mailto command, puts a length-limited mailto link
 * in place of each %1, starts the process, raises its window to topmost and waits for it to exit.
 * A failure leaves a warning through the transport services and returns false.
 */
#include "crash_report/transports/MailClient.h"

#include "crash_report/transports/MailtoUrl.h"
#include "crash_report/transports/SmtpMessage.h"
#include "crash_report/transports/TransportServices.h"

#include <windows.h>
#include <mapi.h>

namespace scryer {

namespace {

// Longest recipient name or address handed to MAPI; Limited cuts to this many characters.
constexpr DWORD kTextLimit = 256;

// Expands %VAR% references. When the call fails, or the result needs more than the buffer (the
// call then returns the size it needs), the unexpanded text comes back.
std::string ExpandPath(const std::string& text)
{
    char buffer[MAX_PATH * 2] = {};
    const DWORD n = ExpandEnvironmentStringsA(text.c_str(), buffer, sizeof buffer);
    return n > 0 && n <= sizeof buffer ? std::string(buffer) : text;
}

// Reads one string value, or gives an empty string when the key or value is missing or is not
// REG_SZ or REG_EXPAND_SZ. A null value name reads the key's default value.
std::string RegistryText(HKEY root, const std::string& key, const char* value)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "";
    char data[1024] = {};
    // One byte less than the zeroed buffer, so a value stored without its terminating zero still
    // ends in one.
    DWORD size = sizeof data - 1, type = 0;
    const LONG rc = RegQueryValueExA(h, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) ? std::string(data) : "";
}

// The default value of Clients\Mail names the chosen mail client, and that client's subkey holds
// the library path in DLLPath. The result is empty when either is missing.
std::string ClientLibraryPath(HKEY root)
{
    const std::string client = RegistryText(root, "SOFTWARE\\Clients\\Mail", nullptr);
    return client.empty() ? "" : RegistryText(root, "SOFTWARE\\Clients\\Mail\\" + client, "DLLPath");
}

// Owns a loaded module and frees it when the scope ends; copying is deleted so FreeLibrary runs
// once. A null handle is allowed and is never freed.
class Library {
public:
    explicit Library(HMODULE h) : h_(h) {}
    ~Library()
    {
        if (h_)
            FreeLibrary(h_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    HMODULE get() const { return h_; }

private:
    HMODULE h_;
};

// The per-user client wins over the machine-wide one. mapi32.dll is loaded when no client is
// configured, and also when the configured library fails to load; the result is null when even
// that fails.
HMODULE LoadMailClient()
{
    std::string path = ClientLibraryPath(HKEY_CURRENT_USER);
    if (path.empty())
        path = ClientLibraryPath(HKEY_LOCAL_MACHINE);
    HMODULE h = path.empty() ? nullptr : LoadLibraryA(ExpandPath(path).c_str());
    return h ? h : LoadLibraryA("mapi32.dll");
}

// Casts the export to the function-pointer type F through void*; the result is null when the
// module lacks that export.
template <typename F> F Bind(HMODULE h, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(h, name)));
}

bool FileExists(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    // Directories count as missing, so a folder named in the file list is never attached.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Absolute form of path, or path itself when resolving fails or the result does not fit in
// MAX_PATH.
std::string FullPath(const std::string& path)
{
    char buffer[MAX_PATH] = {};
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    return n > 0 && n < sizeof buffer ? std::string(buffer) : path;
}

std::string Limited(const std::string& text) { return text.substr(0, kTextLimit); }

struct MainWindowSearch {
    DWORD process;
    HWND found;
};

// EnumWindows callback: records the first visible top-level window without an owner that belongs
// to the process. Returning FALSE ends the enumeration at that window.
BOOL CALLBACK FindMainWindow(HWND w, LPARAM p)
{
    auto* search = reinterpret_cast<MainWindowSearch*>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == search->process && IsWindowVisible(w) && !GetWindow(w, GW_OWNER)) {
        search->found = w;
        return FALSE;
    }
    return TRUE;
}

// The system's text for code with its trailing line breaks removed, or "error <code>" when the
// system has no text for it.
std::string SystemMessage(DWORD code)
{
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                   sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
}

} // namespace

// Runs the whole MAPI round in a fixed order: load the library, bind, log on, send, log off. Any
// failure before the send returns false with a warning and leaves no session open. The Library
// guard frees the module on every return.
bool SendMailMapi(const std::string& recipients, const std::string& subject, const std::string& body,
                  const std::vector<std::string>& files, const std::vector<std::string>& extraFiles)
{
    TransportServices& t = Transport();
    // The subject is forced onto one line; the body keeps its line breaks.
    const std::string subjectText = t.singleLine(t.expandEnvironment(subject));
    std::string bodyText = t.expandEnvironment(body);
    const std::vector<std::string> to = SplitList(recipients);

    const Library library(LoadMailClient());
    if (!library.get()) {
        t.warning(kWarningMapi, "Cannot open the MAPI dll.");
        return false;
    }
    const auto logon = Bind<LPMAPILOGON>(library.get(), "MAPILogon");
    const auto logoff = Bind<LPMAPILOGOFF>(library.get(), "MAPILogoff");
    const auto send = Bind<LPMAPISENDMAIL>(library.get(), "MAPISendMail");
    if (!logon || !logoff || !send) {
        t.warning(kWarningMapi, "Cannot found the MAPI functions.");
        return false;
    }
    const ULONG_PTR parent = reinterpret_cast<ULONG_PTR>(t.mainWindow());
    LHANDLE session = 0;
    // MAPI_LOGON_UI lets the client ask for a profile, and that prompt is parented to the
    // application's main window.
    if (logon(parent, nullptr, nullptr, MAPI_LOGON_UI, 0, &session) != SUCCESS_SUCCESS) {
        t.warning(kWarningMapi, "Cannot LogOn into the MAPI service.");
        return false;
    }

    // These vectors hold every string until the send returns, because the MAPI descriptors below
    // keep raw pointers into them. All push_backs finish before any pointer is taken, so no
    // reallocation can move the text.
    std::vector<std::string> paths, names, addresses, recipientNames;
    // Extra files come before the report files. Empty names and files that do not exist are
    // skipped without a warning.
    for (const auto* list : {&extraFiles, &files}) {
        for (const std::string& f : *list) {
            if (f.empty() || !FileExists(f))
                continue;
            paths.push_back(FullPath(f));
            names.push_back(t.decorateFileName(f));
        }
    }
    for (const std::string& r : to) {
        recipientNames.push_back(Limited(r));
        // The address carries the SMTP: prefix, and the name and the address are each cut to
        // kTextLimit characters.
        addresses.push_back(Limited("SMTP:" + r));
    }
    std::vector<MapiFileDesc> attachments(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        attachments[i] = MapiFileDesc{};
        attachments[i].nPosition = 0xFFFFFFFF;
        attachments[i].lpszPathName = &paths[i][0];
        attachments[i].lpszFileName = &names[i][0];
    }
    std::vector<MapiRecipDesc> recipientList(to.size());
    for (size_t i = 0; i < to.size(); ++i) {
        recipientList[i] = MapiRecipDesc{};
        recipientList[i].ulRecipClass = MAPI_TO;
        recipientList[i].lpszName = &recipientNames[i][0];
        recipientList[i].lpszAddress = &addresses[i][0];
    }
    // A writable copy, since the descriptor field takes a non-const char pointer.
    std::string subjectBuffer = subjectText;
    MapiMessage message{};
    message.lpszSubject = &subjectBuffer[0];
    message.lpszNoteText = &bodyText[0];
    message.nRecipCount = ULONG(recipientList.size());
    // An empty list is passed as a null pointer with a zero count.
    message.lpRecips = recipientList.empty() ? nullptr : recipientList.data();
    message.nFileCount = ULONG(attachments.size());
    message.lpFiles = attachments.empty() ? nullptr : attachments.data();

    // MAPI_DIALOG, which has the client show the message for editing, is added only under
    // ShowProgress.
    const FLAGS flags = t.sendOptions().Has(SendOption::ShowProgress) ? (MAPI_LOGON_UI | MAPI_DIALOG) : MAPI_LOGON_UI;
    const ULONG result = send(session, parent, &message, flags, 0);
    // Logoff follows every send, whatever its result.
    logoff(session, parent, 0, 0);
    // A cancelled send dialog was the user's decision: no fallback to the mailto handler.
    if (result == SUCCESS_SUCCESS || result == MAPI_USER_ABORT)
        return true;
    t.warning(kWarningMapi, "Cannot send the MAPI message.");
    return false;
}

// Starts the mailto handler with the report text in the link and waits until it exits. Returns
// true when the process started, ended and its exit code could be read.
bool SendMailShell(const std::string& recipients, const std::string& subject, const std::string& body)
{
    TransportServices& t = Transport();
    // The default value of the mailto open command with environment references expanded; empty
    // when no handler is registered.
    const std::string command = ExpandPath(RegistryText(HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", nullptr));
    size_t placeholders = 0;
    for (size_t at = command.find("%1"); at != std::string::npos; at = command.find("%1", at + 2))
        ++placeholders;
    // Each %1 is replaced by a link, so the budget left after the fixed characters is split evenly
    // among the links. Example: a 20-character command with one %1 has 18 fixed characters, giving
    // a budget of 32766 − 18 = 32748. With two %1 there are 16 fixed characters, and each link
    // gets (32766 − 16) / 2 = 16375.
    const size_t fixed = command.size() - 2 * placeholders;
    // With no %1, or with a command already over the limit, the link gets the full
    // kMaxCommandLine.
    const size_t budget =
        placeholders && kMaxCommandLine > fixed ? (kMaxCommandLine - fixed) / placeholders : kMaxCommandLine;
    const std::string url = BuildMailtoUrl(SplitList(recipients), t.expandEnvironment(subject),
                                           t.expandEnvironment(body), t.reportText(), budget);
    std::string line = command;
    // The search resumes after the inserted link, so a %1 that an escape such as %1B puts inside
    // the link is never replaced again.
    for (size_t at = line.find("%1"); at != std::string::npos; at = line.find("%1", at + url.size()))
        line.replace(at, 2, url);

    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESHOWWINDOW;
    start.wShowWindow = SW_SHOWMAXIMIZED;
    PROCESS_INFORMATION process{};
    // An empty command (no handler registered) is warned as file not found; any other failure is
    // warned with the system text of the CreateProcess error.
    if (line.empty() ||
        !CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0x04000020, nullptr, nullptr, &start, &process)) {
        t.warning(kWarningShell, SystemMessage(line.empty() ? ERROR_FILE_NOT_FOUND : GetLastError()));
        return false;
    }
    // Waits up to ten seconds for the handler to settle, and two more for its window to appear,
    // before searching for its main window.
    WaitForInputIdle(process.hProcess, 10000);
    Sleep(2000);
    MainWindowSearch search{process.dwProcessId, nullptr};
    EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
    // The found window is made topmost so it is not hidden behind the application; when no window
    // is found the handler is left as it is.
    if (search.found)
        SetWindowPos(search.found, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    DWORD exitCode = 0;
    // Blocks with no time limit until the handler process ends.
    const bool ok = WaitForSingleObject(process.hProcess, INFINITE) != WAIT_FAILED &&
                    GetExitCodeProcess(process.hProcess, &exitCode);
    // After a successful start, both handles from CreateProcess are closed before returning.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ok;
}

} // namespace scryer
