// Thread tracking on a module of our own under Wine: its thread slots are patched and put back,
// its threads (std::thread, CreateThread, _beginthreadex, objects of its thread class) are
// recorded with the stack of the thread that let them run, the caller's creation flags hold, and an
// exception escaping a thread ends in the library's catch while the program goes on. This program
// carries the library too and exports what the module passes its threads on to.
#include "threads_module.h"

#include "crash_report/base/CurrentTib_win.h"
#include "crash_report/capture/ThreadTracking.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

using namespace scryer;

namespace {

// The module's file name as loaded into this process; Module() gives null when it isn't loaded,
// which the first test asserts against.
constexpr const char* kModule = "test_crash_threads_dll.dll";
// Bound in milliseconds for every wait here: the polling loops step by 10 ms, so they check at
// most 1000 times before giving up.
constexpr DWORD kWait = 10000;
// 8 MiB, asked for as a reservation so the thread's own measurement of its stack can be checked to
// be at least this large.
constexpr DWORD kLargeReserve = 8 * 1024 * 1024;

HMODULE Module() { return GetModuleHandleA(kModule); }

// The module's import slot of dll!function, found through the import names.
void** ImportSlot(HMODULE module, const char* dll, const char* function)
{
    // Walks the 32-bit image's import directory. Within a matching descriptor, entry i of the name
    // thunks (OriginalFirstThunk) pairs with slot i of FirstThunk, the slot the loader filled and
    // a hook rewrites. Gives null when the DLL or the name isn't imported.
    const auto base = reinterpret_cast<uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor array ends at an entry whose Name is zero.
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0)
            continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
        for (size_t i = 0; names[i].u1.AddressOfData; ++i) {
            // Imports by ordinal carry no name to compare, so they are skipped.
            if (names[i].u1.Ordinal & IMAGE_ORDINAL_FLAG32)
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(base + d->FirstThunk) + i;
        }
    }
    return nullptr;
}

// The address the system module exports under that name; before tracking starts the tests expect
// each import slot to hold exactly this.
void* SystemFunction(const char* dll, const char* function)
{
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(dll), function));
}

// The module containing an address, or null if it lies in none; the reference count is left
// unchanged, so nothing needs freeing.
HMODULE ModuleOf(const void* address)
{
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(address), &module);
    return module;
}

// Returns true as soon as the flag reads nonzero, and false once kWait has passed without that.
bool WaitFor(const volatile LONG& flag)
{
    for (DWORD waited = 0; waited < kWait; waited += 10) {
        if (flag)
            return true;
        Sleep(10);
    }
    return false;
}

// Whether the thread's record left the module's list within the wait.
bool RecordLeaves(DWORD id)
{
    // Polls because the caller may still find the record just after seeing the thread end; gives
    // up after kWait.
    TScryerThreadRecordData data;
    for (DWORD waited = 0; waited < kWait; waited += 10) {
        if (!ThreadsRecord(id, &data))
            return true;
        Sleep(10);
    }
    return false;
}

// Compares at 4-byte steps only, taking the marker local as 4-byte aligned within the copy. With
// length 10, offsets 0 and 4 are checked; 8 is not, since 8 + 4 > 10.
bool HoldsMarker(const uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i + sizeof kResumerMarker <= length; i += 4)
        if (std::memcmp(bytes + i, &kResumerMarker, sizeof kResumerMarker) == 0)
            return true;
    return false;
}

void ExpectResumedByUs(const TScryerThreadRecordData& data)
{
    // The copy must come from this thread, because the module's create or resume call ran on it.
    EXPECT_EQ(data.resumedBy, GetCurrentThreadId());
    EXPECT_GT(data.callerStackLength, 0u);
    EXPECT_LE(data.callerStackLength, kResumerStackLimit);
    // ASSERT rather than EXPECT, so that a null copy address is never read below.
    ASSERT_NE(data.callerStack, 0u);
    EXPECT_TRUE(
        HoldsMarker(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(data.callerStack)), data.callerStackLength))
        << "the copy is the raw stack of the module's code that let the thread run";
}

// A manual-reset event that starts unset: one SetEvent frees every waiter and stays set.
struct Event {
    Event() : handle(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() { CloseHandle(handle); }
    HANDLE handle;
};

// Closes the handle after reading the code, so the caller must not use it again. If the wait
// fails, GetExitCodeThread would report STILL_ACTIVE.
DWORD ExitCodeAfterEnd(HANDLE thread)
{
    EXPECT_EQ(WaitForSingleObject(thread, kWait), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

// Both outputs are optional. The message is cut to the 255 characters that fit the buffer.
int Reports(DWORD* thread = nullptr, std::string* message = nullptr)
{
    DWORD lastThread = 0;
    char text[256];
    const int count = ThreadsReports(&lastThread, text, sizeof text);
    if (thread)
        *thread = lastThread;
    if (message)
        *message = text;
    return count;
}

struct SlotName {
    const char* dll;
    const char* function;
};
// The five imports the module's hooks replace. Each must be imported by name, or ImportSlot
// returns null and the tests fail at their assert.
const SlotName kThreadSlots[] = {{"kernel32.dll", "CreateThread"},
                                 {"kernel32.dll", "ResumeThread"},
                                 {"kernel32.dll", "ExitThread"},
                                 {"msvcrt.dll", "_beginthreadex"},
                                 {"msvcrt.dll", "_endthreadex"}};

// Checks that the slots hold the system functions before tracking, the module's hooks during
// tracking, and the system functions again after stopping. The run-method slot is wrapped and then
// put back.
TEST(ThreadSlots, PatchedWhileTrackingAndEqualToTheSystemsAgainAfterTheStop)
{
    ASSERT_NE(Module(), nullptr);
    // The run method's virtual-table entry as it is before any tracking, kept to check the
    // wrapping and the restore.
    void* const runMethod = ThreadsExecuteSlotValue();
    for (const auto& s : kThreadSlots) {
        void** slot = ImportSlot(Module(), s.dll, s.function);
        ASSERT_NE(slot, nullptr) << s.function << ": the module imports it";
        EXPECT_EQ(*slot, SystemFunction(s.dll, s.function)) << s.function;
    }
    ASSERT_EQ(ThreadsStart(), 1);
    // A second start while tracking runs must report 0.
    EXPECT_EQ(ThreadsStart(), 0) << "tracking runs already";
    for (const auto& s : kThreadSlots) {
        void* now = *ImportSlot(Module(), s.dll, s.function);
        EXPECT_NE(now, SystemFunction(s.dll, s.function)) << s.function;
        EXPECT_EQ(ModuleOf(now), Module()) << s.function << ": a hook of the module's library";
    }
    // An object of the module's thread class gets its class's run method wrapped.
    Event release;
    // Class 0 is the module's WorkerThread. It doesn't throw, and it waits on release so its
    // thread is still running while the slot is checked.
    void* object = ThreadsNewObject(0, 0, release.handle);
    DWORD id = 0;
    HANDLE thread = ThreadsStartObject(object, &id);
    ASSERT_NE(thread, nullptr);
    // Once an object of the class has started, its virtual-table entry no longer points at the
    // original method.
    EXPECT_NE(ThreadsExecuteSlotValue(), runMethod);
    EXPECT_EQ(ModuleOf(ThreadsExecuteSlotValue()), Module());
    SetEvent(release.handle);
    EXPECT_EQ(ExitCodeAfterEnd(thread), 0u);

    // Stopping must restore all five import slots and the virtual-table entry, and leave the list
    // empty.
    ThreadsStop();
    for (const auto& s : kThreadSlots)
        EXPECT_EQ(*ImportSlot(Module(), s.dll, s.function), SystemFunction(s.dll, s.function)) << s.function;
    EXPECT_EQ(ThreadsExecuteSlotValue(), runMethod);
    EXPECT_EQ(ThreadsCount(), 0);
    // Objects are freed only after the stop, since the list may still name them until then.
    ThreadsFreeObjects();
}

// Every test starts tracking on its own. TearDown joins the std::threads first, so each has ended
// before the hooks come out.
class Tracking : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ThreadsStart(), 1); }
    void TearDown() override
    {
        ThreadsJoinStd();
        ThreadsStop();
        ThreadsFreeObjects();
    }
};

TEST_F(Tracking, TheStartingThreadIsTheMainThread)
{
    // The thread that called ThreadsStart is counted as the main thread, and it is recorded with
    // its stack base from the TIB.
    EXPECT_EQ(ThreadsMainThread(), GetCurrentThreadId());
    TScryerThreadRecordData data;
    ASSERT_TRUE(ThreadsRecord(GetCurrentThreadId(), &data));
    // Record fields hold addresses as 32-bit values, so the TIB's stack base is narrowed the same
    // way.
    EXPECT_EQ(data.stackTop, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(CurrentTib()->StackBase)));
    EXPECT_NE(data.handle, 0u);
}

TEST_F(Tracking, StdThreadIsRecordedWithItsCreatorAsResumerAndLeavesWhenItEnds)
{
    Event release;
    ThreadTask task;
    task.release = release.handle;
    // The std::thread is built inside ThreadsStdThread on this thread, so the marker in that frame
    // must appear in the resumer copy.
    ThreadsStdThread(&task);
    ASSERT_TRUE(WaitFor(task.ran));
    TScryerThreadRecordData data;
    ASSERT_TRUE(ThreadsRecord(task.threadId, &data));
    EXPECT_NE(data.startRoutine, 0u) << "std::thread starts through _beginthreadex";
    EXPECT_EQ(data.plainRoutine, 0u);
    EXPECT_NE(data.stackTop, 0u);
    ExpectResumedByUs(data);
    SetEvent(release.handle);
    // Joining first means the thread has ended, so its record is expected to leave.
    ThreadsJoinStd();
    EXPECT_TRUE(RecordLeaves(task.threadId));
}

struct FlagsCase {
    const char* name;
    int kind;
    DWORD flags;
    DWORD stackSize;
};

// Each kind runs with no flags, suspended, and with a large reservation. Only CreateThread is also
// tried suspended with a reservation.
const FlagsCase kFlagsCases[] = {
    {"CreateThread running", kCreateThread, 0, 0},
    {"CreateThread suspended", kCreateThread, CREATE_SUSPENDED, 0},
    {"CreateThread reservation", kCreateThread, STACK_SIZE_PARAM_IS_A_RESERVATION, kLargeReserve},
    {"CreateThread suspended reservation", kCreateThread, CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION,
     kLargeReserve},
    {"_beginthreadex running", kBeginThreadEx, 0, 0},
    {"_beginthreadex suspended", kBeginThreadEx, CREATE_SUSPENDED, 0},
    {"_beginthreadex reservation", kBeginThreadEx, STACK_SIZE_PARAM_IS_A_RESERVATION, kLargeReserve},
};

TEST_F(Tracking, CreationFlagsBehaveAsTheCallerAsked)
{
    for (const auto& c : kFlagsCases) {
        SCOPED_TRACE(c.name);
        Event release;
        ThreadTask task;
        task.release = release.handle;
        DWORD id = 0;
        // Reaches CreateThread or _beginthreadex through the module's hooked imports, with the
        // caller's flags and stack size passed as they are.
        HANDLE thread = ThreadsCreate(c.kind, c.flags, c.stackSize, &task, &id);
        ASSERT_NE(thread, nullptr);
        TScryerThreadRecordData data;
        // This is read right after creation returns: the record already exists even when the
        // thread hasn't run yet.
        ASSERT_TRUE(ThreadsRecord(id, &data)) << "listed before its first instruction";
        EXPECT_NE(c.kind == kCreateThread ? data.plainRoutine : data.startRoutine, 0u);
        if (c.flags & CREATE_SUSPENDED) {
            // The 50 ms pause gives a wrongly running thread time to set ran before it is checked.
            Sleep(50);
            EXPECT_EQ(task.ran, 0) << "a suspended thread waits for its creator";
            EXPECT_EQ(data.resumedBy, 0u);
            // ResumeThread returns the previous suspend count, so 1 means the hook added no
            // suspension of its own.
            EXPECT_EQ(ThreadsResume(thread), 1u) << "suspended once, by the caller's own flag";
        } else {
            ASSERT_TRUE(WaitFor(task.ran));
            // For a running thread the previous count is 0; a higher value would mean the thread
            // was left suspended.
            EXPECT_EQ(ResumeThread(thread), 0u) << "not left suspended";
        }
        // The record is read again, because the copy taken before the resume has no resumer yet.
        ASSERT_TRUE(WaitFor(task.ran));
        ASSERT_TRUE(ThreadsRecord(id, &data));
        ExpectResumedByUs(data);
        EXPECT_EQ(task.threadId, id);
        if (c.flags & STACK_SIZE_PARAM_IS_A_RESERVATION) {
            // The thread measures this itself by walking its stack's memory regions, so it shows
            // what the system actually reserved.
            EXPECT_GE(task.stackReserve, kLargeReserve) << "the reservation flag was kept";
        }
        SetEvent(release.handle);
        // 7 is what RunTask returns for ending 0.
        EXPECT_EQ(ExitCodeAfterEnd(thread), 7u);
        EXPECT_TRUE(RecordLeaves(id));
    }
}

TEST_F(Tracking, ResumesOfTheLibrarysOwnProcessingLeaveTheRecordAlone)
{
    ThreadTask task;
    DWORD id = 0;
    // The thread starts suspended (count 1). The SuspendThread below raises the count to 2, so the
    // library-style resume returns 2 and leaves it at 1.
    HANDLE thread = ThreadsCreate(kCreateThread, CREATE_SUSPENDED, 0, &task, &id);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(SuspendThread(thread), 1u);
    EXPECT_EQ(ThreadsResumeForLibrary(thread), 2u);
    TScryerThreadRecordData data;
    ASSERT_TRUE(ThreadsRecord(id, &data));
    // A resume made while the thread is marked as the library's suspender must not fill in the
    // resumer or its stack copy.
    EXPECT_EQ(data.resumedBy, 0u);
    EXPECT_EQ(data.callerStack, 0u);
    // The test's own resume then returns 1 and lets the thread run. With no release event, it
    // returns 7 at once.
    EXPECT_EQ(ThreadsResume(thread), 1u);
    EXPECT_EQ(ExitCodeAfterEnd(thread), 7u);
}

struct EndingCase {
    const char* name;
    int ending;
    DWORD exitCode;
    bool reported;
};

// The exit codes are 7, 5 and 6 from RunTask's return, ExitThread and _endthreadex. RunTask
// doesn't set the 1 of the exception case; only that case counts a report.
const EndingCase kEndings[] = {
    {"return", 0, 7, false},
    {"exception", 1, 1, true},
    {"ExitThread", 2, 5, false},
    {"_endthreadex", 3, 6, false},
};

// Runs all four endings under both creation kinds, eight threads in all, each with no release so
// it ends at once.
TEST_F(Tracking, EveryEndingLeavesTheListAndAnEscapingExceptionEndsInTheLibrarysCatch)
{
    for (int kind : {kCreateThread, kBeginThreadEx})
        for (const auto& e : kEndings) {
            SCOPED_TRACE(std::string(e.name) + (kind == kCreateThread ? " CreateThread" : " _beginthreadex"));
            // Reports add up over the whole process, so each case checks the change from this
            // count.
            const int before = Reports();
            ThreadTask task;
            task.ending = e.ending;
            DWORD id = 0;
            HANDLE thread = ThreadsCreate(kind, 0, 0, &task, &id);
            ASSERT_NE(thread, nullptr);
            EXPECT_EQ(ExitCodeAfterEnd(thread), e.exitCode);
            TScryerThreadRecordData data;
            // No polling here: the record must be gone by the time the thread's handle is
            // signalled.
            EXPECT_FALSE(ThreadsRecord(id, &data));
            DWORD reportThread = 0;
            std::string message;
            EXPECT_EQ(Reports(&reportThread, &message), before + (e.reported ? 1 : 0));
            if (e.reported) {
                EXPECT_EQ(reportThread, id) << "reported from the thread itself";
                EXPECT_EQ(message, "thread failure");
            }
        }
}

TEST_F(Tracking, ThreadClassRunMethodIsWrappedAndItsExceptionReportedOnceFromItsThread)
{
    // This is read before any object has started in this test, while the entry still holds the
    // original method.
    void* const runMethod = ThreadsExecuteSlotValue();
    Event release;
    void* waiting = ThreadsNewObject(0, 0, release.handle);
    DWORD id = 0;
    HANDLE thread = ThreadsStartObject(waiting, &id);
    ASSERT_NE(thread, nullptr);
    char fatal[128];
    // Polls until the object's run method has set its flag, or kWait passes.
    for (DWORD waited = 0; !ThreadsObjectRan(waiting, fatal, sizeof fatal) && waited < kWait; waited += 10)
        Sleep(10);
    TScryerThreadRecordData data;
    ASSERT_TRUE(ThreadsRecord(id, &data));
    EXPECT_EQ(data.threadObject, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(waiting)));
    // The record keeps the original run method that the wrapper replaced.
    EXPECT_EQ(data.savedSlot, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(runMethod)));
    EXPECT_NE(data.stackTop, 0u) << "recorded by the wrapped run method";
    ExpectResumedByUs(data);
    SetEvent(release.handle);
    EXPECT_EQ(ExitCodeAfterEnd(thread), 0u);

    const int before = Reports();
    void* failing = ThreadsNewObject(0, 1, nullptr);
    thread = ThreadsStartObject(failing, &id);
    ASSERT_NE(thread, nullptr);
    // 2 is ThreadProc's return for a caught exception. The exception still reached ThreadProc's
    // catch after being reported.
    EXPECT_EQ(ExitCodeAfterEnd(thread), 2u) << "the class's own procedure ends the thread with its fatal exception";
    EXPECT_EQ(ThreadsObjectRan(failing, fatal, sizeof fatal), 1);
    EXPECT_STREQ(fatal, "run method failure");
    DWORD reportThread = 0;
    std::string message;
    // Exactly one new report for the failing object, made on its own thread, and it carries the
    // exception's message.
    EXPECT_EQ(Reports(&reportThread, &message), before + 1);
    EXPECT_EQ(reportThread, id);
    EXPECT_EQ(message, "run method failure");

    // An object whose thread was never recorded still runs its method through the wrapped slot.
    void* unrecorded = ThreadsNewObject(0, 0, nullptr);
    // This runs the wrapped method on the current thread, which has no record for the object; it
    // doesn't throw, so the report count stays.
    ThreadsRunObjectHere(unrecorded);
    EXPECT_EQ(ThreadsObjectRan(unrecorded, fatal, sizeof fatal), 1);
    EXPECT_EQ(Reports(), before + 1);
}

TEST_F(Tracking, LibraryWorkerClassesAreNeverListed)
{
    Event release;
    // Class 1 is TFreezeThread, named like one of the library's own workers.
    void* worker = ThreadsNewObject(1, 0, release.handle);
    const int count = ThreadsCount();
    DWORD id = 0;
    HANDLE thread = ThreadsStartObject(worker, &id);
    ASSERT_NE(thread, nullptr);
    // A 16-byte buffer is enough, since this worker never keeps a fatal message.
    char fatal[16];
    for (DWORD waited = 0; !ThreadsObjectRan(worker, fatal, sizeof fatal) && waited < kWait; waited += 10)
        Sleep(10);
    EXPECT_EQ(ThreadsObjectRan(worker, fatal, sizeof fatal), 1);
    TScryerThreadRecordData data;
    EXPECT_FALSE(ThreadsRecord(id, &data));
    // Neither a record nor any change to the count may appear for that worker's thread.
    EXPECT_EQ(ThreadsCount(), count);
    SetEvent(release.handle);
    EXPECT_EQ(ExitCodeAfterEnd(thread), 0u);
}

TEST_F(Tracking, ARecordOutlivesTheCreatorClosingItsHandle)
{
    Event release;
    ThreadTask task;
    task.release = release.handle;
    DWORD id = 0;
    HANDLE thread = ThreadsCreate(kCreateThread, 0, 0, &task, &id);
    ASSERT_NE(thread, nullptr);
    // Only the creator's handle is closed here; the record's own handle keeps the running thread
    // judged alive.
    CloseHandle(thread);
    // The next creation purges ended threads: the running one must stay.
    ThreadTask other;
    DWORD otherId = 0;
    // Creating another thread purges ended records; the first thread, still waiting on release,
    // must survive that purge.
    HANDLE second = ThreadsCreate(kCreateThread, 0, 0, &other, &otherId);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ExitCodeAfterEnd(second), 7u);
    TScryerThreadRecordData data;
    EXPECT_TRUE(ThreadsRecord(id, &data));
    SetEvent(release.handle);
    EXPECT_TRUE(RecordLeaves(id));
}

TEST_F(Tracking, ResumerStackCopyIsCappedAtTheScanLimit)
{
    Event release;
    ThreadTask task;
    task.release = release.handle;
    DWORD id = 0;
    // Four frames of CreateDeep, each holding 64 KiB, put about 256 KiB above the create call,
    // beyond the 102400-byte limit, so the copy is cut to that limit.
    HANDLE thread = ThreadsCreateDeep(&task, &id);
    ASSERT_NE(thread, nullptr);
    TScryerThreadRecordData data;
    ASSERT_TRUE(ThreadsRecord(id, &data));
    EXPECT_EQ(data.callerStackLength, kResumerStackLimit);
    SetEvent(release.handle);
    EXPECT_EQ(ExitCodeAfterEnd(thread), 7u);
}

// This program carries the library too: the module passes its threads on to it.
TEST_F(Tracking, TheMainProgramsListFollowsTheModulesThreads)
{
    // Starts this program's own tracking; the module passes its thread events on to this list
    // through the functions this program exports.
    ASSERT_TRUE(StartThreadTracking(GetModuleHandleA(nullptr)));
    // Copies a record from this program's list under its read lock; it gives false when the id
    // isn't listed.
    const auto hostRecord = [](DWORD id, TScryerThreadRecord& out) {
        TScryerThreadsList& list = TrackedThreads();
        list.BeginRead();
        const int index = list.IndexOfThreadId(id);
        if (index >= 0)
            out = *list.Items(size_t(index));
        list.EndRead();
        return index >= 0;
    };

    Event release;
    ThreadTask suspended;
    suspended.release = release.handle;
    DWORD id = 0;
    HANDLE thread = ThreadsCreate(kCreateThread, CREATE_SUSPENDED, 0, &suspended, &id);
    ASSERT_NE(thread, nullptr);
    TScryerThreadRecord record;
    ASSERT_TRUE(hostRecord(id, record)) << "created in the module, listed here";
    // The flag is 0 before the resume and 1 after, once the resume has stored the resumer's stack
    // copy.
    EXPECT_EQ(record.stackNotOwned, 0);
    EXPECT_NE(record.plainRoutine, 0u);
    EXPECT_EQ(ThreadsResume(thread), 1u);
    ASSERT_TRUE(hostRecord(id, record));
    EXPECT_EQ(record.stackNotOwned, 1);
    EXPECT_EQ(record.resumedBy, GetCurrentThreadId());
    ASSERT_TRUE(record.callerStack);
    // Here the copy is a held buffer whose size must match the recorded length, not an address as
    // in the module's data.
    EXPECT_EQ(record.callerStack->size(), record.callerStackLength);
    EXPECT_TRUE(HoldsMarker(record.callerStack->data(), record.callerStack->size()));

    ThreadTask std;
    std.release = release.handle;
    ThreadsStdThread(&std);
    ASSERT_TRUE(WaitFor(std.ran));
    // A std::thread created in the module is also listed here, with the marker of the module's
    // frame in its copy.
    ASSERT_TRUE(hostRecord(std.threadId, record));
    EXPECT_EQ(record.stackNotOwned, 1);
    EXPECT_TRUE(HoldsMarker(record.callerStack->data(), record.callerStack->size()));

    SetEvent(release.handle);
    EXPECT_EQ(ExitCodeAfterEnd(thread), 7u);
    ThreadsJoinStd();
    // Both records must be gone once the threads have ended, with no polling.
    EXPECT_FALSE(hostRecord(id, record)) << "the module's thread procedure tells of the end";
    EXPECT_FALSE(hostRecord(std.threadId, record));
    // This program's tracking is stopped here; the module's own is stopped by TearDown.
    StopThreadTracking();
}

} // namespace
