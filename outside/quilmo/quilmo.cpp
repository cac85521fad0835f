// The object loader: COMCreateObjectFromFile loads the file as a library (once; it stays loaded)
// and calls its "CreateObject"(clsid, iid, &object). The asynchronous entries exist so that
// binders find all five; this loader creates everything synchronously, so they only refuse.
// QuilmoLastCall reports the last request, for tests.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

using CreateObjectFn = HRESULT(WINAPI*)(GUID clsid, GUID iid, void** object);

std::mutex lock;
std::string lastFile;
GUID lastClsid{};
GUID lastIid{};
int calls = 0;

} // namespace

extern "C" {

__declspec(dllexport) HRESULT WINAPI COMCreateObjectFromFile(const char* file, GUID clsid, GUID iid, void** object)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        lastFile = file ? file : "";
        lastClsid = clsid;
        lastIid = iid;
        ++calls;
    }
    if (!file || !object)
        return E_POINTER;
    HMODULE module = LoadLibraryA(file);
    if (!module)
        return HRESULT_FROM_WIN32(GetLastError());
    auto create = reinterpret_cast<CreateObjectFn>(reinterpret_cast<void*>(GetProcAddress(module, "CreateObject")));
    if (!create)
        return E_NOINTERFACE;
    return create(clsid, iid, object);
}

__declspec(dllexport) HRESULT WINAPI COMCreateObjectFromFileAsync(const char*, GUID, GUID, void*, void*)
{
    return E_NOTIMPL;
}

__declspec(dllexport) HRESULT WINAPI COMCreateObjectFromFileAsyncEx(const char*, GUID, GUID, void*, void*, void*)
{
    return E_NOTIMPL;
}

__declspec(dllexport) HRESULT WINAPI COMCancelAsync(void*) { return E_NOTIMPL; }

__declspec(dllexport) void WINAPI COMShutdown() {}

// The last request: its file name (cut to size - 1 characters) and identifiers; the call count.
__declspec(dllexport) int WINAPI QuilmoLastCall(char* file, int size, GUID* clsid, GUID* iid)
{
    std::lock_guard<std::mutex> guard(lock);
    if (file && size > 0) {
        const size_t n = std::min(lastFile.size(), static_cast<size_t>(size - 1));
        std::memcpy(file, lastFile.data(), n);
        file[n] = 0;
    }
    if (clsid)
        *clsid = lastClsid;
    if (iid)
        *iid = lastIid;
    return calls;
}

} // extern "C"
