#include "server_module/orvSehBridge.h"

#include "holm/server/common/orvSysUtils.h"
#include "server_module/orvServerTexts.h"

#include <windows.h>

#include <cstdio>

namespace orv {
namespace {

uintptr_t g_imageStart = 0;
uintptr_t g_imageEnd = 0;
void* g_handler = nullptr;

// What the faulting thread throws once the handler has sent it here. Each thread keeps its own
// fault record, so concurrent faults do not mix their texts.
thread_local EXCEPTION_RECORD t_fault;

[[noreturn]] __attribute__((force_align_arg_pointer, used)) void RaiseFault() {
    char text[160];
    const auto address = reinterpret_cast<uintptr_t>(t_fault.ExceptionAddress);
    if (t_fault.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        std::snprintf(text, sizeof text, texts::AccessViolationFormat,
                      static_cast<unsigned>(address), t_fault.ExceptionInformation[0] == 1 ? texts::AccessWrite : texts::AccessRead,
                      static_cast<unsigned>(t_fault.ExceptionInformation[1]));
        throw EAccessViolation(text);
    }
    throw EZeroDivide(texts::DivisionByZero);
}

LONG CALLBACK FaultHandler(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_INT_DIVIDE_BY_ZERO)
        return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT* ctx = info->ContextRecord;
    if (ctx->Eip < g_imageStart || ctx->Eip >= g_imageEnd)
        return EXCEPTION_CONTINUE_SEARCH;
    t_fault = *info->ExceptionRecord;
    // Enter RaiseFault as if the faulting instruction had called it. The return address is one
    // past the fault's start, so the unwinder picks the faulting instruction's frame state and
    // call-site entry.
    ctx->Esp -= 4;
    *reinterpret_cast<DWORD*>(ctx->Esp) = ctx->Eip + 1;
    ctx->Eip = reinterpret_cast<DWORD>(&RaiseFault);
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

bool InstallSehBridge(void* moduleHandle) {
    const auto base = reinterpret_cast<uintptr_t>(moduleHandle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    g_imageStart = base;
    g_imageEnd = base + nt->OptionalHeader.SizeOfImage;
    g_handler = AddVectoredExceptionHandler(1, FaultHandler);
    return g_handler != nullptr;
}

void RemoveSehBridge() {
    if (g_handler)
        RemoveVectoredExceptionHandler(g_handler);
    g_handler = nullptr;
}

} // namespace orv
