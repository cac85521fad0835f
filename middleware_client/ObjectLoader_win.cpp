/*
 * Binds the loader library once per process and keeps its module and entry points in one
 * file-level record. Of these entry points, only the create-from-file one is ever called.
 */
#include "middleware_client/ObjectLoader.h"

#include <windows.h>

namespace orv {

namespace {

using CreateObjectFromFileFn = HResult(__stdcall*)(const char* file, TGUID clsid, TGUID iid, void** object);

struct ObjectLibrary {
    HMODULE module = nullptr;
    CreateObjectFromFileFn createFromFile = nullptr;
    // Fetched with the others and never called.
    FARPROC createAsync = nullptr;
    FARPROC createAsyncEx = nullptr;
    FARPROC cancelAsync = nullptr;
    FARPROC shutdown = nullptr;
} library;

int loadAttempts = 0;

} // namespace

bool LoadObjectLibrary()
{
    // An already bound module returns at once without counting an attempt, so the count grows only
    // while loads fail.
    if (library.module)
        return true;
    ++loadAttempts;
    library.module = LoadLibraryA("QUILMO");
    if (!library.module)
        return false;
    // A missing export leaves createFromFile null; the module still counts as loaded, but
    // CreateThroughObjectLibrary then returns false.
    library.createFromFile = reinterpret_cast<CreateObjectFromFileFn>(
        reinterpret_cast<void*>(GetProcAddress(library.module, "COMCreateObjectFromFile")));
    library.createAsync = GetProcAddress(library.module, "COMCreateObjectFromFileAsync");
    library.createAsyncEx = GetProcAddress(library.module, "COMCreateObjectFromFileAsyncEx");
    library.cancelAsync = GetProcAddress(library.module, "COMCancelAsync");
    library.shutdown = GetProcAddress(library.module, "COMShutdown");
    return true;
}

int ObjectLibraryLoadAttempts() { return loadAttempts; }

bool CreateThroughObjectLibrary(const std::string& file, const TGUID& clsid, const TGUID& iid, void** object)
{
    if (!library.createFromFile)
        return false;
    // The function's result is not checked; success is read from object, which
    // CreateObjectFromFile clears beforehand.
    library.createFromFile(file.c_str(), clsid, iid, object);
    return true;
}

} // namespace orv
