// Code hooking and the library's failure handling on real code under Wine: an import slot of a
// module of our own, procedure entries (compiled and hand-made), a virtual slot, and a guarded
// step that faults.
#include "crash_report/base/FailureOutput.h"
#include "crash_report/base/InternalError.h"
#include "crash_report/base/LibraryExceptions.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/base/RunGuardedStep.h"
#include "crash_report/hooks/HookErrors.h"
#include "crash_report/hooks/SHook.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace scryer;

// Outside the anonymous namespace, so that the compiler cannot see every class derived from it
// and call the method directly.
namespace hooks_test {

// Corners comes before Sides, so Sides takes vtable slot 1, which is the index the virtual-slot
// test patches. Both methods return 4, so a changed result from SidesOf can only come from a
// patched slot.
class Shape {
public:
    virtual int Corners() const { return 4; }
    virtual int Sides() const { return 4; }
    virtual ~Shape() = default;
};

// The thiscall attribute gives these the i686 member-function convention, with the object in ECX
// and the callee cleaning up. That lets them sit in a vtable slot in place of Sides. The values 99
// and 77 show which replacement is live.
inline int __attribute__((thiscall)) FakeSides(const Shape*) { return 99; }
inline int __attribute__((thiscall)) OtherFakeSides(const Shape*) { return 77; }

// Kept out of line so the call really goes through the vtable. The test adds a volatile object
// pointer so the compiler cannot resolve Sides statically either.
__attribute__((noinline)) int SidesOf(const Shape* shape) { return shape->Sides(); }

} // namespace hooks_test

namespace {

using hooks_test::FakeSides;
using hooks_test::OtherFakeSides;
using hooks_test::Shape;
using hooks_test::SidesOf;

// Loaded by bare name, so LoadLibraryA's search must find the DLL built from hooks_import_dll.cpp.
constexpr const char* kDll = "test_crash_hooks_dll.dll";

using ProcessIdFn = DWORD(__stdcall*)();
using TwiceFn = int(__stdcall*)(int);

// Each has the same __stdcall signature as the function it replaces. Their results differ from the
// real ones: 4242 is not the real process id, and FakeTwice(21) gives 1021 where the original
// gives 42.
DWORD __stdcall FakeProcessId() { return 4242; }
int __stdcall FakeTwice(int value) { return value + 1000; }

// Each test starts with the hooks initialised and the DLL loaded. DoneHooks runs in TearDown
// before FreeLibrary so that anything a test left patched is written back while the DLL's memory
// is still mapped. Several tests call DoneHooks themselves, so this second call must be harmless.
class Hooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitHooks());
        dll_ = LoadLibraryA(kDll);
        ASSERT_NE(dll_, nullptr);
    }
    void TearDown() override
    {
        DoneHooks();
        FreeLibrary(dll_);
    }
    // GetProcAddress returns a FARPROC; the cast goes through void* to reach the wanted pointer
    // type. A missing export comes back null, and every caller asserts on that.
    template <class F> F Export(const char* name)
    {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll_, name)));
    }
    HMODULE dll_ = nullptr;
};

// The DLL's import slot for kernel32's GetCurrentProcessId.
void** ProcessIdSlot(HMODULE module)
{
    // Walks the 32-bit PE headers. The DOS header's e_lfanew locates the NT headers, whose import
    // directory lists one descriptor per imported module.
    const auto base = reinterpret_cast<uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    void* wanted = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetCurrentProcessId"));
    // Descriptors end at one whose Name is zero. Each descriptor's FirstThunk array holds the
    // resolved addresses and ends at a null slot. The wanted slot is the one whose address equals
    // kernel32's export.
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d)
        for (auto** slot = reinterpret_cast<void**>(base + d->FirstThunk); *slot; ++slot)
            if (*slot == wanted)
                return slot;
    // Null when no descriptor holds that address; the test then stops at its assertion.
    return nullptr;
}

TEST_F(Hooks, ImportSlotOfOurModuleIsRedirectedAndPutBack)
{
    const auto processId = Export<ProcessIdFn>("HooksDllProcessId");
    ASSERT_NE(processId, nullptr);
    void** slot = ProcessIdSlot(dll_);
    ASSERT_NE(slot, nullptr) << "the DLL's slot holds what GetProcAddress gives";
    // Kept so both the hook's reported previous value and the final restore can be checked against
    // it.
    void* const before = *slot;
    ASSERT_EQ(processId(), GetCurrentProcessId());

    // Filled by HookImportInModules with the slot's value before patching. The list also names a
    // module that does not exist, and the call still succeeds through the DLL.
    void* imported = nullptr;
    // The descriptor says "KERNEL32.dll"; the name is matched in any case.
    ASSERT_TRUE(HookImportInModules({"no_such_module.dll", kDll}, "KERNEL32.DLL", false, imported,
                                    reinterpret_cast<void*>(FakeProcessId), "GetCurrentProcessId"));
    EXPECT_EQ(imported, before);
    EXPECT_EQ(processId(), 4242u);
    EXPECT_EQ(*slot, reinterpret_cast<void*>(FakeProcessId));

    // A function the module does not import: nothing patched, an error unless told otherwise.
    void* other = nullptr;
    // With the third argument true, a function the module does not import only yields false. With
    // it false, the same call throws EHookingError.
    EXPECT_FALSE(HookImportInModules({kDll}, "kernel32.dll", true, other, reinterpret_cast<void*>(FakeProcessId),
                                     "GetTickCount"));
    EXPECT_THROW(HookImportInModules({kDll}, "kernel32.dll", false, other, reinterpret_cast<void*>(FakeProcessId),
                                     "GetTickCount"),
                 EHookingError);
    // A procedure name that resolves to nothing is rejected with EProcNull.
    EXPECT_THROW(HookModuleImport(reinterpret_cast<uintptr_t>(dll_), "kernel32.dll", nullptr, false, false,
                                  "kernel32.Nothing", reinterpret_cast<void*>(FakeProcessId)),
                 EProcNull);

    // Ending the hooks writes the saved value back into the import slot, so the export calls the
    // real function again.
    DoneHooks();
    EXPECT_EQ(*slot, before);
    EXPECT_EQ(processId(), GetCurrentProcessId());
}

TEST_F(Hooks, CompiledProcedureEntryIsPatchedAndRestored)
{
    auto twice = Export<TwiceFn>("HooksDllTwice");
    ASSERT_NE(twice, nullptr);
    // The first 16 bytes cover the five-byte jump HookProcedure writes, plus the moved
    // instructions. Restoring must leave them byte-identical.
    uint8_t before[16];
    std::memcpy(before, reinterpret_cast<void*>(twice), sizeof before);

    // The returned stub runs the moved prologue and then jumps back into the original body, so
    // stub(21) still doubles its argument.
    auto* stub = reinterpret_cast<TwiceFn>(
        HookProcedure(reinterpret_cast<void*>(twice), reinterpret_cast<void*>(FakeTwice), "HooksDllTwice"));
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(twice(21), 1021);
    EXPECT_EQ(stub(21), 42) << "the previous code still runs through the stub";
    // Hooking an entry that is already hooked patches nothing more and hands back the existing
    // stub.
    EXPECT_EQ(HookProcedure(reinterpret_cast<void*>(twice), reinterpret_cast<void*>(FakeTwice), "again"),
              reinterpret_cast<void*>(stub));

    UnhookProcedure(reinterpret_cast<void*>(twice));
    EXPECT_EQ(std::memcmp(before, reinterpret_cast<void*>(twice), sizeof before), 0);
    EXPECT_EQ(twice(21), 42);

    // Left hooked, the unit's end puts the entry back.
    HookProcedure(reinterpret_cast<void*>(twice), reinterpret_cast<void*>(FakeTwice), "HooksDllTwice");
    EXPECT_EQ(twice(21), 1021);
    // An entry still hooked when the hooks end is restored just as UnhookProcedure would restore
    // it.
    DoneHooks();
    EXPECT_EQ(std::memcmp(before, reinterpret_cast<void*>(twice), sizeof before), 0);
    EXPECT_EQ(twice(21), 42);
    // Re-initialised because the null-target check below needs live hooks, and TearDown ends them
    // again.
    ASSERT_TRUE(InitHooks());
    EXPECT_THROW(HookProcedure(nullptr, reinterpret_cast<void*>(FakeTwice), "nothing"), EProcNull);
}

// Hand-made procedures int f(int x) (cdecl), one starting with a short conditional jump beyond
// its first five bytes, one with a near call among the moved bytes.
struct Crafted {
    const char* name;
    std::vector<uint8_t> code;
    // A plain C++ function computing what the hand-made bytes should return, used to check the
    // page directly and through the stub.
    int (*expected)(int);
};

// Mirrors the "short jcc" bytes. For x = 0, test sets the zero flag, jne falls through, and eax
// becomes 7. For x = 5, jne skips to ret with eax still 5.
int Sign(int x) { return x == 0 ? 7 : x; }
int PlusOne(int x) { return x + 1; }

// In the first procedure the moved instructions are the four-byte mov and the two-byte test, six
// bytes in all, so the jne stays in place. The second moves seven bytes, and its jmp lands inside
// them.
const Crafted kCrafted[] = {
    // mov eax,[esp+4]; test eax,eax; jne +5 (to ret); mov eax,7; ret
    {"short jcc", {0x8B, 0x44, 0x24, 0x04, 0x85, 0xC0, 0x75, 0x05, 0xB8, 0x07, 0, 0, 0, 0xC3}, Sign},
    // jmp short +1; int3; mov eax,[esp+4]; inc eax; ret  (a branch inside the moved bytes)
    {"inner jump", {0xEB, 0x01, 0xCC, 0x8B, 0x44, 0x24, 0x04, 0x40, 0xC3}, PlusOne},
};

// None of the inputs 0, 5 and -3 makes Sign or PlusOne return -1, so -1 can only come from the
// replacement.
int __cdecl CraftedReplacement(int) { return -1; }

TEST_F(Hooks, HandMadeProceduresBehaveTheSameThroughTheirStubs)
{
    for (const auto& c : kCrafted) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh executable page filled with int3 bytes, so execution that strays
        // past the copied code traps instead of running on.
        auto* page =
            static_cast<uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
        ASSERT_NE(page, nullptr);
        std::memset(page, 0xCC, 4096);
        std::memcpy(page, c.code.data(), c.code.size());
        auto f = reinterpret_cast<int(__cdecl*)(int)>(page);
        // Checked before hooking, to show the bytes alone compute the expected values.
        for (int x : {0, 5, -3})
            ASSERT_EQ(f(x), c.expected(x));
        auto stub = reinterpret_cast<int(__cdecl*)(int)>(
            HookProcedure(page, reinterpret_cast<void*>(CraftedReplacement), c.name));
        EXPECT_EQ(f(5), -1);
        // The stub must give the same answers as the unhooked code for every input. This needs the
        // branches in or after the moved bytes to keep their destinations.
        for (int x : {0, 5, -3})
            EXPECT_EQ(stub(x), c.expected(x)) << x;
        UnhookProcedure(page);
        EXPECT_EQ(std::memcmp(page, c.code.data(), c.code.size()), 0);
        EXPECT_EQ(f(0), c.expected(0));
    }
}

TEST_F(Hooks, VirtualSlotTakesAThiscallReplacementAndIsRestored)
{
    Shape shape;
    // The volatile pointer stops the compiler from proving the dynamic type, so each SidesOf call
    // reads the vtable.
    const Shape* volatile object = &shape;
    // With this ABI the object begins with its vtable pointer, and slot 1 is Sides.
    void* vtable = *reinterpret_cast<void* const*>(&shape);
    void* original = static_cast<void**>(vtable)[1];
    ASSERT_EQ(SidesOf(object), 4);

    // PatchVirtualSlot returns what the slot held before, here the real Sides.
    EXPECT_EQ(PatchVirtualSlot(vtable, 1, reinterpret_cast<void*>(FakeSides)), original);
    EXPECT_EQ(SidesOf(object), 99);
    // The slot already holds the replacement: the recorded previous value, not the hook.
    EXPECT_EQ(PatchVirtualSlot(vtable, 1, reinterpret_cast<void*>(FakeSides)), original);

    // Restore succeeds once. A second call finds nothing recorded for the slot and returns false.
    EXPECT_TRUE(RestoreVirtualSlot(vtable, 1));
    EXPECT_FALSE(RestoreVirtualSlot(vtable, 1));
    EXPECT_EQ(static_cast<void**>(vtable)[1], original);
    EXPECT_EQ(SidesOf(object), 4);

    // Patched twice over: undoing takes the latest first, back to the first replacement.
    PatchVirtualSlot(vtable, 1, reinterpret_cast<void*>(FakeSides));
    // The second patch reports the first replacement as its previous value. The restores then
    // unwind in reverse order: 77, then 99, then 4.
    EXPECT_EQ(PatchVirtualSlot(vtable, 1, reinterpret_cast<void*>(OtherFakeSides)), reinterpret_cast<void*>(FakeSides));
    EXPECT_EQ(SidesOf(object), 77);
    EXPECT_TRUE(RestoreVirtualSlot(vtable, 1));
    EXPECT_EQ(SidesOf(object), 99);
    EXPECT_TRUE(RestoreVirtualSlot(vtable, 1));
    EXPECT_EQ(SidesOf(object), 4);

    // Left patched twice over, the unit's end puts the original back.
    PatchVirtualSlot(vtable, 1, reinterpret_cast<void*>(FakeSides));
    PatchVirtualSlot(vtable, 1, reinterpret_cast<void*>(OtherFakeSides));
    // Ending the hooks unwinds every recorded patch of the slot, back to the real method.
    DoneHooks();
    EXPECT_EQ(static_cast<void**>(vtable)[1], original);
    // Once the hooks have ended, PatchVirtualSlot returns null.
    EXPECT_EQ(PatchVirtualSlot(vtable, 1, reinterpret_cast<void*>(FakeSides)), nullptr) << "no list after the end";
}

// Uses no fixture: these helpers work without InitHooks.
TEST(HookHelpers, JumpThunksAndFunctionLengths)
{
    auto* page = static_cast<uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    ASSERT_NE(page, nullptr);
    // Builds an indirect absolute jump: the two opcode bytes, then the 4-byte address of a pointer
    // cell that holds the destination. FollowJumpThunk reads through that cell.
    void* destination = page + 256;
    void** pointer = reinterpret_cast<void**>(page + 128);
    *pointer = destination;
    const uint8_t thunk[] = {0xFF, 0x25};
    std::memcpy(page, thunk, 2);
    std::memcpy(page + 2, &pointer, 4);
    page[6] = page[7] = 0x90;
    EXPECT_EQ(FollowJumpThunk(page), destination);
    // page + 16 is still zero from VirtualAlloc, which is no thunk, so the address comes back
    // unchanged.
    EXPECT_EQ(FollowJumpThunk(page + 16), page + 16);

    ASSERT_TRUE(WriteJump(page + 32, page + 256));
    // WriteJump writes a relative E9 jump, which FollowJumpThunk does not follow; only the
    // indirect form is resolved.
    EXPECT_EQ(FollowJumpThunk(page + 32), page + 32);
    EXPECT_EQ(page[32], 0xE9);

    const uint8_t body[] = {0x55, 0x89, 0xE5, 0xC9, 0xC3};
    // The body occupies offsets 4090 to 4094, and 4095 is the last byte of the allocation.
    std::memcpy(page + 4090, body, 5); // ends one byte before the page's end
    EXPECT_EQ(FunctionLength(static_cast<const void*>(page + 4090), 5), 5u);
    // A bound larger than the body still stops at the ret and counts it: 5.
    EXPECT_EQ(FunctionLength(static_cast<const void*>(page + 4090), 64), 5u);
    page[4094] = 0x90;
    // With the ret replaced by a nop, there is no return before the allocation ends. The result is
    // 1, as for a bound that holds no return.
    EXPECT_EQ(FunctionLength(static_cast<const void*>(page + 4090), 64), 1u) << "the walk meets unreadable memory";
    EXPECT_EQ(FunctionLength(static_cast<const void*>(page), 0), 0u);
    VirtualFree(page, 0, MEM_RELEASE);
}

// The failure handling, in a child process: a guarded step that faults is reported as an internal
// error naming its step, and the program goes on.
std::vector<std::string> gLines;
// Collects every text line the failure output emits, for the tests to inspect.
void CatchLine(const std::string& line) { gLines.push_back(line); }
// A dialog receiver that shows nothing and always answers 7.
int NoBox(const std::string&, const std::string&, uint32_t) { return 7; }
// Only the line and dialog receivers are set. Without the developer-presence receiver, the dialogs
// and the bug file in the tests below do not arise.
const FailureOutputReceivers kReceivers{CatchLine, NoBox};

// Writes through a null pointer to raise a real access violation.
void FaultingStep() { *static_cast<volatile int*>(nullptr) = 1; }

TEST(InternalErrorWine, AbortsAreNeverReported)
{
    gLines.clear();
    SetFailureOutputReceivers(&kReceivers);
    try {
        throw EAbort("");
    } catch (...) {
        // ReportInternalError inspects the exception being handled. An EAbort produces no line.
        ReportInternalError("ScryerLog.Init");
    }
    try {
        throw std::runtime_error("broken");
    } catch (...) {
        // No exception address has been set, so the line shows 00000000.
        ReportInternalError("3");
    }
    SetFailureOutputReceivers(nullptr);
    ASSERT_EQ(gLines.size(), 1u);
    EXPECT_EQ(gLines[0], "[ERROR] - Section: 3 - Address: 00000000 - Message: \"broken\"");
}

std::vector<std::string> gBoxes;
// Records each dialog as caption, text and hex flags. It answers 6, the Windows IDYES value, so
// the report goes on to the sending path.
int AnswerYes(const std::string& text, const std::string& caption, uint32_t flags)
{
    char f[16];
    std::snprintf(f, sizeof f, "%X", flags);
    gBoxes.push_back(caption + "|" + text + "|" + f);
    return 6;
}
bool Present() { return true; }

// Binary mode keeps the \r\n line ends the checks expect. A missing file yields an empty string.
std::string ReadWholeFile(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

TEST(InternalErrorWine, WithADeveloperPresentTheBugFileIsWrittenBesideTheProgramAndOffered)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string bugFile = exe;
    // Swaps the last four characters, the ".exe" extension, for ".log", giving the bug file's
    // expected name.
    bugFile.replace(bugFile.size() - 4, 4, ".log");
    // Deleted first, so a file left by an earlier run cannot satisfy the checks.
    DeleteFileA(bugFile.c_str());
    gLines.clear();
    gBoxes.clear();
    const FailureOutputReceivers developer{CatchLine, AnswerYes, Present};
    SetFailureOutputReceivers(&developer);
    // FakeTwice's address lies in this executable, so the bug file can name the module the address
    // belongs to.
    const auto address = reinterpret_cast<uintptr_t>(FakeTwice);
    SetCurrentExceptionAddress(address);
    try {
        throw std::runtime_error("broken 50%");
    } catch (...) {
        ReportInternalError("ScryerLog.Done");
    }
    SetCurrentExceptionAddress(0);
    SetFailureOutputReceivers(nullptr);

    const std::string text = ReadWholeFile(bugFile);
    DeleteFileA(bugFile.c_str());
    char hex[16];
    // The file writes the address in lowercase hex, while the log line below uses uppercase.
    std::snprintf(hex, sizeof hex, "%8.8x", static_cast<unsigned>(address));
    EXPECT_EQ(text.rfind("Version   : 6.0.14\r\nDate      : ", 0), 0u) << text;
    for (const std::string& part :
         {std::string("\r\nSection   : ScryerLog.Done\r\n"), std::string("\r\nAddress   : $") + hex + " - [",
          std::string("crash_hooks_wine.exe - "),
          std::string("\r\nException : runtime_error\r\nMessage   : broken 50%\r\n"),
          std::string("\r\nCall Stack: 00 $")})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    const size_t dump = text.find("Dump      : ");
    ASSERT_NE(dump, std::string::npos);
    // The dump line is the 12-character label plus 32 entries of four characters each, "$xx ", so
    // 12 + 128 = 140 characters before \r\n.
    EXPECT_EQ(text.find("\r\n", dump) - dump, 12u + 32u * 4u) << "32 bytes as $xx";
    ASSERT_EQ(gLines.size(), 1u);
    char upper[16];
    std::snprintf(upper, sizeof upper, "%8.8X", static_cast<unsigned>(address));
    EXPECT_EQ(gLines[0],
              std::string("[ERROR] - Section: ScryerLog.Done - Address: ") + upper + " - Message: \"broken 50%\"");
    // The yes answer leads to a second dialog, the one captioned Information.
    ASSERT_EQ(gBoxes.size(), 2u);
    EXPECT_EQ(gBoxes[0], "Probably internal bug|Error: 'broken 50%'\r\n\r\nThis is an internal ScryerLog bug.\r\n"
                         "Do you want to send the bug information to ScryerLog author?|42014");
    EXPECT_EQ(gBoxes[1].rfind("Information|", 0), 0u);
}

std::string gMailed;
// Read by mailBugFile to choose whether sending succeeds.
bool gMailSends = true;

TEST(InternalErrorWine, TheBugFileNamesWhatTheLibraryKnowsAndIsMailedOnYes)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string bugFile = exe;
    bugFile.replace(bugFile.size() - 4, 4, ".log");
    // What the library's start installs: the processed exception's class, places from the debug
    // data, the scanned stack, the mail program.
    InternalErrorSources sources;
    sources.processedExceptionClass = [] { return std::string("EConvertError"); };
    sources.placeOf = [](uintptr_t address, AddressPlace& place) {
        place = AddressPlace{address, 0x00400000, "ledger.exe", "Orders.cpp", "TOrders", "PostRange", "88", "2"};
        return true;
    };
    sources.callStack = [] {
        return std::vector<AddressPlace>{{0x00401010, 0x00400000, "ledger.exe", "Orders.cpp", "", "Run", "12", "0"}};
    };
    sources.mailBugFile = [](const std::string& path) {
        gMailed = path;
        return gMailSends;
    };
    // The same report runs twice, once with mailing succeeding and once with it failing. The file
    // and the captures are reset before each run.
    for (const bool sends : {true, false}) {
        DeleteFileA(bugFile.c_str());
        gLines.clear();
        gBoxes.clear();
        gMailed.clear();
        gMailSends = sends;
        // Installed per run and cleared after it, so later tests see the default sources.
        SetInternalErrorSources(sources);
        const FailureOutputReceivers developer{CatchLine, AnswerYes, Present};
        SetFailureOutputReceivers(&developer);
        SetCurrentExceptionAddress(0x00401234);
        try {
            throw std::runtime_error("the report could not be built");
        } catch (...) {
            ReportInternalError("702");
        }
        SetCurrentExceptionAddress(0);
        SetFailureOutputReceivers(nullptr);
        SetInternalErrorSources({});
        const std::string text = ReadWholeFile(bugFile);
        DeleteFileA(bugFile.c_str());
        for (const char* part :
             {"\r\nSection   : 702\r\nLastExcept: EConvertError\r\n",
              "\r\nAddress   : $00401234 - [00400000] ledger.exe - Orders.cpp - TOrders - PostRange - "
              "88[2]\r\n",
              "\r\nCall Stack: 00 $00401010 - [00400000] ledger.exe - Orders.cpp -  - Run - 12[0]\r\n"})
            EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
        // The mailer is given the bug file's path in both runs, because the dialog answer is yes
        // both times.
        EXPECT_EQ(gMailed, bugFile) << "mailed through the mail program";
        // Sent: nothing more to ask; not sent: the user is asked to send it by hand.
        ASSERT_EQ(gBoxes.size(), sends ? 1u : 2u);
        EXPECT_EQ(gBoxes[0].rfind("Probably internal bug|", 0), 0u);
        if (!sends) {
            EXPECT_EQ(gBoxes[1].rfind("Information|Please send the file", 0), 0u);
        }
    }
}

TEST(GuardedStepDeathTest, FaultIsReportedAsInternalErrorAndTheProgramGoesOn)
{
    // Runs in a child process, so the real access violation cannot take down the test runner. The
    // child exits 0 only if the single logged line matches, and the parent also matches the text
    // the child prints on stderr.
    EXPECT_EXIT(
        {
            SetFailureOutputReceivers(&kReceivers);
            SetCriticalErrorHook(ReportInternalError);
            bool aborted = false;
            try {
                // RunGuardedStep turns the fault into a call to the critical-error hook, here
                // ReportInternalError, and then throws EAbort. The reported section gains the
                // step's address in parentheses.
                RunGuardedStep(FaultingStep, "ScryerLog.Init");
            } catch (const EAbort&) {
                aborted = true;
            }
            char address[16];
            std::snprintf(address, sizeof address, "%8.8X",
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(FaultingStep)));
            const std::string expected =
                std::string("[ERROR] - Section: ScryerLog.Init (Address: ") + address + ") - Address: ";
            const bool ok = aborted && gLines.size() == 1 && gLines[0].rfind(expected, 0) == 0 &&
                            gLines[0].find("Message: \"Access violation at address ") != std::string::npos;
            std::fprintf(stderr, "%s %s\n", ok ? "reported" : "missing", gLines.empty() ? "" : gLines[0].c_str());
            std::fflush(stderr);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "reported \\[ERROR\\] - Section: ScryerLog.Init");
}

} // namespace
