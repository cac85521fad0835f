/*
 * Records the state of each raise so that later processing can report where an exception came
 * from. A C++ throw enters through TakeThrow, which saves the return address and the thrower's
 * stack pointer in the thread block. It then builds an i386 record and context from the thrower's
 * registers, remembers the object as the last exception, takes a raise snapshot and, with
 * HandleSafecall, may dispatch the report on the spot. OS faults pass through
 * ScryerLog_CallExceptObject. When the program's main module carries the library, each capture is
 * also forwarded to the program's export of the same name.
 */
#include "crash_report/engine/RaiseCapture_win.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/HandlingActive.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/LastException.h"
#include "crash_report/capture/PredictCatch.h"
#include "crash_report/capture/RaiseSnapshot_win.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/ExceptionDispatch.h"
#include "crash_report/engine/LibraryState.h"
#include "crash_report/engine/NotifyException.h"
#include "crash_report/engine/OsExceptionObject_win.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace scryer {
namespace {

// Keep and SavedRaise copy these fixed sizes between the block's buffers and the Windows
// structures, so the sizes must match them.
static_assert(kSavedRecordSize == sizeof(EXCEPTION_RECORD), "the block keeps the whole record");
static_assert(kSavedContextSize == offsetof(CONTEXT, ExtendedRegisters), "the block keeps the context up to SegSs");

constexpr DWORD kKeptContextFlags = 0x10003; // i386: control and integer registers

// The program's export of that name, when the program carries the library.
template <class F> F ProgramExport(const char* name)
{
    // Null also when GetProcAddress finds no such export. Callers then skip forwarding.
    if (!Library().MainModuleHasLibrary)
        return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name)));
}

void Keep(ThreadBlock& block, const EXCEPTION_RECORD& record, const CONTEXT& context)
{
    std::memcpy(block.Record, &record, kSavedRecordSize);
    std::memcpy(block.Context, &context, kSavedContextSize);
    // The flags are overwritten, so a reader sees only the control and integer registers as valid.
    reinterpret_cast<CONTEXT*>(block.Context)->ContextFlags = kKeptContextFlags;
}

// Builds the record and context of a C++ raise from its seven arguments.
void BuildLanguageRaise(const ThreadBlock& block, DWORD code, DWORD flags, const ULONG_PTR* arguments,
                        EXCEPTION_RECORD& record, CONTEXT& context)
{
    // Zeroed first, so every register and parameter not set below reads as 0.
    std::memset(&record, 0, sizeof record);
    std::memset(&context, 0, sizeof context);
    record.ExceptionCode = code;
    record.ExceptionFlags = flags;
    record.ExceptionAddress = reinterpret_cast<void*>(arguments[0]);
    record.NumberParameters = kLanguageExceptionParameters;
    // The seven arguments become the record's parameters. Slot 1 holds the thrown object, which
    // SavedThrowAddress matches later.
    std::memcpy(record.ExceptionInformation, arguments, kLanguageExceptionParameters * sizeof(ULONG_PTR));
    context.ContextFlags = kKeptContextFlags;
    // The registers come from the arguments TakeThrow packs: Eax holds the object, Edx the return
    // address, and Ebx, Esi, Edi and Ebp the thrower's values.
    context.Eax = arguments[1];
    context.Edx = arguments[0];
    context.Ebx = arguments[2];
    context.Esi = arguments[3];
    context.Edi = arguments[4];
    context.Ebp = arguments[5];
    context.Ecx = block.SavedReturn;
    // Eip is set 5 bytes before the return address. For example, a return address of 0x401005
    // gives Eip 0x401000.
    context.Eip = arguments[0] - 5;
    context.Esp = block.SavedEsp;
}

bool IsLanguageRaise(DWORD code, DWORD flags, DWORD count)
{
    return code == kLanguageExceptionCode && flags == EXCEPTION_NONCONTINUABLE && count == kLanguageExceptionParameters;
}

} // namespace

void CaptureRaiseContext(DWORD code, DWORD flags, DWORD count, const ULONG_PTR* arguments)
{
    // Other raises keep nothing here, but they are still forwarded below.
    if (IsLanguageRaise(code, flags, count) && arguments) {
        ThreadBlock& block = *CurrentThreadBlock();
        EXCEPTION_RECORD record;
        CONTEXT context;
        BuildLanguageRaise(block, code, flags, arguments, record, context);
        Keep(block, record, context);
        block.EspAtRaise = block.SavedEsp;
    }
    using GeneralRaise = void(__stdcall*)(DWORD, DWORD, DWORD, DWORD, const ULONG_PTR*);
    if (const auto forward = ProgramExport<GeneralRaise>("ScryerLog_CallGeneralRaise"))
        forward(code, flags, count, CurrentThreadBlock()->SavedEsp, arguments);
}

void RememberOsException(const EXCEPTION_RECORD& record, const CONTEXT& context)
{
    // Kept in the reserved block rather than the current one, with the faulting ESP as the raise's
    // stack pointer.
    ThreadBlock& block = *ReservedThreadBlock();
    Keep(block, record, context);
    block.EspAtRaise = context.Esp;
    LastDispatchAddress() = 0; // a new fault: none of it has been processed yet
}

void SavedRaise(EXCEPTION_RECORD& record, CONTEXT& context)
{
    const ThreadBlock& block = *CurrentThreadBlock(false);
    // The whole context is zeroed before the saved prefix is copied in, so the fields past SegSs
    // read as 0.
    std::memset(&context, 0, sizeof context);
    std::memcpy(&record, block.Record, kSavedRecordSize);
    std::memcpy(&context, block.Context, kSavedContextSize);
}

void ClearSavedRaise()
{
    ThreadBlock& block = *CurrentThreadBlock(false);
    std::memset(block.Record, 0, kSavedRecordSize);
    std::memset(block.Context, 0, kSavedContextSize);
    block.EspAtRaise = block.SavedEsp = block.SavedReturn = 0;
}

uint32_t SavedThrowAddress(const void* thrown)
{
    const auto& record = *reinterpret_cast<const EXCEPTION_RECORD*>(CurrentThreadBlock(false)->Record);
    // The saved record belongs to this throw only when it is a C++ raise whose object slot holds
    // this very pointer. Otherwise the address is 0.
    const bool itsThrow = thrown && record.ExceptionCode == kLanguageExceptionCode &&
                          record.NumberParameters == kLanguageExceptionParameters &&
                          record.ExceptionInformation[1] == reinterpret_cast<ULONG_PTR>(thrown);
    return itsThrow ? reinterpret_cast<uint32_t>(record.ExceptionAddress) : 0;
}

NotifiedException CurrentThrownException()
{
    NotifiedException caught;
    caught.Object = std::current_exception();
    const void* thrown = ThrownObjectOf(caught.Object);
    // With no object to inspect, only the exception_ptr is returned, with address 0.
    if (!thrown)
        return caught;
    caught.Address = SavedThrowAddress(thrown);
    caught.Language = !IsOsExceptionObject(caught.Object);
    if (!IsValidObject(thrown)) {
        // A value of no class: reported as an external exception that names its type.
        const std::type_info* type = abi::__cxa_current_exception_type();
        std::string name = type ? type->name() : "?";
        int status = 0;
        // __cxa_demangle returns a malloc'd buffer, freed here. If it fails, the raw type name
        // stays.
        if (char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status)) {
            name = readable;
            std::free(readable);
        }
        caught.Object = std::make_exception_ptr(orv::EExternalException("External exception of type '" + name + "'"));
    }
    return caught;
}

namespace {

// With HandleSafecall, an exception that a boundary of the program will turn into an error
// code is reported where it is raised (mode 1): nothing above the boundary sees it again. Only
// where boundaries are registered: the prediction walks the thrower's frames.
void ReportAtBoundary(const void* object, const std::type_info* type, uint32_t returnAddress, uint32_t thrower)
{
    // Cheap checks come first. Reading the options and predicting the catch happen only when
    // boundaries are registered, handling is active, the thread is not excluded and the object is
    // reportable.
    if (!CatchBoundariesRegistered() || !type || !HandlingActive() || IsThreadExcluded(GetCurrentThreadId()) ||
        !IsReportableObject(object))
        return;
    HandlingOptionSet handling;
    // Run under Guarded, so reading the options leaves handling empty rather than stopping the
    // throw.
    Guarded([&] { handling = CurrentScryerLogOptions().HandlingOptions(); });
    if (!handling.Has(HandlingOption::HandleSafecall))
        return;
    CatchQuery query;
    query.Thrown = type;
    query.Address = returnAddress;
    query.StackPointer = thrower;
    query.HandlingOptions = handling;
    query.MainModuleCarriesLibrary = Library().MainModuleHasLibrary;
    query.StartIp = returnAddress;
    uint8_t catchKind = 0;
    // Dispatches only when the prediction returns 0 and gives catch kind 1.
    if (PredictCatch(query, catchKind) != 0 || catchKind != 1)
        return;
    DispatchArguments arguments;
    arguments.object = object;
    arguments.address = returnAddress;
    arguments.language = true;
    arguments.mode = kModeErrorCode;
    arguments.module = RunningModuleHandle();
    DispatchException(arguments);
}

} // namespace

void TakeThrow(const ThrowEntry& entry) noexcept
{
    LibraryState& library = Library();
    ThreadBlock& block = *CurrentThreadBlock();
    // On entry, Esp[0] is the return address into the thrower, Esp[1] the thrown object and Esp[2]
    // its type_info.
    const uint32_t returnAddress = entry.Esp[0];
    const uint32_t thrower = reinterpret_cast<uint32_t>(entry.Esp + 1); // the thrower's ESP after the call
    block.SavedReturn = returnAddress;
    block.SavedEsp = thrower;
    ++block.RaiseSerial;
    const ULONG_PTR arguments[kLanguageExceptionParameters] = {returnAddress, entry.Esp[1], entry.Ebx, entry.Esi,
                                                               entry.Edi,     entry.Ebp,    thrower};
    // This fills the thread block's record and context before SavedRaise reads them back below.
    CaptureRaiseContext(kLanguageExceptionCode, EXCEPTION_NONCONTINUABLE, kLanguageExceptionParameters, arguments);
    // The last exception is this one (a framework's handler reports it with its address); an
    // object thrown anew is a new exception, whatever was marked at its address.
    const void* object = reinterpret_cast<const void*>(uintptr_t(entry.Esp[1]));
    ForgetSafeCallMark(object);
    // Cleared, so the unhandled-exception hook does not skip this object as already processed.
    LastDispatchAddress() = 0;
    const auto* type = reinterpret_cast<const std::type_info*>(uintptr_t(entry.Esp[2]));
    RememberLastException(object, returnAddress, true, type);
    ++library.RaisesTakenIn;
    EXCEPTION_RECORD record;
    CONTEXT context;
    SavedRaise(record, context);
    TakeRaiseSnapshot(record, context);
    // TakeThrow is noexcept. Any exception from reporting is swallowed here so it cannot replace
    // the program's own.
    try {
        ReportAtBoundary(object, type, returnAddress, thrower);
    } catch (...) {
        // The program's own exception goes on as it was thrown.
    }
}

extern "C" void __stdcall ScryerLog_CallGeneralRaise(DWORD code, DWORD flags, DWORD count, DWORD espAtRaise,
                                                     const ULONG_PTR* arguments)
{
    // Before the library is initialised, forwarded raises are ignored, and RaisesTakenIn is not
    // counted.
    if (!Library().LibraryInitialized)
        return;
    ThreadBlock& block = *CurrentThreadBlock();
    // Takes the stack pointer and return address from the forwarding module, so that
    // CaptureRaiseContext fills Ecx and Esp from them.
    block.SavedEsp = espAtRaise;
    if (IsLanguageRaise(code, flags, count) && arguments)
        block.SavedReturn = arguments[0];
    ++Library().RaisesTakenIn;
    CaptureRaiseContext(code, flags, count, arguments);
}

extern "C" void* __stdcall ScryerLog_CallExceptObject(EXCEPTION_RECORD* record, CONTEXT* context, BOOL notify)
{
    LibraryState& library = Library();
    if (!library.LibraryInitialized || !record || !context)
        return nullptr;
    orv::EExternal* object = NewOsExceptionObject(*record);
    RememberOsException(*record, *context);
    // Only threads other than the main one notify from here.
    if (notify && GetCurrentThreadId() != library.MainThreadId) {
        NotifiedException notified;
        notified.Object = MakeOsExceptionObject(*record, *context);
        notified.Address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
        NotifyException(notified);
    }
    using ExceptObject = void*(__stdcall*)(EXCEPTION_RECORD*, CONTEXT*, BOOL);
    if (const auto forward = ProgramExport<ExceptObject>("ScryerLog_CallExceptObject"))
        delete static_cast<orv::EExternal*>(forward(record, context, FALSE));
    return object;
}

} // namespace scryer
