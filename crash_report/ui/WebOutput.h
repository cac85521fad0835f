// What kind of program the library runs in (console, CGI, WinCGI, ISAPI extension, a web
// framework's application) and, for web programs, the error page written to the client instead
// of a dialog.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

// A console program: for a library, the process has a console or its program was built as a
// console program (a CGI host started by a web server has standard output but no console); for a
// program, it was built as one.
bool IsConsoleProgram();
// A console program with REQUEST_METHOD in its environment.
bool IsCGIProgram();
// Not a console program; the first parameter names a settings file (no "*" or "?", readable,
// at most 100 KB) whose [CGI] "Request Method" is set, and the output file it names (third
// parameter, else [System] "Output File") exists. Keeps the output file's name.
bool IsWinCGIProgram();
// The output file of the last detection that found one ("" before).
std::string WinCgiOutputFile();
// The library's module is a DLL that exports "HttpExtensionProc".
bool IsISAPIModule();
bool HasIntraWebController();
bool IsWebProgram();
bool CanShowDialogs();

// The extension control block of the request being served (an EXTENSION_CONTROL_BLOCK*), as the
// extension's entry captured it; null when none.
void SetServerECB(void* ecb);
void* ServerECB();
// True while the error response is written (the extension's WriteClient hook leaves it alone).
bool SendingWebError();

// The page with its response header to the client: ISAPI through the control block, CGI to
// standard output (bytes as they are), WinCGI into its output file (from its start, truncated; made
// again when it went away after the program was found to be a WinCGI program).
// False, and the library failure reported, when it could not be written.
bool WriteWebErrorPage(const std::string& page);
// Makes the file's folder when missing, writes the file; true when every byte was written.
bool WriteTextFile(const std::string& text, const std::string& fileName);

// The host's web framework, as far as the library needs it. Its response hook, the adapter's
// other half, hands each response to KeepWebFrameworkResponse (the last HTML page of a report).
class IWebFrameworkAdapter {
public:
    virtual ~IWebFrameworkAdapter() = default;
    // The framework's application and server controller exist.
    virtual bool present() = 0;
    // The controller's template folder.
    virtual std::string templateDir() = 0;
    // Shows `text` with the page template `templateName` (relative to the template folder); false
    // when the framework failed.
    virtual bool showMessage(const std::string& text, int mode, const std::string& templateName) = 0;
};
// Called by the program carrying the library from its web framework's hooks; null when it has none.
void SetWebFrameworkAdapter(IWebFrameworkAdapter* adapter);

// Writes the error page as "ScryerLog_IWShowMessage.html" where the framework can find it (the
// temporary folder when on the template folder's drive, that drive's "\Temp\", the template
// folder) and has the framework show it. True when the framework was asked. The processing's web
// output (WebErrorOutput) would call it instead of WriteWebErrorPage for a web framework's
// application (HasIntraWebController); no program of ours registers a framework adapter
// (SetWebFrameworkAdapter), so nothing calls it yet.
bool ShowIntraWebErrorPage(const std::string& reportText, const std::string& htmlTemplate,
                           const std::string& titleText);

// The address of `offset` in the code of the module loaded at `moduleBase` (its code section
// start as the module's headers give it).
uintptr_t ModuleCodeAddress(uintptr_t moduleBase, uint32_t offset);

} // namespace scryer
