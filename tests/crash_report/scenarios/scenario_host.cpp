// A host program that does not carry the library: it loads a module that does, the way a program
// loads a plug-in, a server loads its server module or a web server its ISAPI extension, and
// prints what the module answered. Built as a console and as a window program.
//   scenario_host call <dll> <export> <text>   int Export(const char*): prints "result=<n>"
//   scenario_host orv <dll> <method>            orvLibEntry: prints "result=<n> text=<error text>"
//   scenario_host isapi <dll> <response file>   HttpExtensionProc with a control block of ours:
//                                               every callback is written to the response file
#include "holm/server/common/runtime/orvRegister.h"

#include <windows.h>
#include <httpext.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_response;

void Record(const std::string& what, const void* bytes, size_t count)
{
    if (std::FILE* out = std::fopen(g_response.c_str(), "ab")) {
        std::fprintf(out, "[%s %u]\r\n", what.c_str(), unsigned(count));
        std::fwrite(bytes, 1, count, out);
        std::fprintf(out, "\r\n[end]\r\n");
        std::fclose(out);
    }
}

BOOL WINAPI GetServerVariable(HCONN, LPSTR, LPVOID, LPDWORD) { return FALSE; }
BOOL WINAPI ReadClient(HCONN, LPVOID, LPDWORD) { return FALSE; }

BOOL WINAPI WriteClient(HCONN, LPVOID buffer, LPDWORD bytes, DWORD)
{
    Record("WriteClient", buffer, bytes ? *bytes : 0);
    return TRUE;
}

BOOL WINAPI ServerSupportFunction(HCONN, DWORD request, LPVOID buffer, LPDWORD size, LPDWORD dataType)
{
    if (request != HSE_REQ_SEND_RESPONSE_HEADER)
        return FALSE;
    const char* status = static_cast<const char*>(buffer);
    const char* header = reinterpret_cast<const char*>(dataType);
    Record("Status", status, status ? (size ? *size : std::strlen(status)) : 0);
    Record("Header", header, header ? std::strlen(header) : 0);
    return TRUE;
}

int CallExport(HMODULE module, const char* name, const char* text)
{
    using Export = int (*)(const char*);
    const auto function = reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!function)
        return 3;
    const int result = function(text);
    std::printf("result=%d\n", result);
    return result;
}

int CallServerModule(HMODULE module, const char* method)
{
    using Entry = int32_t(ORV_REGISTER*)(const char*, void*, void*, char*, void*); // interfaces: none here
    const auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "orvLibEntry")));
    if (!entry)
        return 3;
    char text[10240] = {};
    const int32_t result = entry(method, nullptr, nullptr, text, nullptr);
    std::printf("result=%d text=%s\n", int(result), text);
    return 0;
}

int CallExtension(HMODULE module)
{
    using Proc = DWORD(WINAPI*)(EXTENSION_CONTROL_BLOCK*);
    const auto proc = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, "HttpExtensionProc")));
    if (!proc)
        return 3;
    static char method[] = "GET", query[] = "id=4711", path[] = "/quote", empty[] = "";
    EXTENSION_CONTROL_BLOCK block{};
    block.cbSize = sizeof block;
    block.dwVersion = MAKELONG(0, 6);
    block.ConnID = reinterpret_cast<HCONN>(uintptr_t(1));
    block.lpszMethod = method;
    block.lpszQueryString = query;
    block.lpszPathInfo = path;
    block.lpszPathTranslated = empty;
    block.lpszContentType = empty;
    block.GetServerVariable = GetServerVariable;
    block.WriteClient = WriteClient;
    block.ReadClient = ReadClient;
    block.ServerSupportFunction = ServerSupportFunction;
    const DWORD status = proc(&block);
    const std::string done = std::to_string(status) + " " + std::to_string(block.dwHttpStatusCode);
    Record("Returned", done.data(), done.size());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::string what = argv[1];
    HMODULE module = LoadLibraryA(argv[2]);
    if (!module)
        return 3;
    if (what == "call" && argc >= 5)
        return CallExport(module, argv[3], argv[4]);
    if (what == "orv")
        return CallServerModule(module, argv[3]);
    if (what == "isapi") {
        g_response = argv[3];
        return CallExtension(module);
    }
    return 2;
}
