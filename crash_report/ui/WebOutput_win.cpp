/*
 * Works out what kind of program the library runs in (console, CGI, WinCGI, ISAPI extension, or
 * one with a registered web framework adapter) and writes an error page the way that kind answers
 * a request. The kind tests read the PE headers of the library's own module and of the process
 * executable, the environment and the command line. IsWinCGIProgram also records the output file
 * it found in the shared WebState, and WriteWebErrorPage reuses it later. WriteWebErrorPage tries
 * ISAPI first, then CGI, then WinCGI. SetServerECB must be called before an ISAPI page is written,
 * and SetWebFrameworkAdapter before the IntraWeb page is shown.
 */
#include "crash_report/ui/WebOutput.h"

#include "crash_report/base/LibraryWarning.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/ui/RelativePath.h"
#include "crash_report/ui/WebErrorPage.h"
#include "crash_report/ui/WinCgiSettings.h"

#include <windows.h>
#include <httpext.h>

#include <atomic>
#include <mutex>

namespace scryer {
namespace {

// One state for the whole process: lock guards winCgiOutput and adapter, while ecb and
// sendingError are atomics read without it.
struct WebState {
    std::mutex lock;
    std::string winCgiOutput;
    std::atomic<EXTENSION_CONTROL_BLOCK*> ecb{nullptr};
    std::atomic<bool> sendingError{false};
    IWebFrameworkAdapter* adapter = nullptr;
};

WebState& Web()
{
    // A function-local static, so the state is built on first use, whatever order static
    // initializers run in.
    static WebState state;
    return state;
}

HMODULE LibraryModule()
{
    HMODULE module = nullptr;
    // Finds the module holding this code (the DLL when the library is one) from an address inside
    // it. UNCHANGED_REFCOUNT leaves the load count as is, so the handle is never freed; on failure
    // the result stays nullptr.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&LibraryModule), &module);
    return module;
}

// A module handle is its load address, so the NT headers sit e_lfanew bytes past the DOS header;
// the result is null only for a null module.
const IMAGE_NT_HEADERS* Headers(HMODULE module)
{
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    if (!base)
        return nullptr;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

bool IsLibrary(HMODULE module)
{
    const IMAGE_NT_HEADERS* nt = Headers(module);
    return nt && (nt->FileHeader.Characteristics & IMAGE_FILE_DLL);
}

bool BuiltAsConsole(HMODULE module)
{
    const IMAGE_NT_HEADERS* nt = Headers(module);
    return nt && nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

void Failure(const std::string& text) { ReportLibraryWarning(eeShowError, text); }

// Empty bytes succeed without a call. Otherwise one WriteFile must take every byte, and a short
// write counts as failure.
bool WriteAll(HANDLE file, const std::string& bytes)
{
    DWORD written = 0;
    return bytes.empty() || (WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                             written == bytes.size());
}

bool HasWildcards(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// The settings file whole, when it is one a WinCGI server wrote.
bool ReadSettingsFile(const std::string& name, std::string& text)
{
    // An empty name or one with * or ? counts as no settings file, before any file is opened.
    if (name.empty() || HasWildcards(name))
        return false;
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const DWORD size = GetFileSize(file, nullptr);
    // A file larger than kWinCgiMaxIniBytes, or whose size cannot be read, counts as no settings
    // file; an empty file is accepted as "".
    bool ok = size != INVALID_FILE_SIZE && size <= kWinCgiMaxIniBytes;
    if (ok) {
        text.assign(size, '\0');
        DWORD read = 0;
        ok = size == 0 || (ReadFile(file, text.data(), size, &read, nullptr) && read == size);
    }
    CloseHandle(file);
    return ok;
}

bool WriteWinCgiFile(const std::string& name, const std::string& header, const std::string& page)
{
    // OPEN_ALWAYS makes the file again when it no longer exists, and otherwise opens the existing
    // one at offset 0.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Failure("WinCGI: cannot open \"" + name + "\" (error " + std::to_string(GetLastError()) + ").");
        return false;
    }
    // From the start, and nothing of a longer old answer left behind.
    const bool ok = WriteAll(file, header) && WriteAll(file, page) && SetEndOfFile(file);
    // The error code is taken before CloseHandle, which may replace it.
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok)
        Failure("WinCGI: cannot write \"" + name + "\" (error " + std::to_string(error) + ").");
    return ok;
}

// Makes each missing folder of the path, parents first, by recursion; an existing path or ""
// succeeds. The recursion stops at a drive root: for "C:\a\b" it recurses to "C:\a", whose slash
// follows ':', so "C:\a" is created and then "C:\a\b".
bool CreateFolders(const std::string& folder)
{
    if (folder.empty() || GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const size_t slash = folder.find_last_of("\\/");
    if (slash != std::string::npos && slash > 0 && folder[slash - 1] != ':' && !CreateFolders(folder.substr(0, slash)))
        return false;
    // A folder that another process made in the meantime still counts as success.
    return CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::string TempFolder()
{
    char path[MAX_PATH + 1] = {};
    // GetTempPathA returns the length without the terminator, or the size it needs when the buffer
    // is too small. Zero or anything over MAX_PATH gives "".
    const DWORD n = GetTempPathA(MAX_PATH, path);
    return n && n <= MAX_PATH ? std::string(path, n) : std::string();
}

std::string WithSlash(std::string folder)
{
    // Adds a backslash unless the folder is empty or already ends in either slash, so file names
    // can be appended straight after it.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder;
}

} // namespace

bool IsConsoleProgram()
{
    // Inside a DLL the host process decides: it counts when it has a console (a nonzero input code
    // page) or its executable uses the console subsystem. A program linked into an executable is
    // judged only by its own subsystem.
    if (IsLibrary(LibraryModule()))
        return GetConsoleCP() != 0 || BuiltAsConsole(GetModuleHandleA(nullptr));
    return BuiltAsConsole(GetModuleHandleA(nullptr));
}

bool IsCGIProgram()
{
    // With a buffer size of zero, GetEnvironmentVariableA returns the size the value needs, which
    // is nonzero only when REQUEST_METHOD is set.
    char probe[1];
    return IsConsoleProgram() && GetEnvironmentVariableA("REQUEST_METHOD", probe, 0) > 0;
}

bool IsWinCGIProgram()
{
    if (IsConsoleProgram())
        return false;
    const std::vector<std::string> parameters = SplitProgramParameters(GetCommandLineA());
    std::string settings;
    // Element 1 is the first parameter after the program name, the settings file a WinCGI server
    // passes.
    if (parameters.size() < 2 || !ReadSettingsFile(parameters[1], settings))
        return false;
    // The server made the output file for this request: a window program started with an old
    // request's settings file alone is no web program.
    const std::string output = WinCgiOutputFileName(parameters, settings);
    if (output.empty() || GetFileAttributesA(output.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    // The output file is kept so that WriteWebErrorPage can still write there if a later call to
    // this function fails.
    std::lock_guard<std::mutex> hold(Web().lock);
    Web().winCgiOutput = output;
    return true;
}

std::string WinCgiOutputFile()
{
    std::lock_guard<std::mutex> hold(Web().lock);
    return Web().winCgiOutput;
}

bool IsISAPIModule()
{
    HMODULE module = LibraryModule();
    // The lookup is made on this library's own module, not on the host executable.
    return IsLibrary(module) && GetProcAddress(module, "HttpExtensionProc") != nullptr;
}

bool HasIntraWebController()
{
    std::lock_guard<std::mutex> hold(Web().lock);
    return Web().adapter != nullptr;
}

bool IsWebProgram() { return IsISAPIModule() || IsCGIProgram() || IsWinCGIProgram() || HasIntraWebController(); }
bool CanShowDialogs() { return !IsWebProgram() && !IsConsoleProgram(); }

// The stored pointer must stay valid for as long as WriteWebErrorPage may use it.
void SetServerECB(void* ecb) { Web().ecb = static_cast<EXTENSION_CONTROL_BLOCK*>(ecb); }
void* ServerECB() { return Web().ecb; }
// True only while an ISAPI error page is between its header and body calls below.
bool SendingWebError() { return Web().sendingError; }

bool WriteWebErrorPage(const std::string& page)
{
    if (IsISAPIModule()) {
        EXTENSION_CONTROL_BLOCK* ecb = Web().ecb;
        if (!ecb) {
            Failure("ISAPI: ServerECB = nil");
            return false;
        }
        // The header built with false (CGI and WinCGI build theirs with true) goes as the header
        // data of HSE_REQ_SEND_RESPONSE_HEADER, and the status text goes as the buffer.
        const std::string header = WebResponseHeader(page.size(), false);
        char status[] = "200 Error";
        // Length without the terminating zero: 9 for "200 Error".
        DWORD statusSize = sizeof status - 1;
        Web().sendingError = true;
        ecb->dwHttpStatusCode = 200;
        ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, status, &statusSize,
                                   reinterpret_cast<LPDWORD>(const_cast<char*>(header.c_str())));
        DWORD size = DWORD(page.size());
        // The function returns true once the page has been handed to WriteClient; the results of
        // the two server calls do not change that.
        ecb->WriteClient(ecb->ConnID, const_cast<char*>(page.data()), &size, 0);
        Web().sendingError = false;
        return true;
    }
    if (IsCGIProgram()) {
        // The handle, not a C stream: a text-mode stream would double every CR.
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        // The header goes first and then the page. A failing header raises a warning and stops; a
        // failing page only returns false.
        if (!WriteAll(out, WebResponseHeader(page.size(), true))) {
            Failure("CGI: Cannot write in the ouput file.");
            return false;
        }
        return WriteAll(out, page);
    }
    // A program found to be a WinCGI program answers even when its output file went away since:
    // the file is made again.
    if (IsWinCGIProgram() || !WinCgiOutputFile().empty())
        return WriteWinCgiFile(WinCgiOutputFile(), WebResponseHeader(page.size(), true), page);
    // No web kind matched, so nothing is written.
    return false;
}

bool WriteTextFile(const std::string& text, const std::string& fileName)
{
    const size_t slash = fileName.find_last_of("\\/");
    if (slash != std::string::npos && !CreateFolders(fileName.substr(0, slash)))
        return false;
    // CREATE_ALWAYS with no sharing replaces any old file of that name; the folders were made
    // first.
    HANDLE file = CreateFileA(fileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = WriteAll(file, text);
    CloseHandle(file);
    return ok;
}

void SetWebFrameworkAdapter(IWebFrameworkAdapter* adapter)
{
    std::lock_guard<std::mutex> hold(Web().lock);
    Web().adapter = adapter;
}

bool ShowIntraWebErrorPage(const std::string& reportText, const std::string& htmlTemplate,
                           const std::string& titleText)
{
    IWebFrameworkAdapter* adapter;
    {
        std::lock_guard<std::mutex> hold(Web().lock);
        // The adapter is copied under the lock and then used without it, so showMessage runs
        // without holding the lock.
        adapter = Web().adapter;
    }
    if (!adapter || !adapter->present()) {
        Failure("IntraWeb: IntraWebApplication e/o IntraWebServerController are set to nil.");
        return false;
    }
    // The page ends in the {%butnOk%} tag, which the next line matches without letter case.
    std::string page = GenerateHTML(reportText, false, htmlTemplate, titleText) + "<br>{%butnOk%}";
    if (LowerCase(page).find("{%butnok%}") == std::string::npos)
        page += "{%butnOk%}";
    const std::string templateDir = WithSlash(Trim(adapter->templateDir()));
    const std::string drive = templateDir.size() >= 2 && templateDir[1] == ':' ? templateDir.substr(0, 2) : "";
    const std::string temp = TempFolder();
    std::vector<std::string> folders;
    if (!drive.empty() && temp.size() >= 2 && SameText(temp.substr(0, 2), drive))
        folders.push_back(temp);
    if (!drive.empty())
        folders.push_back(drive + "\\Temp\\");
    folders.push_back(templateDir);
    std::string written, last;
    for (const std::string& folder : folders) {
        last = folder + "ScryerLog_IWShowMessage.html";
        if (WriteTextFile(page, last)) {
            written = last;
            break;
        }
    }
    // The adapter gets the template's path relative to the template folder, or "" when no folder
    // took the file; it is asked to show the message either way.
    const std::string templateName = written.empty() ? std::string() : RelativePathFrom(templateDir, written);
    if (!adapter->showMessage(reportText, 2, templateName))
        Failure("IntraWeb: Cannot show the error page.");
    if (written.empty())
        Failure("IntraWeb: Cannot create the \"" + last + "\" template.");
    // Returns true even when showing or writing failed; those failures only raise warnings.
    return true;
}

uintptr_t ModuleCodeAddress(uintptr_t moduleBase, uint32_t offset)
{
    const IMAGE_NT_HEADERS* nt = Headers(reinterpret_cast<HMODULE>(moduleBase));
    // Gives the address offset bytes past the start of the module's code, taken from BaseOfCode; a
    // null base gives 0.
    return nt ? moduleBase + nt->OptionalHeader.BaseOfCode + offset : 0;
}

} // namespace scryer
