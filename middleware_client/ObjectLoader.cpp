#include "middleware_client/ObjectLoader.h"

#include "holm/server/common/dictionary/orvintf.h"
#include "middleware_client/orvClientTexts.h"

namespace orv {

namespace {

#ifdef _WIN32
using CreateObjectFromFileFn = HRESULT(__stdcall*)(const char* file, GUID clsid, GUID iid, void** object);

struct ObjectLibrary {
    HMODULE module = nullptr;
    CreateObjectFromFileFn createFromFile = nullptr;
    // Fetched with the others and never called.
    FARPROC createAsync = nullptr;
    FARPROC createAsyncEx = nullptr;
    FARPROC cancelAsync = nullptr;
    FARPROC shutdown = nullptr;
} library;
#endif

int loadAttempts = 0;

} // namespace

bool LoadObjectLibrary()
{
#ifdef _WIN32
    if (library.module)
        return true;
    ++loadAttempts;
    library.module = LoadLibraryA("QUILMO");
    if (!library.module)
        return false;
    library.createFromFile = reinterpret_cast<CreateObjectFromFileFn>(
        reinterpret_cast<void*>(GetProcAddress(library.module, "COMCreateObjectFromFile")));
    library.createAsync = GetProcAddress(library.module, "COMCreateObjectFromFileAsync");
    library.createAsyncEx = GetProcAddress(library.module, "COMCreateObjectFromFileAsyncEx");
    library.cancelAsync = GetProcAddress(library.module, "COMCancelAsync");
    library.shutdown = GetProcAddress(library.module, "COMShutdown");
    return true;
#else
    ++loadAttempts;
    return false;
#endif
}

int ObjectLibraryLoadAttempts() { return loadAttempts; }

void CreateObjectFromFile(const std::string& file, const GUID& clsid, const GUID& iid, void** object)
{
    *object = nullptr;
    LoadObjectLibrary();
#ifdef _WIN32
    if (library.createFromFile) {
        library.createFromFile(file.c_str(), clsid, iid, object); // the object tells success
        return;
    }
#endif
    IntfMessageBox("Error", texts::ObjectLibraryMissing, IntfBox::Icon::Information, false);
}

std::string StreamToString(IUnknown* item)
{
    if (!item)
        return "";
    auto* view = static_cast<ILoaderItemView*>(item);
    const int32_t count = view->Count();
    const char* bytes = count > 0 ? view->Bytes() : nullptr;
    return bytes ? std::string(bytes, static_cast<size_t>(count)) : std::string();
}

} // namespace orv
