#include "server_module/orvSehBridge.h"

#include "crash_report/base/SehGuard.h"
#include "holm/server/common/runtime/orvSysErrors.h"
#include "server_module/orvServerTexts.h"

#include <windows.h>

#include <cstdio>

namespace orv {
namespace {

uintptr_t g_imageStart = 0;
uintptr_t g_imageEnd = 0;
void* g_handler = nullptr;

// What the faulting thread throws once the handler has sent it here, kept in thread slots taken
// at install: the handler only stores values in them and allocates nothing, so concurrent faults
// do not mix their texts.
enum FaultSlot { kCode, kAddress, kAccess, kTarget, kSlotCount };
DWORD g_slots[kSlotCount] = {TLS_OUT_OF_INDEXES, TLS_OUT_OF_INDEXES, TLS_OUT_OF_INDEXES, TLS_OUT_OF_INDEXES};

void Store(FaultSlot slot, uintptr_t value) { TlsSetValue(g_slots[slot], reinterpret_cast<void*>(value)); }
unsigned Load(FaultSlot slot) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(TlsGetValue(g_slots[slot]))); }

void FreeSlots()
{
    for (DWORD& slot : g_slots) {
        if (slot != TLS_OUT_OF_INDEXES)
            TlsFree(slot);
        slot = TLS_OUT_OF_INDEXES;
    }
}

[[noreturn]] __attribute__((force_align_arg_pointer, used)) void RaiseFault()
{
    char text[160];
    if (Load(kCode) == EXCEPTION_ACCESS_VIOLATION) {
        std::snprintf(text, sizeof text, texts::AccessViolationFormat, Load(kAddress),
                      Load(kAccess) == 1 ? texts::AccessWrite : texts::AccessRead, Load(kTarget));
        throw EAccessViolation(text);
    }
    throw EZeroDivide(texts::DivisionByZero);
}

LONG CALLBACK FaultHandler(EXCEPTION_POINTERS* info)
{
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_INT_DIVIDE_BY_ZERO)
        return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT* ctx = info->ContextRecord;
    if (ctx->Eip < g_imageStart || ctx->Eip >= g_imageEnd)
        return EXCEPTION_CONTINUE_SEARCH;
    // A fault inside one of the crash-report library's guards belongs to that guard.
    if (scryer::InsideSehGuard())
        return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD& fault = *info->ExceptionRecord;
    Store(kCode, fault.ExceptionCode);
    Store(kAddress, reinterpret_cast<uintptr_t>(fault.ExceptionAddress));
    Store(kAccess, fault.NumberParameters >= 2 ? fault.ExceptionInformation[0] : 0);
    Store(kTarget, fault.NumberParameters >= 2 ? fault.ExceptionInformation[1] : 0);
    // Enter RaiseFault as if the faulting instruction had called it. The return address is one
    // past the fault's start, so the unwinder picks the faulting instruction's frame state and
    // call-site entry.
    ctx->Esp -= 4;
    *reinterpret_cast<DWORD*>(ctx->Esp) = ctx->Eip + 1;
    ctx->Eip = reinterpret_cast<DWORD>(&RaiseFault);
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

bool InstallSehBridge(void* moduleHandle)
{
    const auto base = reinterpret_cast<uintptr_t>(moduleHandle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    g_imageStart = base;
    g_imageEnd = base + nt->OptionalHeader.SizeOfImage;
    for (DWORD& slot : g_slots)
        if ((slot = TlsAlloc()) == TLS_OUT_OF_INDEXES) {
            FreeSlots();
            return false;
        }
    g_handler = AddVectoredExceptionHandler(1, FaultHandler);
    if (!g_handler)
        FreeSlots();
    return g_handler != nullptr;
}

void RemoveSehBridge()
{
    if (g_handler)
        RemoveVectoredExceptionHandler(g_handler);
    g_handler = nullptr;
    FreeSlots();
}

} // namespace orv
