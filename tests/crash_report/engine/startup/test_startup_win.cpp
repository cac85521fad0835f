// The crash-report library's start-up under Wine, on test modules of our own built like Ralvento:
// without an options block (and Ralvento itself) nothing is installed; with a block (as a
// resource or at the file's end) throws and faults are taken in, and unloading puts the process
// back as it was. The program-carried library runs as child processes.
#include "crash_report/base/SehGuard.h"
#include "crash_report/engine/ExceptionHandlers_win.h"
#include "crash_report/engine/OsExceptionObject_win.h"
#include "tests/crash_report/engine/startup/slt_view.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <httpext.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

// Keeps the trailing separator, for example "C:\t\crash.exe" gives "C:\t\"; with no separator,
// npos + 1 wraps to 0 and the result is empty.
std::string ProgramFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// A missing export gives a null pointer; the callers below call it without checking.
template <class F> F Export(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Reads the 32-bit NT headers at the DOS header's e_lfanew offset from the module base.
const IMAGE_NT_HEADERS32& Headers(HMODULE module)
{
    const auto base = reinterpret_cast<const uint8_t*>(module);
    return *reinterpret_cast<const IMAGE_NT_HEADERS32*>(base +
                                                        reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

// One bound import: the DLL and function names as written in the import table, and the address its
// slot holds now.
struct ImportSlot {
    std::string Dll, Name;
    void* Value;
};

// Every import slot of module that was bound by name.
std::vector<ImportSlot> ImportSlots(HMODULE module)
{
    std::vector<ImportSlot> slots;
    const auto base = reinterpret_cast<const uint8_t*>(module);
    const IMAGE_DATA_DIRECTORY& directory = Headers(module).OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor array ends at the first entry whose Name RVA is zero.
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); d->Name; ++d) {
        // Names come from OriginalFirstThunk when present; otherwise the FirstThunk array is read
        // for names too.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(
            base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        const auto* bound = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
        // The name and bound arrays are walked in step, so each name pairs with its slot; ordinal
        // imports have no name and are skipped.
        for (; names->u1.AddressOfData; ++names, ++bound) {
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            slots.push_back({reinterpret_cast<const char*>(base + d->Name), reinterpret_cast<const char*>(byName->Name),
                             reinterpret_cast<void*>(bound->u1.Function)});
        }
    }
    return slots;
}

// The kernel32 and msvcrt slots of module that do not hold what GetProcAddress gives.
std::vector<std::string> ChangedSystemSlots(HMODULE module)
{
    std::vector<std::string> changed;
    size_t checked = 0;
    for (const ImportSlot& slot : ImportSlots(module)) {
        // Only kernel32 and msvcrt slots are compared, matched case-insensitively.
        if (lstrcmpiA(slot.Dll.c_str(), "kernel32.dll") != 0 && lstrcmpiA(slot.Dll.c_str(), "msvcrt.dll") != 0)
            continue;
        ++checked;
        // The slot's expected value is whatever the loaded DLL exports under that name now.
        void* expected = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(slot.Dll.c_str()), slot.Name.c_str()));
        if (slot.Value != expected)
            changed.push_back(slot.Dll + "!" + slot.Name);
    }
    // Fewer than 20 checked slots counts as a failure, so a walk that found next to nothing cannot
    // pass with an empty list.
    if (checked < 20)
        changed.push_back("only " + std::to_string(checked) + " system slots found");
    return changed;
}

// Half-open range: start 0x1000 with length 0x10 accepts 0x1000 to 0x100F.
bool Inside(uint32_t address, uint32_t start, uint32_t length) { return address >= start && address < start + length; }

bool InsideImage(const void* address, HMODULE module)
{
    const auto a = reinterpret_cast<uintptr_t>(address), base = reinterpret_cast<uintptr_t>(module);
    // The image spans SizeOfImage bytes from the module base.
    return a >= base && a < base + Headers(module).OptionalHeader.SizeOfImage;
}

LPTOP_LEVEL_EXCEPTION_FILTER CurrentFilter()
{
    // The setter returns the previous filter, so the current one is read by setting null briefly
    // and then putting it back.
    const LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(current);
    return current;
}

// Called with address 16, this gives a write access violation at 0x10 inside this program's image.
__attribute__((noinline)) void WriteNear(volatile int* at) { *at = 1; }

// An access violation in this program, caught by a guard of its own.
bool HostGuardedFault()
{
    return scryer::Guarded([] { WriteNear(reinterpret_cast<volatile int*>(16)); }) == scryer::GuardResult::Fault;
}

// One of the test modules, loaded for the test and unloaded after it.
class TestModule {
public:
    // Loads from this program's folder; a failed load leaves a null handle, which each test
    // asserts against.
    explicit TestModule(const std::string& name) : module_(LoadLibraryA((ProgramFolder() + name).c_str())) {}
    ~TestModule() { Unload(); }
    void Unload()
    {
        if (module_)
            FreeLibrary(module_);
        // Clearing the handle makes a later Unload, including the destructor's, do nothing.
        module_ = nullptr;
    }
    HMODULE Handle() const { return module_; }
    SltView View() const
    {
        SltView view{};
        // Every wrapper looks its export up by name on each call and calls it with __stdcall.
        Export<void(__stdcall*)(SltView*)>(module_, "SltState")(&view);
        return view;
    }
    SltThrow ThrowAndCatch() const
    {
        SltThrow result{};
        Export<void(__stdcall*)(SltThrow*)>(module_, "SltThrowAndCatch")(&result);
        return result;
    }
    SltFault FaultAndCatch() const
    {
        SltFault result{};
        Export<void(__stdcall*)(SltFault*)>(module_, "SltFaultAndCatch")(&result);
        return result;
    }
    bool GuardedFault() const { return Export<BOOL(__stdcall*)()>(module_, "SltGuardedFault")(); }
    void Raise(uint32_t code) const { Export<void(__stdcall*)(uint32_t)>(module_, "SltRaise")(code); }
    void GeneralRaise(DWORD code, DWORD flags, DWORD count, DWORD esp, const ULONG_PTR* arguments) const
    {
        using GeneralRaiseFn = void(__stdcall*)(DWORD, DWORD, DWORD, DWORD, const ULONG_PTR*);
        Export<GeneralRaiseFn>(module_, "ScryerLog_CallGeneralRaise")(code, flags, count, esp, arguments);
    }
    void Unwind() const { Export<void(__stdcall*)()>(module_, "SltUnwind")(); }
    void WriteStdout(const char* text) const { Export<BOOL(__stdcall*)(const char*)>(module_, "SltWriteStdout")(text); }
    std::string LastHtmlPage() const
    {
        char page[256];
        Export<void(__stdcall*)(char*, int)>(module_, "SltLastHtmlPage")(page, sizeof page);
        // Relies on the export to terminate the text within the 256-byte buffer.
        return page;
    }
    // The export other modules hand OS exceptions to; the object it returns is ours to free.
    std::unique_ptr<std::exception> ExceptObject(EXCEPTION_RECORD& record, CONTEXT& context, bool notify) const
    {
        using ExceptObjectFn = void*(__stdcall*)(EXCEPTION_RECORD*, CONTEXT*, BOOL);
        void* object = Export<ExceptObjectFn>(module_, "ScryerLog_CallExceptObject")(&record, &context, notify);
        // A null result stays null through both static casts; otherwise the object is freed
        // through std::exception's virtual destructor.
        return std::unique_ptr<std::exception>(static_cast<std::exception*>(static_cast<orv::EExternal*>(object)));
    }
    // A request to the module's web entry; what it wrote through the server's WriteClient.
    std::string ServeRequest(EXTENSION_CONTROL_BLOCK& block) const
    {
        // Clears the text from any earlier request, so each call returns only what this request
        // wrote.
        served_.clear();
        block = EXTENSION_CONTROL_BLOCK{};
        block.cbSize = sizeof block;
        // ConnID carries this object so the static WriteClient callback can find served_.
        block.ConnID = const_cast<TestModule*>(this);
        block.WriteClient = &ServerWriteClient;
        Export<DWORD(WINAPI*)(EXTENSION_CONTROL_BLOCK*)>(module_, "HttpExtensionProc")(&block);
        return served_;
    }

private:
    // Appends exactly *bytes bytes and always reports success.
    static BOOL WINAPI ServerWriteClient(HCONN connection, LPVOID buffer, LPDWORD bytes, DWORD)
    {
        static_cast<const TestModule*>(connection)->served_.append(static_cast<const char*>(buffer), *bytes);
        return TRUE;
    }

    HMODULE module_;
    // Mutable because the const ServeRequest fills it through the callback.
    mutable std::string served_;
};

void* ImportSlotValue(HMODULE module, const char* name)
{
    // Returns the first slot with this name in any DLL, or null when none matches.
    for (const ImportSlot& slot : ImportSlots(module))
        if (slot.Name == name)
            return slot.Value;
    return nullptr;
}

// --- the first-chance codes and the objects made for OS exceptions

TEST(FirstChance, TakesTheSystemFaultRangeOnly)
{
    // Each taken code sits next to an untaken neighbour, for example 0xC000013A taken and
    // 0xC000013B not, so both edges of the accepted range are checked.
    const struct {
        DWORD code;
        bool taken;
    } cases[] = {
        {0xC0000005, true},  {0xC00000FD, true},  {0xC0000094, true},  {0xC000013A, true},
        {0xC0000004, false}, {0xC000013B, false}, {0x406D1388, false}, // thread name for a debugger
        {0x40010006, false}, {0x4001000A, false},                      // debugger output
        {0x0EEDFADE, false}, {0xE06D7363, false}, {0x80000003, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scryer::IsTakenInFirstChance(c.code), c.taken) << std::hex << c.code;
}

// What reaches the unhandled-exception filter is reported whatever its code (a breakpoint, a
// foreign run time's exception), but a thread name given to a debugger.
TEST(UnhandledFilter, TakesEveryCodeButAThreadName)
{
    // Every code in this list must be taken; 0x406D1388 is the only one expected to be refused.
    for (DWORD code : {0xC0000005u, 0xC00000FDu, 0xC000001Du, 0x80000003u, 0xE06D7363u, 0xC0000420u, 0x20474343u})
        EXPECT_TRUE(scryer::IsTakenWhenUnhandled(code)) << std::hex << code;
    EXPECT_FALSE(scryer::IsTakenWhenUnhandled(0x406D1388));
}

TEST(OsExceptionObject, EachCodeGetsItsClassOfTheExternalFamily)
{
    const struct {
        DWORD code;
        const std::type_info& type;
        const char* message;
    } cases[] = {
        {EXCEPTION_STACK_OVERFLOW, typeid(orv::EStackOverflow), "Stack overflow"},
        {EXCEPTION_INT_DIVIDE_BY_ZERO, typeid(orv::EDivByZero), "Division by zero"},
        {EXCEPTION_INT_OVERFLOW, typeid(orv::EIntOverflow), "Integer overflow"},
        {EXCEPTION_FLT_DIVIDE_BY_ZERO, typeid(orv::EZeroDivide), "Floating point division by zero"},
        {EXCEPTION_FLT_INVALID_OPERATION, typeid(orv::EInvalidOp), "Invalid floating point operation"},
        {EXCEPTION_PRIV_INSTRUCTION, typeid(orv::EPrivilege), "Privileged instruction"},
        {STATUS_CONTROL_C_EXIT, typeid(orv::EControlC), "Control-C hit"},
        {0xC0000420, typeid(orv::EExternalException), "External exception C0000420 at address 00401000"},
    };
    // Each code is checked twice: once as an exception_ptr rethrown and caught as EExternal, and
    // once as a raw object owned here.
    for (const auto& c : cases) {
        EXCEPTION_RECORD record{};
        record.ExceptionCode = c.code;
        // This address shows up as 00401000 in the message expected for the unnamed code.
        record.ExceptionAddress = reinterpret_cast<void*>(0x401000);
        CONTEXT context{};
        const std::exception_ptr object = scryer::MakeOsExceptionObject(record, context);
        EXPECT_TRUE(scryer::IsOsExceptionObject(object));
        try {
            std::rethrow_exception(object);
        } catch (const orv::EExternal& e) {
            EXPECT_EQ(typeid(e), c.type) << std::hex << c.code;
            EXPECT_STREQ(e.what(), c.message);
        }
        std::unique_ptr<orv::EExternal> owned(scryer::NewOsExceptionObject(record));
        EXPECT_EQ(typeid(*owned), c.type);
    }
    // Objects that are not made for OS exceptions, even ones from the same exception family, must
    // not be recognised.
    EXPECT_FALSE(scryer::IsOsExceptionObject(std::make_exception_ptr(orv::Exception("program's own"))));
    EXPECT_FALSE(scryer::IsOsExceptionObject(std::make_exception_ptr(42)));
}

TEST(OsExceptionObject, AccessViolationNamesModuleAccessAndTarget)
{
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void*>(&WriteNear);
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = 1;
    record.ExceptionInformation[1] = 0x10;
    char address[16];
    // Formats the faulting address as eight upper-case hex digits, the way the message writes it.
    std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(&WriteNear)));
    EXPECT_EQ(scryer::OsExceptionMessage(record), std::string("Access violation at address ") + address +
                                                      " in module 'crash_startup_wine.exe'. Write of address 00000010");
    // A zero first parameter turns "Write" into "Read", and a null address gives an empty module
    // name.
    record.ExceptionInformation[0] = 0;
    record.ExceptionAddress = nullptr;
    EXPECT_EQ(scryer::OsExceptionMessage(record),
              "Access violation at address 00000000 in module ''. Read of address 00000010");
}

// --- without an options block: nothing installed

class InactiveModule : public ::testing::TestWithParam<const char*> {};

TEST_P(InactiveModule, LeavesEveryImportSlotAndTheProcessAsTheSystemMadeThem)
{
    // Read before loading so the comparison after the load can tell whether the module left the
    // filter unchanged.
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = CurrentFilter();
    TestModule module(GetParam());
    ASSERT_NE(module.Handle(), nullptr) << GetLastError();
    const std::vector<std::string> changed = ChangedSystemSlots(module.Handle());
    // The streamed message is evaluated only on failure, when changed is non-empty, so front() is
    // valid there.
    EXPECT_TRUE(changed.empty()) << changed.front();
    EXPECT_EQ(CurrentFilter(), filter);
}

// Both modules must load without installing anything.
INSTANTIATE_TEST_SUITE_P(Startup, InactiveModule, ::testing::Values("slt_inactive.dll", "Ralvento.dll"));

TEST(InactiveModule, ThrowsAndFaultsLeaveNothingBehind)
{
    TestModule module("slt_inactive.dll");
    ASSERT_NE(module.Handle(), nullptr);
    const SltThrow thrown = module.ThrowAndCatch();
    EXPECT_NE(thrown.Caught, 0u);
    const SltFault fault = module.FaultAndCatch();
    // The module's own conversion still catches the fault as an access violation.
    EXPECT_EQ(fault.CaughtAsAccessViolation, 1u) << "the fault bridge works without the library";
    EXPECT_TRUE(module.GuardedFault());
    EXPECT_TRUE(HostGuardedFault());
    const SltView view = module.View();
    EXPECT_EQ(view.Initialized, 0);
    EXPECT_EQ(view.HooksLive, 0);
    EXPECT_EQ(view.WebErrorOutputInstalled, 0);
    EXPECT_EQ(view.RaisesTakenIn, 0u);
    EXPECT_EQ(view.FaultsTakenIn, 0u);
    // With no library running, no raise record is ever kept, so the code stays 0.
    EXPECT_EQ(view.Code, 0u) << "no raise kept";
    EXPECT_EQ(view.FaultCode, 0u);
    EXPECT_EQ(view.Notified, 0u);

    EXTENSION_CONTROL_BLOCK block;
    EXPECT_EQ(module.ServeRequest(block), "<html>probe</html>");
    // The WriteClient pointer still points into this program, so the module did not replace the
    // callback.
    EXPECT_TRUE(InsideImage(reinterpret_cast<void*>(block.WriteClient), GetModuleHandleA(nullptr)));
    // Nothing is kept, so the page reads as empty.
    EXPECT_EQ(module.LastHtmlPage(), "");
    module.Unwind();
    EXPECT_EQ(module.View().Notified, 0u);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    CONTEXT context{};
    // Without the library, the export makes no object and returns null.
    EXPECT_EQ(module.ExceptObject(record, context, true), nullptr);
}

// --- with an options block: installed while loaded, gone after

class ActiveModule : public ::testing::TestWithParam<const char*> {};

TEST_P(ActiveModule, InstallsProcessHandlersAndPutsEverythingBackWhenUnloaded)
{
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = CurrentFilter();
    // The host's import slots are captured before the load so they can be compared slot by slot
    // after the unload.
    const std::vector<ImportSlot> hostSlots = ImportSlots(GetModuleHandleA(nullptr));
    TestModule module(GetParam());
    ASSERT_NE(module.Handle(), nullptr) << GetLastError();
    SltView view = module.View();
    EXPECT_EQ(view.Initialized, 1);
    EXPECT_EQ(view.HooksLive, 1);
    EXPECT_EQ(view.WebErrorOutputInstalled, 1);
    EXPECT_EQ(view.MainModuleHasLibrary, 0);
    EXPECT_EQ(view.ModuleLoading, 0) << "the module's steps have all started";
    // While the module is loaded, the process filter points into the module's image.
    EXPECT_TRUE(InsideImage(reinterpret_cast<void*>(CurrentFilter()), module.Handle()));
    // The first-chance handler is the process's: it sees this program's faults too (a guard of
    // this program is not one of the module's own).
    ASSERT_TRUE(HostGuardedFault());
    // One fault in this program raises the module's fault count by exactly one.
    EXPECT_EQ(module.View().FaultsTakenIn, view.FaultsTakenIn + 1);

    module.Unload();
    EXPECT_EQ(CurrentFilter(), filter);
    const std::vector<ImportSlot> after = ImportSlots(GetModuleHandleA(nullptr));
    // ImportSlots walks the table in a fixed order, so equal sizes allow comparison by index.
    ASSERT_EQ(after.size(), hostSlots.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].Value, hostSlots[i].Value) << after[i].Name;
    // After the unload the host's guard must still take its own fault.
    EXPECT_TRUE(HostGuardedFault()) << "no handler of the unloaded module is left";
}

TEST_P(ActiveModule, ThrowIsTakenInOnceWithItsRaiseAddressAndRegisters)
{
    TestModule module(GetParam());
    ASSERT_NE(module.Handle(), nullptr);
    const SltView before = module.View();
    const SltThrow thrown = module.ThrowAndCatch();
    const SltView view = module.View();
    EXPECT_EQ(view.RaisesTakenIn - before.RaisesTakenIn, 1u);
    // A caught throw is kept with code 0x0EEDFADE, flags 1 and seven parameters.
    EXPECT_EQ(view.Code, 0x0EEDFADEu);
    EXPECT_EQ(view.Flags, 1u);
    ASSERT_EQ(view.ParameterCount, 7u);
    EXPECT_EQ(view.Parameters[0], view.Address);
    EXPECT_EQ(view.Parameters[1], thrown.Caught) << "the thrown object";
    // The raise address lies 5 bytes past a point inside the throwing function; for example,
    // Address 0x10001005 must put 0x10001000 inside Function..Function+Length.
    EXPECT_TRUE(Inside(view.Address - 5, thrown.Function, thrown.Length))
        << std::hex << view.Address << " outside " << thrown.Function << "+" << thrown.Length;
    // Eip is 5 below the raise address, Eax holds the thrown object, Edx holds the raise address
    // and Esp equals the seventh parameter.
    EXPECT_EQ(view.Eip, view.Address - 5);
    EXPECT_EQ(view.Eax, thrown.Caught);
    EXPECT_EQ(view.Edx, view.Address);
    EXPECT_EQ(view.Esp, view.Parameters[6]);
    EXPECT_EQ(view.Notified, before.Notified) << "a caught throw is not dispatched";
}

TEST_P(ActiveModule, FaultIsSeenFirstThenTurnedIntoAccessViolationByTheBridge)
{
    TestModule module(GetParam());
    ASSERT_NE(module.Handle(), nullptr);
    const SltView before = module.View();
    const SltFault fault = module.FaultAndCatch();
    const SltView view = module.View();
    EXPECT_EQ(fault.CaughtAsAccessViolation, 1u);
    EXPECT_EQ(std::string(fault.Message).rfind("Access violation at address ", 0), 0u) << fault.Message;
    // The fault is seen once in the first chance, and the bridge's own throw counts as one raise.
    EXPECT_EQ(view.FaultsTakenIn - before.FaultsTakenIn, 1u);
    EXPECT_EQ(view.FaultCode, 0xC0000005u);
    EXPECT_TRUE(Inside(view.FaultAddress, fault.Function, fault.Length))
        << std::hex << view.FaultAddress << " outside " << fault.Function << "+" << fault.Length;
    EXPECT_EQ(view.RaisesTakenIn - before.RaisesTakenIn, 1u) << "the bridge's throw";
    EXPECT_EQ(view.Notified, before.Notified);
}

TEST_P(ActiveModule, FaultInsideTheLibrarysOwnGuardStaysWithTheGuard)
{
    TestModule module(GetParam());
    ASSERT_NE(module.Handle(), nullptr);
    const SltView before = module.View();
    EXPECT_TRUE(module.GuardedFault());
    // A fault inside the library's own guard leaves the fault count where it was.
    EXPECT_EQ(module.View().FaultsTakenIn, before.FaultsTakenIn);
}

TEST_P(ActiveModule, HooksItsOwnKernel32SlotsAndItsWebEntry)
{
    TestModule module(GetParam());
    ASSERT_NE(module.Handle(), nullptr);
    // Each named slot now points into the module's own image, so these imports go through the
    // module.
    for (const char* name : {"RaiseException", "RtlUnwind", "WriteFile"})
        EXPECT_TRUE(InsideImage(ImportSlotValue(module.Handle(), name), module.Handle())) << name;

    // The web entry: the server's WriteClient gets the page, and the library keeps it.
    EXTENSION_CONTROL_BLOCK block;
    EXPECT_EQ(module.ServeRequest(block), "<html>probe</html>");
    // This time the WriteClient pointer was replaced by one inside the module, which is how the
    // page is kept.
    EXPECT_TRUE(InsideImage(reinterpret_cast<void*>(block.WriteClient), module.Handle()));
    EXPECT_EQ(module.LastHtmlPage(), "<html>probe</html>");
    // A CGI program's standard output.
    SetEnvironmentVariableA("REQUEST_METHOD", "GET");
    module.WriteStdout("<p>cgi output</p>\n");
    SetEnvironmentVariableA("REQUEST_METHOD", nullptr);
    EXPECT_EQ(module.LastHtmlPage(), "<p>cgi output</p>\n");
    module.WriteStdout("not a CGI program now\n");
    EXPECT_EQ(module.LastHtmlPage(), "<p>cgi output</p>\n");
}

TEST_P(ActiveModule, RaisesFromOtherModulesAreTakenInButThreadNamesAndUnwindsAreNotDispatched)
{
    TestModule module(GetParam());
    ASSERT_NE(module.Handle(), nullptr);
    const SltView before = module.View();
    // A thread-name raise leaves the kept code and the notify count unchanged.
    module.Raise(0x406D1388); // a thread's name for a debugger, through the module's import
    SltView view = module.View();
    EXPECT_EQ(view.Code, before.Code);
    EXPECT_EQ(view.Notified, before.Notified);

    // Another module hands a C++ raise on: the record and the registers are built from it.
    const ULONG_PTR arguments[7] = {0x401005, 0x2000, 1, 2, 3, 0x12FF00, 0x12FE00};
    module.GeneralRaise(0x0EEDFADE, 1, 7, 0x12FE00, arguments);
    view = module.View();
    EXPECT_EQ(view.RaisesTakenIn, before.RaisesTakenIn + 1);
    EXPECT_EQ(view.Code, 0x0EEDFADEu);
    EXPECT_EQ(view.Address, 0x401005u);
    EXPECT_EQ(view.Eip, 0x401000u);
    EXPECT_EQ(view.Eax, 0x2000u);
    EXPECT_EQ(view.Edx, 0x401005u);
    EXPECT_EQ(view.Esp, 0x12FE00u);
    EXPECT_EQ(view.Notified, before.Notified);

    // An access violation a handler of the module unwinds is handed over as handled.
    module.Unwind();
    view = module.View();
    EXPECT_EQ(view.Notified, before.Notified + 1);
    EXPECT_EQ(view.LastNotifiedHandled, 1);
    EXPECT_EQ(view.LastNotifiedLanguage, 0);
}

TEST_P(ActiveModule, OsExceptionsFromOtherModulesBecomeObjectsAndAreNotifiedOffTheMainThread)
{
    TestModule module(GetParam());
    ASSERT_NE(module.Handle(), nullptr);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void*>(&WriteNear);
    record.NumberParameters = 2;
    // ExceptionInformation[0] stays 0, so this is a read of address 0x10.
    record.ExceptionInformation[1] = 0x10;
    CONTEXT context{};
    context.Eip = reinterpret_cast<DWORD>(&WriteNear);
    context.Esp = 0x12FD00;
    const SltView before = module.View();
    // The thread that loaded the module is the library's main thread there: only remembered.
    std::unique_ptr<std::exception> object = module.ExceptObject(record, context, true);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(std::string(object->what()).rfind("Access violation at address ", 0), 0u) << object->what();
    SltView view = module.View();
    EXPECT_EQ(view.Code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(view.Eip, context.Eip);
    EXPECT_EQ(view.Esp, 0x12FD00u);
    EXPECT_EQ(view.Notified, before.Notified);
    // Another thread: notified.
    std::thread([&] { module.ExceptObject(record, context, true); }).join();
    EXPECT_EQ(module.View().Notified, before.Notified + 1);
    // With notify false, no notification happens even off the main thread.
    std::thread([&] { module.ExceptObject(record, context, false); }).join();
    EXPECT_EQ(module.View().Notified, before.Notified + 1) << "notify off";
}

// Both variants carry an options block, so both must behave the same.
INSTANTIATE_TEST_SUITE_P(Startup, ActiveModule, ::testing::Values("slt_active.dll", "slt_eof.dll"));

// --- the program carries the library: child processes

struct ChildRun {
    DWORD ExitCode = 0;
    std::string Output;
};

// The child writes standard output and standard error to an inheritable temp file. If it has not
// ended after 60 s, it is killed with 0xDEAD. If it cannot start, the exit code stays 0xFFFFFFFF
// and the output is whatever the empty file holds.
ChildRun RunHost(const std::string& arguments)
{
    const std::string folder = ProgramFolder();
    char temp[MAX_PATH], file[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    GetTempFileNameA(temp, "slt", 0, file);
    // The handle is made inheritable and CreateProcessA is passed TRUE for inheritance, so the
    // child writes into this file.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(file, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = out;
    start.hStdError = out;
    PROCESS_INFORMATION process{};
    // The command is passed through data() because CreateProcessA needs a writable command-line
    // buffer.
    std::string command = "\"" + folder + "slt_host.exe\" " + arguments;
    ChildRun run;
    run.ExitCode = 0xFFFFFFFF;
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &start, &process)) {
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 0xDEAD);
        GetExitCodeProcess(process.hProcess, &run.ExitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out);
    // The file is read whole after this handle is closed, then deleted.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    run.Output = text.str();
    in.close();
    DeleteFileA(file);
    return run;
}

TEST(ActiveProgram, TakesItsOwnThrowsIn)
{
    const ChildRun run = RunHost("throw");
    EXPECT_EQ(run.ExitCode, 0u) << run.Output;
    EXPECT_NE(run.Output.find("took 1, object same"), std::string::npos) << run.Output;
}

TEST(ActiveProgram, UncaughtExceptionReachesTheTerminateHandlerBeforeAnyUnwinding)
{
    const ChildRun run = RunHost("terminate");
    EXPECT_EQ(run.ExitCode, 1u) << run.Output;
    // Language 1 and unhandled 1, together with the thrower's frames still being present, show the
    // report came before any unwinding.
    EXPECT_NE(run.Output.find("notified Exception language=1 handled=0 unhandled=1"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("thrower below us, not unwound"), std::string::npos) << run.Output;
}

TEST(ActiveProgram, UnhandledFaultReachesTheFilterAsAccessViolationThenTheFilterBefore)
{
    const ChildRun run = RunHost("fault");
    EXPECT_EQ(run.ExitCode, EXCEPTION_ACCESS_VIOLATION) << run.Output;
    // The child's exit code equals the access-violation code itself.
    const size_t notified = run.Output.find("notified EAccessViolation language=0 handled=0 unhandled=1");
    EXPECT_NE(notified, std::string::npos) << run.Output;
    // Searching from the notification's position requires "filter before ran" to appear after it.
    EXPECT_NE(run.Output.find("filter before ran", notified), std::string::npos) << run.Output;
}

TEST(ActiveProgram, RunTimeThrowsAndHandledReportsAndThreadEnds)
{
    const struct {
        const char* mode;
        DWORD exitCode;
        const char* seen;
    } cases[] = {
        {"library", 0, "took 1"}, // std::vector::at throws inside the C++ run time
        {"handled", 0, "notified Exception language=1 handled=1 unhandled=0"},
        // Thread tracking's start procedure catches what the thread's routine lets escape and
        // ends the thread with 1, before the terminate handler could see it.
        {"thread", 0, "thread ended with 1, process lives"},
    };
    // Every mode must end with its expected exit code and print its own line.
    for (const auto& c : cases) {
        const ChildRun run = RunHost(c.mode);
        EXPECT_EQ(run.ExitCode, c.exitCode) << c.mode << ": " << run.Output;
        EXPECT_NE(run.Output.find(c.seen), std::string::npos) << c.mode << ": " << run.Output;
    }
    // The thread's exception is reported from the catch of its start procedure, once its frames
    // are unwound.
    const std::string thread = RunHost("thread").Output;
    EXPECT_NE(thread.find("notified Exception language=1 handled=0 unhandled=1"), std::string::npos) << thread;
    EXPECT_NE(thread.find(", unwound"), std::string::npos) << thread;
    // The rethrown exception once, at its last catch; the next exception again.
    const std::string handled = RunHost("handled").Output;
    // The second search starts just past the first match; a second match must exist and a third
    // must not, so exactly two handled reports appear.
    const size_t first = handled.find("handled=1");
    const size_t second = handled.find("handled=1", first + 1);
    EXPECT_NE(second, std::string::npos) << handled;
    EXPECT_EQ(handled.find("handled=1", second + 1), std::string::npos) << "one report per exception: " << handled;
}

TEST(ActiveProgram, LibraryInAModuleHandsItsThrowsOnToTheProgram)
{
    // Loads slt_active.dll in a program that carries the library itself; the module must hand its
    // throws on, while thread-name raises are not taken.
    const ChildRun run = RunHost("forward slt_active.dll");
    EXPECT_EQ(run.ExitCode, 0u) << run.Output;
    EXPECT_NE(run.Output.find("dll active=1 main-has-library=1"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("program took 1, object same"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("program took thread name 0, other raise 1"), std::string::npos) << run.Output;
}

} // namespace
