#include "crash_report/engine/ImportHooks_win.h"

#include "crash_report/base/ThreadBlock.h"
#include "crash_report/engine/ExceptionHandlers_win.h"
#include "crash_report/engine/LastHtmlPage.h"
#include "crash_report/engine/LibraryState.h"
#include "crash_report/engine/NotifyException.h"
#include "crash_report/engine/OsExceptionObject_win.h"
#include "crash_report/engine/RaiseCapture_win.h"
#include "crash_report/hooks/SHook.h"
#include "crash_report/ui/WebOutput.h"

#include <atomic>

namespace scryer {
namespace {

constexpr DWORD kThreadNameCode = 0x406D1388;

using RaiseExceptionFn = void(WINAPI*)(DWORD, DWORD, DWORD, const ULONG_PTR*);
using RtlUnwindFn = void(WINAPI*)(void*, void*, EXCEPTION_RECORD*, void*);
using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using HttpExtensionProcFn = DWORD(WINAPI*)(EXTENSION_CONTROL_BLOCK*);
using WriteClientFn = BOOL(WINAPI*)(HCONN, LPVOID, LPDWORD, DWORD);

// The saved procedures: the real kernel32 functions (bound by name on first use when no slot was
// hooked), the extension's previous entry and the server's WriteClient.
void* gRaiseException = nullptr;
void* gRtlUnwind = nullptr;
void* gWriteFile = nullptr;
std::atomic<HttpExtensionProcFn> gPreviousExtensionProc{nullptr};
std::atomic<WriteClientFn> gServerWriteClient{nullptr};

template <class F> F Saved(void*& saved, const char* name)
{
    if (!saved)
        saved = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
    return reinterpret_cast<F>(saved);
}

void HookKernel32(const std::vector<std::string>& modules, void*& saved, void* hook, const char* name)
{
    try {
        HookImportInModules(modules, "kernel32.dll", true, saved, hook, name);
    } catch (...) {
        // A module that cannot be hooked stays unhooked.
    }
}

// The C run time's input and output live in msvcrt.dll: what a program prints reaches WriteFile
// from there.
constexpr const char* kRuntimeIoModule = "msvcrt.dll";

} // namespace

void WINAPI RaiseExceptionHook(DWORD code, DWORD flags, DWORD count, const ULONG_PTR* arguments)
{
    const auto real = Saved<RaiseExceptionFn>(gRaiseException, "RaiseException");
    const bool threadName = code == kThreadNameCode && flags == 0 && count == 4;
    if (!threadName && Library().LibraryInitialized) {
        ThreadBlock& block = *CurrentThreadBlock();
        block.SavedReturn = reinterpret_cast<uint32_t>(__builtin_return_address(0));
        block.SavedEsp = reinterpret_cast<uint32_t>(&code); // the caller's stack at the call
        CaptureRaiseContext(code, flags, count, arguments);
    }
    real(code, flags, count, arguments);
}

void WINAPI RtlUnwindHook(void* targetFrame, void* targetIp, EXCEPTION_RECORD* record, void* returnValue)
{
    const auto real = Saved<RtlUnwindFn>(gRtlUnwind, "RtlUnwind");
    if (Library().LibraryInitialized && record && IsTakenInFirstChance(record->ExceptionCode) &&
        (record->ExceptionFlags & EXCEPTION_UNWINDING)) {
        NotifiedException notified;
        // The registers the first-chance handler kept for this fault, when it is the one kept.
        EXCEPTION_RECORD kept;
        CONTEXT context;
        SavedRaise(kept, context);
        if (kept.ExceptionCode != record->ExceptionCode || kept.ExceptionAddress != record->ExceptionAddress)
            context = CONTEXT{};
        notified.Object = MakeOsExceptionObject(*record, context);
        notified.Address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
        notified.Handled = true;
        NotifyException(notified);
    }
    real(targetFrame, targetIp, record, returnValue);
}

BOOL WINAPI HookedWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    const auto real = Saved<WriteFileFn>(gWriteFile, "WriteFile");
    if (Library().LibraryInitialized && file == GetStdHandle(STD_OUTPUT_HANDLE) && IsCGIProgram())
        SetLastHtmlPage(bytes, count);
    return real(file, bytes, count, written, overlapped);
}

DWORD WINAPI HttpExtensionProcHook(EXTENSION_CONTROL_BLOCK* block)
{
    if (block) {
        if (block->WriteClient != WriteClientHook) {
            gServerWriteClient = block->WriteClient;
            block->WriteClient = WriteClientHook;
        }
        // The request's block is where the error page of a fault during the request goes.
        SetServerECB(block);
    }
    const HttpExtensionProcFn previous = gPreviousExtensionProc;
    const DWORD result = previous ? previous(block) : HSE_STATUS_ERROR;
    // The block ends with the request; a request served meanwhile on another thread keeps its own.
    if (block && ServerECB() == block)
        SetServerECB(nullptr);
    return result;
}

BOOL WINAPI WriteClientHook(HCONN connection, LPVOID buffer, LPDWORD bytes, DWORD reserved)
{
    // The library's own error page is not the program's page.
    if (!SendingWebError() && bytes)
        SetLastHtmlPage(buffer, *bytes);
    const WriteClientFn server = gServerWriteClient;
    return server ? server(connection, buffer, bytes, reserved) : FALSE;
}

void InstallImportHooks(const char* modulePath)
{
    HookKernel32({modulePath}, gRaiseException, reinterpret_cast<void*>(&RaiseExceptionHook), "RaiseException");
    HookKernel32({modulePath}, gRtlUnwind, reinterpret_cast<void*>(&RtlUnwindHook), "RtlUnwind");
    HookKernel32({modulePath, kRuntimeIoModule}, gWriteFile, reinterpret_cast<void*>(&HookedWriteFile), "WriteFile");
    void* entry = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(modulePath), "HttpExtensionProc"));
    if (entry) {
        try {
            gPreviousExtensionProc = reinterpret_cast<HttpExtensionProcFn>(
                HookProcedure(entry, reinterpret_cast<void*>(&HttpExtensionProcHook), "HttpExtensionProc"));
        } catch (...) {
            // An entry that cannot be hooked stays as it is.
        }
    }
}

} // namespace scryer
