// Temporary files through Win32: the temporary attribute and deletion on close.
#include "holm/server/common/streams/orvTempStream.h"

#include <windows.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace orv {

namespace {
bool IsNTPlatform()
{
    static const bool nt = (GetVersion() & 0x80000000u) == 0;
    return nt;
}
} // namespace

void TTempStream::Open(uint32_t mode)
{
    static const DWORD access[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    static const DWORD share[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    uint32_t a = mode & 3, s = (mode >> 4) & 15;
    if (a > 2 || s > 4)
        throw EStreamError("Invalid file mode");
    DWORD sharing = share[s] | (IsNTPlatform() ? FILE_SHARE_DELETE : 0);
    DWORD flags = FILE_ATTRIBUTE_TEMPORARY | (keep_ ? 0 : FILE_FLAG_DELETE_ON_CLOSE);
    HANDLE h = CreateFileA(fileName_.c_str(), access[a], sharing, nullptr, OPEN_ALWAYS, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        RaiseLastOSError();
    SetHandle(h);
}

TTempStream::~TTempStream() { CloseHandle(); }

// "<temp path>orvSTR<pid>.<module handle>%", fixed for the life of the process.
std::string platform::TempNamePrefix()
{
    char path[MAX_PATH + 1] = {};
    DWORD n = GetTempPathA(sizeof path, path);
    std::string folder(path, n <= MAX_PATH ? n : 0);
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    // The module's own handle: the DLL's in the server module, the program's in the client.
    auto module = reinterpret_cast<uintptr_t>(&__ImageBase);
    return folder + "orvSTR" + std::to_string(GetCurrentProcessId()) + "." + std::to_string(module) + "%";
}

} // namespace orv
