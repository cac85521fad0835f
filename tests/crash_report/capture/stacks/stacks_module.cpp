// clang-format off
// The active test module of the call-stack tests: it carries the crash-report library and an
// options block (written at build time), raises in chains of its own functions and hands back
// what the library made of its stacks as text. The tests find the lines through the "@L:" markers,
// so the layout of the chains stays.
#include "crash_report/base/SehGuard.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/LiveStackLookup.h"
#include "crash_report/capture/RaiseSnapshot_win.h"
#include "crash_report/capture/RawStackSnapshot.h"
#include "crash_report/capture/ThreadStackCopy.h"
#include "crash_report/engine/CallScryerLog.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/ExceptionManager.h"
#include "crash_report/engine/HandlingSwitch.h"
#include "crash_report/engine/SnapshotCallStack.h"
#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "server_module/orvScryerCallStack.h"
#include "stacks_virtual.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#define CHAIN __attribute__((noinline, optimize("no-optimize-sibling-calls")))

namespace {

volatile int g_sink = 0;
std::atomic<int> g_workerReady{0};
std::atomic<int> g_workerStop{0};

// The address just behind this call in the caller.
CHAIN uint32_t ReturnAddress() { return uint32_t(uintptr_t(__builtin_return_address(0))); }

// A raise as the throw wrap takes it: the context of the raising function, its address.
CHAIN void RaiseHere(const CONTEXT& context)
{
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = 0xE0000001;
    record.ExceptionAddress = reinterpret_cast<void*>(uintptr_t(context.Eip - 1)); // inside the call
    scryer::TakeRaiseSnapshot(record, context);
}

CHAIN int StackC(int value)
{
    CONTEXT context = {};
    asm volatile("movl %%esp, %0" : "=r"(context.Esp));
    context.Eip = ReturnAddress(); // @L:raise
    RaiseHere(context);
    throw std::runtime_error("C failed " + std::to_string(value));
}

CHAIN int StackB(int value)
{
    const int result = StackC(value + 1); // @L:call_c
    return result + g_sink;
}

CHAIN int StackA(int value)
{
    const int result = StackB(value + 1); // @L:call_b
    return result + g_sink;
}

CHAIN void FaultC(int* target)
{
    *target = 1; // @L:fault
    g_sink = g_sink + 1;
}

CHAIN void FaultB(int* target)
{
    FaultC(target); // @L:call_fault_c
    g_sink = g_sink + 1;
}

CHAIN void FaultA(void* target)
{
    FaultB(static_cast<int*>(target)); // @L:call_fault_b
    g_sink = g_sink + 1;
}

CHAIN int BogusInner()
{
    scryer::SnapshotRawStack(0, false, 0x10);
    return g_sink;
}

CHAIN int BogusOuter()
{
    const int result = BogusInner(); // @L:bogus_call
    return result + 1;
}

// The first sight of a fault: the module's own handler keeps its record and context.
LONG CALLBACK FirstSight(EXCEPTION_POINTERS* pointers)
{
    if (pointers->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
        scryer::TakeRaiseSnapshot(*pointers->ExceptionRecord, *pointers->ContextRecord);
    return EXCEPTION_CONTINUE_SEARCH;
}

CHAIN void WorkerWait()
{
    g_workerReady = 1;
    while (!g_workerStop)
        Sleep(5); // @L:worker_sleep
}

CHAIN DWORD WINAPI WorkerLoop(void*)
{
    WorkerWait(); // @L:worker_wait
    g_sink = g_sink + 1;
    return 0;
}

// One line per entry: kind|address|unit|class|procedure|line|offset|thread|raising
void Describe(const scryer::TScryerStackList* list, char* out, int size)
{
    std::string text;
    if (list)
        for (const auto& e : *list) {
            char line[1024];
            std::snprintf(line, sizeof line, "%u|%08X|%s|%s|%s|%d|%d|%u|%u\n", unsigned(e->kind), unsigned(e->address),
                          e->unit.c_str(), e->className.c_str(), e->procedure.c_str(), int(e->line), int(e->offset),
                          unsigned(e->threadId), unsigned(e->raisingFrame));
            text += line;
        }
    std::snprintf(out, size_t(size), "%s", text.c_str());
}

} // namespace

CHAIN void CaptureRaise()
{
    CONTEXT context = {};
    asm volatile("movl %%esp, %0" : "=r"(context.Esp));
    context.Eip = uint32_t(uintptr_t(__builtin_return_address(0)));
    RaiseHere(context); // the raise is the call of this function, in the caller
}

extern "C" {

int StacksStart()
{
    // What the library's start does in a module with an options block.
    scryer::StartThreadBlocks();
    scryer::SetHandlingActive(true);
    return scryer::StartRawStackSnapshots() ? 1 : 0;
}

// The C++ chain: C raises, A catches; then the stack of the snapshot.
int StacksThrowChain(char* out, int size)
{
    try {
        g_sink = StackA(1);
    } catch (const std::exception&) {
        Describe(scryer::SnapshotCallStack().get(), out, size);
        return 1;
    }
    return 0;
}

// The fault chain, under the library's guard so that the fault ends it.
int StacksFaultChain(char* out, int size)
{
    void* handler = AddVectoredExceptionHandler(1, FirstSight);
    const scryer::GuardResult result = scryer::RunGuarded(FaultA, nullptr);
    RemoveVectoredExceptionHandler(handler);
    Describe(scryer::SnapshotCallStack().get(), out, size);
    return result == scryer::GuardResult::Fault ? 1 : 0;
}

// The snapshot as another thread asks for it (none: snapshots belong to the thread that raised).
int StacksSnapshotFromAnotherThread()
{
    struct Probe {
        static DWORD WINAPI Run(void* found)
        {
            *static_cast<int*>(found) = scryer::SnapshotCallStack() ? 1 : 0;
            return 0;
        }
    };
    int found = -1;
    HANDLE thread = CreateThread(nullptr, 0, Probe::Run, &found, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return found;
}

// A snapshot whose recorded stack pointer lies outside the stack starts where it is taken.
int StacksBogusStackPointer(char* out, int size)
{
    g_sink = BogusOuter(); // the snapshot holds BogusOuter's call
    Describe(scryer::SnapshotCallStack().get(), out, size);
    return 1;
}

// A worker waiting in its loop, read while suspended.
int StacksWorker(char* out, int size, unsigned* workerId)
{
    g_workerStop = 0;
    g_workerReady = 0;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WorkerLoop, nullptr, 0, &id);
    while (!g_workerReady)
        Sleep(1);
    Sleep(20);
    scryer::ThreadStackCopy copy;
    scryer::PrepareThreadStackCopy(copy);
    const bool copied = scryer::CopySuspendedThreadStack(thread, id, copy);
    scryer::TScryerStackList list;
    if (copied) {
        auto memory = scryer::OpenLiveAddressSpace();
        auto modules = scryer::OpenLiveModuleRecords();
        scryer::StackScanContext context{*memory, *modules};
        scryer::ScanThreadStackCopy(context, copy, list, true);
    }
    g_workerStop = 1;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    *workerId = id;
    Describe(&list, out, size);
    return copied ? 1 : 0;
}

// CallScryerLog through the export, and the module's ReportSections after it.
int StacksCallScryerLog(unsigned* sectionsBefore, unsigned* sectionsAfter)
{
    *sectionsBefore = scryer::CurrentScryerLogOptions().ReportSections().Bits();
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<const char*>(&StacksCallScryerLog), &self);
    using Export = uint8_t(__stdcall*)(const char*, const char*, const char*, uint8_t);
    auto call = reinterpret_cast<Export>(reinterpret_cast<void*>(GetProcAddress(self, "CallScryerLog")));
    const int result = call ? call("text report", "EOleError", "4198400|app.vshost.exe|Main||TMain.Run|12|3", 1) : -1;
    *sectionsAfter = scryer::CurrentScryerLogOptions().ReportSections().Bits();
    return result;
}

// A failed server call's error suffix in a module where the library is active: the server
// module's call-stack log, with the library as its provider, after a raise on this thread.
int StacksServerCallStackText(char* out, int size)
{
    orv::ScryerCallStackProvider provider;
    orv::SetCallStackProvider(&provider);
    std::string text;
    try {
        g_sink = StackA(2);
    } catch (const std::exception&) {
        text = orv::GetCallStackText();
    }
    orv::SetCallStackProvider(nullptr);
    std::snprintf(out, size_t(size), "%s", text.c_str());
    return text.empty() ? 0 : 1;
}

// An exception handed over through ExceptionManager, as an error-code boundary does (mode 1).
int StacksHandOver(unsigned address)
{
    static const std::runtime_error handed("handed over");
    return scryer::ExceptionManager(&handed, address, 1, 0);
}

// A raise in a method reached through a virtual call; the snapshot is scanned with the given
// call-form table (0 compact, 1 with GCC's forms).
int StacksVirtualChain(int table, char* out, int size)
{
    static const RaisingGrower grower(4);
    g_sink = VirtualCaller(&grower);
    scryer::RawStackCopy copy;
    if (!scryer::CopyOwnRawStackSnapshot(copy))
        return 0;
    auto memory = scryer::OpenLiveAddressSpace();
    auto modules = scryer::OpenLiveModuleRecords();
    scryer::StackScanContext context{*memory, *modules,
                                     table ? scryer::CallFormTable::WithGcc : scryer::CallFormTable::Compact};
    scryer::StackScanParameters parameters;
    parameters.raiseAddress = copy.raiseAddress;
    parameters.start = uint32_t(uintptr_t(copy.bytes.data()));
    parameters.top = parameters.start + uint32_t(copy.bytes.size()) - 1;
    parameters.threadId = copy.threadId;
    Describe(scryer::BuildStackFromRange(context, parameters).get(), out, size);
    return 1;
}

// RequestTerminate in an active module sets the module's TerminateAction.
int StacksRequestTerminate()
{
    const bool active = scryer::RequestTerminate(2);
    const int action = scryer::CurrentScryerLogOptions().TerminateAction();
    scryer::CurrentScryerLogOptions().SetTerminateAction(0);
    scryer::ClearTerminateRequest(); // a later report must not end the test program
    return active ? action : -1;
}

} // extern "C"
