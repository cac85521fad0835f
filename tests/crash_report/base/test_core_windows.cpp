// The crash-report library's Windows routines, under Wine: memory, settings, windows, clipboard,
// the shared options mapping across modules, and the restart. Window tests need an X display.
#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/Clipboard.h"
#include "crash_report/base/CurrentTib_win.h"
#include "crash_report/base/EmergencyMemory.h"
#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/MailDate.h"
#include "crash_report/base/Monitors.h"
#include "crash_report/base/ProcessChecks.h"
#include "crash_report/base/ProcessWindows.h"
#include "crash_report/base/ReadableMemory.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/base/SettingsAccess.h"
#include "crash_report/base/SystemCharset.h"
#include "crash_report/base/SystemNames.h"
#include "crash_report/base/WindowsVersion.h"
#include "crash_report/options/SharedOptionsMapping.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/ui/ListColumn.h"
#include "crash_report/ui/RichEdit.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

using namespace scryer;

// Turns a pointer or handle into the integer form that the library's memory, handle and window
// functions take.
uintptr_t AsValue(const void* p) { return reinterpret_cast<uintptr_t>(p); }

std::string FolderOfThisProgram()
{
    char name[MAX_PATH];
    // With a null module handle this is the running test program's own path, and `length` is the
    // count of characters written, so the string is built from it without relying on a terminator.
    const DWORD length = GetModuleFileNameA(nullptr, name, MAX_PATH);
    std::string path(name, length);
    // Keeps everything before the last backslash, so "C:\t\x.exe" gives "C:\t"; if there is no
    // backslash, `find_last_of` gives npos and the whole path is kept.
    return path.substr(0, path.find_last_of('\\'));
}

// `lstrcmpiA` ignores case, so two spellings of the same folder that differ only in letter case
// still match.
bool SameFolder(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

std::string TempFileName(const char* stem)
{
    // The process id is appended so that separate runs get separate names; for example, stem
    // "scryer-settings" in process 1234 gives "<temp>\scryer-settings1234".
    return IncludeTrailingBackslash(TempFolder()) + stem + std::to_string(GetCurrentProcessId());
}

// ---- Memory --------------------------------------------------------------------------------------

TEST(ReadableMemoryWin, CountsAdjacentRegionsAndStopsAtGuardOrNoAccess)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    // All four pages are reserved in one call so that the regions are adjacent; only the first
    // three are committed below, and the fourth stays reserved.
    char* base = static_cast<char*>(VirtualAlloc(nullptr, 4 * page, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(VirtualAlloc(base, 3 * page, MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    // Three regions: read-write, read-only, then no access; the fourth page is only reserved.
    ASSERT_TRUE(VirtualProtect(base + page, page, PAGE_READONLY, &old));
    ASSERT_TRUE(VirtualProtect(base + 2 * page, page, PAGE_NOACCESS, &old));
    // The count runs through the read-write and read-only pages and stops at the third page: with
    // 4096-byte pages, that is 8192.
    EXPECT_EQ(ReadableBytes(base, 4 * page), 2 * page);
    // The count is taken from the start pointer, so starting 10 bytes in gives 8192 - 10 = 8182.
    EXPECT_EQ(ReadableBytes(base + 10, 2 * page), 2 * page - 10);
    EXPECT_TRUE(IsReadable(base + page, page));
    // One byte more than the read-only page reaches into the no-access page, so the whole range is
    // not readable.
    EXPECT_FALSE(IsReadable(base + page, page + 1));

    ASSERT_TRUE(VirtualProtect(base + page, page, PAGE_READONLY | PAGE_GUARD, &old));
    // With the guard flag added, the second page no longer counts, so the run ends after the first
    // page.
    EXPECT_EQ(ReadableBytes(base, 4 * page), page);
    EXPECT_EQ(ReadableBytes(base + 3 * page, 16), 0u); // reserved, never committed
    char byte;
    // `SafeRead` reports failure on the no-access page instead of letting the read fault.
    EXPECT_FALSE(SafeRead(&byte, base + 2 * page, 1));
    // A size of 0 with `MEM_RELEASE` frees the whole reservation made by the first `VirtualAlloc`.
    VirtualFree(base, 0, MEM_RELEASE);
}

TEST(ReadableMemoryWin, EmergencyReserveHasNoAccess)
{
    ASSERT_TRUE(ReserveEmergencyMemory());
    const void* reserve = EmergencyMemory();
    MEMORY_BASIC_INFORMATION info;
    ASSERT_EQ(VirtualQuery(reserve, &info, sizeof info), sizeof info);
    // The reserve is only reserved address space, never committed, so touching any of it faults;
    // this is also why `IsValidObject` rejects it.
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_RESERVE));
    EXPECT_GE(info.RegionSize, kEmergencyReserveSize);
    EXPECT_FALSE(IsValidObject(reserve));
    ReleaseEmergencyMemory();
    // After release, the accessor gives null.
    EXPECT_EQ(EmergencyMemory(), nullptr);
}

// The guard takes a fault in the middle of a step, the thread goes on after RunGuarded, and the
// exception-registration chain is as it was.
TEST(SehGuardWin, AccessViolationResumesAtTheGuard)
{
    // Records the head of the thread's exception-registration chain, read from the thread
    // information block, so the test can tell whether `Guarded` left a frame of its own linked in.
    const void* chainBefore = CurrentTib()->ExceptionList;
    int reached = 0;
    GuardFault fault;
    const GuardResult result = Guarded(
        [&] {
            reached = 1;
            *reinterpret_cast<volatile int*>(AsValue(EmergencyMemory()) | 0x10) = 5; // null or no access
            reached = 2;
        },
        &fault);
    EXPECT_EQ(result, GuardResult::Fault);
    // `reached` stays at 1 because the store after the faulting write never runs.
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(fault.Code, static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_EQ(CurrentTib()->ExceptionList, chainBefore);
    EXPECT_FALSE(InsideSehGuard());
}

// ---- Processes and threads ---------------------------------------------------------------------------

DWORD WINAPI WaitForEvent(void* event) { return WaitForSingleObject(static_cast<HANDLE>(event), INFINITE); }

TEST(ProcessChecksWin, HandlesThreadsAndStack)
{
    // A manual-reset event, so one `SetEvent` releases the waiting thread.
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, WaitForEvent, stop, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(IsValidHandle(AsValue(thread)));
    EXPECT_TRUE(IsThreadRunning(AsValue(thread)));
    SetEvent(stop);
    WaitForSingleObject(thread, INFINITE);
    // Once the thread has ended, its handle is still open and valid, but the thread no longer
    // counts as running.
    EXPECT_FALSE(IsThreadRunning(AsValue(thread)));
    CloseHandle(thread);
    CloseHandle(stop);
    // Once the handle is closed, the same value no longer counts as a handle.
    EXPECT_FALSE(IsValidHandle(AsValue(thread)));
    EXPECT_FALSE(IsDebuggerAttached());
    const uintptr_t top = StackTop();
    const uintptr_t here = StackPointer();
    // The stack grows downward, so its top lies above the current stack pointer, and the pointer
    // is expected to be within 16 MiB below the top.
    EXPECT_GT(top, here);
    EXPECT_GT(here, top - 16 * 1024 * 1024);
}

// ---- Names, versions, dates, charset ----------------------------------------------------------------

TEST(EnvironmentWin, NamesVersionDateAndCharset)
{
    EXPECT_FALSE(ComputerNameText().empty());
    EXPECT_FALSE(UserNameText().empty());
    EXPECT_EQ(ComputerNameForFiles(), FileNameSafeText(ComputerNameText()));
    const std::string version = WindowsVersionText();
    // `rfind` with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(version.rfind("Microsoft Windows ", 0), 0u);
    EXPECT_GT(version.size(), std::strlen("Microsoft Windows ")) << version;
    EXPECT_FALSE(WindowsBuildText().empty());
    // Adding 0.5 of a day to the encoded date gives 12 hours, which is where the 12:00:00 in the
    // pattern comes from; the zone is only required to be a sign and four digits.
    EXPECT_TRUE(std::regex_match(MailDateText(orv::EncodeDate(2026, 1, 15) + 0.5),
                                 std::regex("Thu, 15 Jan 2026 12:00:00 [+-][0-9]{4}")));
    // Wine's zone follows TZ of the host; with TZ=UTC it is +0000.
    char tz[32] = {};
    if (GetEnvironmentVariableA("TZ", tz, sizeof tz) && std::string(tz) == "UTC") {
        EXPECT_EQ(LocalBiasMinutesAt(orv::EncodeDate(2026, 7, 1)), 0);
    }
    EXPECT_EQ(SystemAnsiCharset(), 0); // code page 1252
    EXPECT_TRUE(IsVistaOrLater());
}

// ---- Files and settings --------------------------------------------------------------------------------

TEST(FilesWin, ModuleNameLongNameDatesAndWritablePaths)
{
    const std::string program = ModuleFileName(0);
    // Module 0 names the running program, so its file name ends in ".exe".
    EXPECT_EQ(program.substr(program.size() - 4), ".exe");
    EXPECT_TRUE(ModuleHasFileName(0));

    const std::string folder = TempFileName("Scryer Long Folder ");
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string file = folder + "\\a long file name.txt";
    std::ofstream(file) << "x";
    char shortName[MAX_PATH];
    ASSERT_GT(GetShortPathNameA(file.c_str(), shortName, MAX_PATH), 0u);
    // Only when the file system made an 8.3 alias containing a tilde does this check that the
    // alias expands back to the long name; otherwise the short and long names are the same.
    if (std::string(shortName).find('~') != std::string::npos) {
        EXPECT_EQ(LongFileName(shortName), LongFileName(file));
    }
    // A path through a folder that does not exist comes back unchanged.
    EXPECT_EQ(LongFileName(folder + "\\MISSIN~1\\x"), folder + "\\MISSIN~1\\x");

    SYSTEMTIME now;
    GetLocalTime(&now);
    const orv::DateTime stamp = FileDateTime(file);
    // Dates are fractions of a day, so 2/1440 of a day is a two-minute tolerance; the file's stamp
    // is compared with the local clock.
    EXPECT_NEAR(stamp,
                orv::EncodeDate(now.wYear, now.wMonth, now.wDay) +
                    orv::EncodeTime(now.wHour, now.wMinute, now.wSecond, 0),
                2.0 / 1440);
    // A missing file gives a date of 0.
    EXPECT_EQ(FileDateTime(folder + "\\missing.txt"), 0);

    EXPECT_TRUE(CanReadFile(file));
    EXPECT_TRUE(CanWriteFile(file));
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_FALSE(CanWriteFile(folder + "\\no such folder\\f.log"));
    std::string path = file;
    // A path that can already be written to is left as it is, and the call succeeds.
    EXPECT_TRUE(MakeWritablePath(path, false));
    EXPECT_EQ(path, file);
    // A folder that does not exist: the file moves into the per-user folder.
    path = folder + "\\no such folder\\scryer-moved.log";
    ASSERT_TRUE(MakeWritablePath(path, false));
    // The file name is kept and only its folder changes, to `ScryerLog` in the user profile.
    EXPECT_EQ(path, IncludeTrailingBackslash(UserProfileFolder()) + "ScryerLog\\scryer-moved.log");
    path = folder + "\\no such folder\\scryer-moved.log";
    ASSERT_TRUE(MakeWritablePath(path, true));
    // With the second argument true, the path gains a further folder level, here
    // `test_crash_core_windows`, below `ScryerLog`.
    EXPECT_NE(path.find("ScryerLog\\test_crash_core_windows\\scryer-moved.log"), std::string::npos) << path;
    EXPECT_FALSE(CanReadFile(path)); // the write test left nothing behind
    DeleteFileA(file.c_str());
    RemoveDirectoryA(folder.c_str());
}

// The log path takes the profile folder and the computer name from the system, not from
// environment variables a program may have changed.
TEST(CoreWindows, LogPathComesFromTheSystemsFolderAndName)
{
    char profile[MAX_PATH] = {};
    HMODULE shell = LoadLibraryA("shell32.dll");
    ASSERT_NE(shell, nullptr);
    using GetFolderPathFn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
    // `SHGetFolderPathA` is looked up at run time, so the expected profile folder comes from the
    // shell and not from the environment.
    auto query = reinterpret_cast<GetFolderPathFn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathA")));
    ASSERT_TRUE(query && query(nullptr, 0x0028 /* CSIDL_PROFILE */, nullptr, 0, profile) == S_OK);
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &size));
    // The environment now holds different values, and the expected log name below must still use
    // the system's values.
    SetEnvironmentVariableA("UserProfile", "X:\\elsewhere");
    SetEnvironmentVariableA("ComputerName", "ENVNAME");
    TScryerModuleOptions options("C:\\app\\a.exe");
    options.SetReportSections(ReportSection::ComputerNameInLogName);
    // The log name is the program's base name "a" from "a.exe", an underscore and the computer
    // name, with the ".slf" extension.
    EXPECT_EQ(options.DefaultLogFileName(""), std::string(profile) + "\\ScryerLog\\a_" + computer + ".slf");
    // Restores the environment so that later tests see the real values again.
    SetEnvironmentVariableA("UserProfile", profile);
    SetEnvironmentVariableA("ComputerName", computer);
}

TEST(SettingsWin, IniRoundTripInAFolderAndInTheUserFolder)
{
    const std::string file = TempFileName("scryer-settings") + ".ini";
    // The file does not exist yet, so the default comes back.
    EXPECT_EQ(ReadIniText(file, "Options", "Name", "fallback"), "fallback");
    ASSERT_TRUE(WriteIniText(file, "Options", "Name", "value with blanks"));
    EXPECT_EQ(ReadIniText(file, "Options", "Name", ""), "value with blanks");
    const std::string longValue(3000, 'v');
    ASSERT_TRUE(WriteIniText(file, "Options", "Long", longValue));
    // A 3000-character value reads back cut to its first 2048 characters.
    EXPECT_EQ(ReadIniText(file, "Options", "Long", ""), longValue.substr(0, 2048));
    DeleteFileA(file.c_str());

    const std::string bare = "scryer-test-" + std::to_string(GetCurrentProcessId()) + ".ini";
    // A bare file name with no folder.
    ASSERT_TRUE(WriteIniText(bare, "S", "K", "in the user folder"));
    // The bare name is stored in `ScryerUserFolder`, and reading with the same bare name finds it
    // there.
    const std::string placed = IncludeTrailingBackslash(ScryerUserFolder()) + bare;
    EXPECT_TRUE(CanReadFile(placed));
    EXPECT_EQ(ReadIniText(bare, "S", "K", ""), "in the user folder");
    DeleteFileA(placed.c_str());
}

TEST(SettingsWin, RegistryTextsOfEveryShape)
{
    const char* keyPath = "Software\\ScryerLogCoreTest";
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD number = 7;
    // The length 4 includes the terminator, while "Unterminated" stores 3 bytes without one, which
    // the reader must still return as "xyz".
    RegSetValueExA(key, "Terminated", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 4);
    RegSetValueExA(key, "Unterminated", 0, REG_SZ, reinterpret_cast<const BYTE*>("xyz"), 3);
    // The 9 bytes include the terminator; the expected text shows that the reader returns it
    // without expanding `%TEMP%`.
    RegSetValueExA(key, "Expandable", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%TEMP%\\x"), 9);
    RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    RegSetValueExA(key, "Empty", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 0);
    RegCloseKey(key);
    const auto root = AsValue(HKEY_CURRENT_USER);
    const struct {
        const char* path;
        const char* name;
        const char* text;
    } cases[] = {
        {"\\Software\\ScryerLogCoreTest", "Terminated", "abc"},
        {"Software\\ScryerLogCoreTest", "Unterminated", "xyz"},
        {"Software\\ScryerLogCoreTest", "Expandable", "%TEMP%\\x"},
        {"Software\\ScryerLogCoreTest", "Number", ""},
        {"Software\\ScryerLogCoreTest", "Empty", ""},
        {"Software\\ScryerLogCoreTest", "Missing", ""},
        {"Software\\NoSuchScryerKey", "Terminated", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadRegistryText(root, c.path, c.name), c.text) << c.name;
    RegDeleteKeyA(HKEY_CURRENT_USER, keyPath);
    // The owner comes from the NT key; when that is empty (as in a fresh Wine prefix), from the
    // Windows key.
    char owner[256] = {};
    // One byte less than the buffer, so the last byte stays zero even if the stored value fills
    // the space without a terminator.
    DWORD size = sizeof owner - 1;
    HKEY nt;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ, &nt),
              ERROR_SUCCESS);
    RegQueryValueExA(nt, "RegisteredOwner", nullptr, nullptr, reinterpret_cast<BYTE*>(owner), &size);
    RegCloseKey(nt);
    // When the NT key already has an owner, that is the expected answer, and the fallback to the
    // Windows key is not exercised.
    if (owner[0]) {
        EXPECT_EQ(RegisteredOwnerText(), owner);
        return;
    }
    HKEY windows;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_ALL_ACCESS, &windows),
        ERROR_SUCCESS);
    // The 13 bytes are the 12 characters plus the terminator.
    RegSetValueExA(windows, "RegisteredOwner", 0, REG_SZ, reinterpret_cast<const BYTE*>("Scryer Owner"), 13);
    EXPECT_EQ(RegisteredOwnerText(), "Scryer Owner");
    // Removes the value again so that the prefix is left as it was.
    RegDeleteValueA(windows, "RegisteredOwner");
    RegCloseKey(windows);
}

// ---- Shared options mapping ----------------------------------------------------------------------------

TEST(SharedOptionsWin, PublishedInOneModuleFetchedInAnother)
{
    // The helper DLL publishes from inside its own module, so the mapping belongs to a module
    // other than this test program.
    HMODULE publisher = LoadLibraryA("test_crash_core_publisher.dll");
    ASSERT_NE(publisher, nullptr);
    using PublishFn = int(__stdcall*)(const char*, int);
    using CloseFn = void(__stdcall*)();
    const auto publish =
        reinterpret_cast<PublishFn>(reinterpret_cast<void*>(GetProcAddress(publisher, "PublishFromModule")));
    const auto close = reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(publisher, "CloseFromModule")));
    ASSERT_TRUE(publish && close);
    // The length 19 is given explicitly (1 + 7 + 1 + 10), so the embedded NUL and the bytes after
    // it are kept.
    const std::string data("\x01"
                           "options\0of the dll",
                           19);
    ASSERT_TRUE(publish(data.data(), static_cast<int>(data.size())));
    // The DLL's handle, cut to 32 bits, is the module key; fetching with the same key finds what
    // the DLL published.
    const auto module = static_cast<uint32_t>(AsValue(publisher));
    std::string fetched;
    ASSERT_TRUE(FetchSharedOptions(module, fetched));
    EXPECT_EQ(fetched, data);
    // The mapping carries the agreed name.
    HANDLE byName =
        OpenFileMappingA(FILE_MAP_READ, FALSE, SharedOptionsMappingName(GetCurrentProcessId(), module).c_str());
    EXPECT_NE(byName, nullptr);
    CloseHandle(byName);
    close();
    // Once the DLL has closed its mapping and no handle remains open, the fetch fails.
    EXPECT_FALSE(FetchSharedOptions(module, fetched));
    FreeLibrary(publisher);
}

// Another module holding the published mapping open does not stop a republish: it reads the new
// options through the handle it holds, and so does the next fetch.
TEST(SharedOptionsWin, RepublishedWhileAnotherModuleHoldsIt)
{
    const uint32_t module = 0x5CA20000;
    // A module key that does not belong to any loaded module; the test publishes under it
    // directly.
    ASSERT_TRUE(PublishSharedOptions(module, "\x01first"));
    HANDLE held = OpenFileMappingA(FILE_MAP_READ, FALSE, SharedOptionsMappingName(GetCurrentProcessId(), module).c_str());
    ASSERT_NE(held, nullptr);
    // A size of 0 maps the whole mapping.
    const auto* view = static_cast<const char*>(MapViewOfFile(held, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    const std::string longer = "\x01" + std::string(3000, 'o');
    for (const std::string& data : {std::string("\x01second"), longer}) {
        ASSERT_TRUE(PublishSharedOptions(module, data));
        uint32_t stored = 0;
        // The layout is a 4-byte length followed by the data: "\x01second" is stored as length 7
        // followed by its 7 bytes.
        std::memcpy(&stored, view, 4);
        EXPECT_EQ(std::string(view + 4, stored), data);
        std::string fetched;
        ASSERT_TRUE(FetchSharedOptions(module, fetched));
        EXPECT_EQ(fetched, data);
    }
    UnmapViewOfFile(view);
    CloseHandle(held);
    // Closes what this test published, so that later tests do not find its mapping.
    CloseSharedOptions();
}

TEST(SharedOptionsWin, MappingMadeByAnotherIsNotTrusted)
{
    const uint32_t module = 0x5CA10000;
    const std::string name = SharedOptionsMappingName(GetCurrentProcessId(), module);
    // Someone else was first, with the default security and hostile content.
    HANDLE hostile = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, name.c_str());
    ASSERT_NE(hostile, nullptr);
    auto* bytes = static_cast<char*>(MapViewOfFile(hostile, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(bytes, nullptr);
    // The 8 covers the 8 bytes of "\x01hostile" (1 + 7), so the content is well formed and is
    // still refused.
    const uint32_t size = 8;
    std::memcpy(bytes, &size, 4);
    std::memcpy(bytes + 4, "\x01hostile", 8);
    std::string fetched;
    EXPECT_FALSE(FetchSharedOptions(module, fetched));
    // The publish fails as well, and `fetched` stays empty because the failed fetch wrote nothing.
    EXPECT_FALSE(PublishSharedOptions(module, "\x01ours")); // the name is taken: left alone
    EXPECT_TRUE(fetched.empty());
    UnmapViewOfFile(bytes);
    CloseHandle(hostile);

    // Our own mapping whose size field was changed to more than the mapping holds.
    ASSERT_TRUE(PublishSharedOptions(module, "\x01ours"));
    ASSERT_TRUE(FetchSharedOptions(module, fetched));
    EXPECT_EQ(fetched, "\x01ours");
    // The mapping is opened for writing by name so that its length field can be changed in place.
    HANDLE writable = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str());
    ASSERT_NE(writable, nullptr);
    auto* sizeField = static_cast<uint32_t*>(MapViewOfFile(writable, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(sizeField, nullptr);
    *sizeField = 0x7FFFFFFF;
    EXPECT_FALSE(FetchSharedOptions(module, fetched));
    *sizeField = 0xFFFFFFFF;
    EXPECT_FALSE(FetchSharedOptions(module, fetched));
    UnmapViewOfFile(sizeField);
    CloseHandle(writable);
    CloseSharedOptions();
}

// ---- Windows and clipboard ------------------------------------------------------------------------

HWND MakeWindow(const char* title, DWORD exStyle, int x, int y, int w, int h)
{
    // A top-level `STATIC` window owned by this thread; `SW_SHOWNOACTIVATE` shows it without
    // taking focus.
    HWND window = CreateWindowExA(exStyle, "STATIC", title, WS_OVERLAPPED | WS_CAPTION, x, y, w, h, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

TEST(WindowsWin, ProcessRectMainWindowAndList)
{
    const uint32_t self = GetCurrentProcessId();
    // With no windows, the rectangle is all -1 and there is no main window (0).
    EXPECT_EQ(ProcessWindowsRect(self), (ScreenRect{-1, -1, -1, -1}));
    EXPECT_EQ(FindProcessMainWindow(self), 0u);
    HWND main = MakeWindow("main", 0, 10, 20, 200, 100);
    HWND second = MakeWindow("second", 0, 300, 50, 100, 300);
    HWND tool = MakeWindow("tool", WS_EX_TOOLWINDOW, 5, 5, 50, 50);
    HWND minimised = MakeWindow("minimised", 0, 500, 500, 100, 100);
    // The minimised window is left out of the expected rectangle, which is built from the other
    // three.
    ShowWindow(minimised, SW_SHOWMINNOACTIVE);
    RECT r1, r2, r3;
    GetWindowRect(main, &r1);
    GetWindowRect(second, &r2);
    GetWindowRect(tool, &r3);
    const ScreenRect all = ProcessWindowsRect(self);
    // The expected union is the smallest left and top and the largest right and bottom of the
    // three windows.
    EXPECT_EQ(all.Left, std::min({r1.left, r2.left, r3.left}));
    EXPECT_EQ(all.Top, std::min({r1.top, r2.top, r3.top}));
    EXPECT_EQ(all.Right, std::max({r1.right, r2.right, r3.right}));
    EXPECT_EQ(all.Bottom, std::max({r1.bottom, r2.bottom, r3.bottom}));
    const HWND found = reinterpret_cast<HWND>(FindProcessMainWindow(self));
    // Any of the three ordinary windows may be chosen as the main window, but the tool window
    // never is.
    EXPECT_TRUE(found == main || found == second || found == minimised);
    EXPECT_NE(found, tool);
    EXPECT_FALSE(ProcessHasWindowOfClass(self));

    // Builds the window list that `IsListedWindow` is checked against below, so it must run before
    // those checks.
    ListProcessWindows();
    EXPECT_TRUE(IsListedWindow(AsValue(main)));
    EXPECT_TRUE(IsProcessWindow(AsValue(tool)));
    EXPECT_FALSE(IsProcessWindow(AsValue(GetDesktopWindow())));
    EXPECT_EQ(WindowText(AsValue(main)), "main"); // our own thread's window: read directly
    for (HWND w : {main, second, tool, minimised})
        DestroyWindow(w);
    // Once every window is destroyed, the rectangle is back to all -1.
    EXPECT_EQ(ProcessWindowsRect(self), (ScreenRect{-1, -1, -1, -1}));
    EXPECT_FALSE(IsListedWindow(AsValue(GetDesktopWindow())));
}

// A window whose thread sleeps without pumping messages: asking it for its text must come back
// (empty, after the time-out) instead of waiting for the thread. The thread wakes only when the
// test sets the event after the read, so a blocking read would never return.
struct SleeperWindow {
    // Manual-reset events: `created` tells the test that the window exists, and `wake` ends the
    // thread's wait.
    HANDLE created = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HWND window = nullptr;
};

DWORD WINAPI SleeperThread(void* p)
{
    auto* s = static_cast<SleeperWindow*>(p);
    s->window = CreateWindowExA(0, "STATIC", "Sleeper", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 40, 40, 200, 100,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(s->window);
    SetEvent(s->created);
    // The 60-second cap lets the thread finish even if the event is never set.
    WaitForSingleObject(s->wake, 60000); // no message loop meanwhile
    DestroyWindow(s->window);
    return 0;
}

TEST(WindowsWin, TextOfASleepingThreadsWindowDoesNotHang)
{
    SleeperWindow shared;
    HANDLE thread = CreateThread(nullptr, 0, SleeperThread, &shared, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(shared.created, 30000), WAIT_OBJECT_0);
    HWND target = GetForegroundWindow() == shared.window ? GetForegroundWindow() : shared.window;
    // A 300 ms time-out for the text request.
    const std::string text = WindowText(AsValue(target), 300);
    // Sampled before `wake` is set: if the thread is still waiting, the read returned on its own
    // and not because the thread woke up.
    const bool stillAsleep = WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
    SetEvent(shared.wake);
    // The wake and the join come before the checks, so the thread and its window are gone whatever
    // the checks report.
    WaitForSingleObject(thread, INFINITE);
    EXPECT_TRUE(stillAsleep);
    EXPECT_TRUE(text.empty()) << text;
    CloseHandle(thread);
    CloseHandle(shared.created);
    CloseHandle(shared.wake);
}

TEST(WindowsWin, MonitorAreasAndCentring)
{
    RECT work;
    // The primary monitor's work area, to compare with the area that `MonitorWorkArea` gives for
    // the window.
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    HWND window = MakeWindow("centred", 0, 0, 0, 100, 100);
    EXPECT_EQ(MonitorWorkArea(AsValue(window)), (ScreenRect{work.left, work.top, work.right, work.bottom}));
    CenterOnActiveMonitor(AsValue(window), 300, 200);
    RECT placed;
    GetWindowRect(window, &placed);
    const ScreenRect active = ActiveMonitorWorkArea();
    EXPECT_EQ(placed.right - placed.left, 300);
    EXPECT_EQ(placed.bottom - placed.top, 200);
    // Centring uses integer division; for example, a work area 0 to 1024 wide gives a left edge of
    // (1024 - 300) / 2 = 362.
    EXPECT_EQ(placed.left, active.Left + (active.Right - active.Left - 300) / 2);
    EXPECT_EQ(placed.top, active.Top + (active.Bottom - active.Top - 200) / 2);
    DestroyWindow(window);
    // One screen: any area inside it becomes the whole screen.
    ScreenRect area{10, 10, 50, 50};
    // The area is replaced in place, and the call reports success.
    ASSERT_TRUE(MonitorRectOfArea(area));
    EXPECT_EQ(area, (ScreenRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
}

TEST(WindowsWin, RichEditAndListColumns)
{
    // Loading `riched20.dll` registers the "RichEdit20A" window class used next.
    ASSERT_NE(LoadLibraryA("riched20.dll"), nullptr);
    // `HWND_MESSAGE` makes a message-only window, which is never shown.
    HWND edit = CreateWindowExA(0, "RichEdit20A", "", WS_CHILD | ES_MULTILINE, 0, 0, 200, 100, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    // The bold group is formatting only, so the plain text reads "Access violation".
    EXPECT_TRUE(RichEditLoadRTF(AsValue(edit), "{\\rtf1\\ansi {\\b Access} violation}"));
    char text[64] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "Access violation");
    // The control answers a new colour with the previous one.
    RichEditSetBackground(AsValue(edit), 0x00123456);
    // Setting black in turn returns the previous colour, which is the one `RichEditSetBackground`
    // set.
    EXPECT_EQ(SendMessageA(edit, EM_SETBKGNDCOLOR, 0, 0), 0x00123456);
    // With the high bit set, the value stands for a system colour index, so the expected colour is
    // `GetSysColor(COLOR_INFOBK)`.
    RichEditSetBackground(AsValue(edit), static_cast<int32_t>(0x80000000u | COLOR_INFOBK));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageA(edit, EM_SETBKGNDCOLOR, 0, 0)), GetSysColor(COLOR_INFOBK));
    DestroyWindow(edit);

    InitCommonControls();
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | LVS_REPORT, 0, 0, 300, 100, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    // Returns the index at which the column was inserted.
    EXPECT_EQ(InsertListColumn(AsValue(list), 0, 120, "Module", LVCFMT_LEFT), 0);
    EXPECT_EQ(InsertListColumn(AsValue(list), 1, 80, "Address", LVCFMT_RIGHT), 1);
    char title[32] = {};
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_FMT;
    column.pszText = title;
    column.cchTextMax = sizeof title;
    ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&column)));
    EXPECT_STREQ(title, "Address");
    EXPECT_EQ(column.cx, 80);
    // Other format bits may be set, so only the justification bits are compared.
    EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_RIGHT);
    DestroyWindow(list);
}

std::string ClipboardText()
{
    std::string text;
    // "<busy>" marks a clipboard that could not be opened; it never equals expected text, so such
    // a check fails visibly.
    if (!OpenClipboard(nullptr))
        return "<busy>";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* chars = static_cast<const char*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

TEST(ClipboardWin, TextRoundTripAndEmptyTextLeavesItAlone)
{
    ASSERT_TRUE(CopyTextToClipboard("abc"));
    EXPECT_EQ(ClipboardText(), "abc");
    ASSERT_TRUE(CopyTextToClipboard("Exception\r\nline two"));
    EXPECT_EQ(ClipboardText(), "Exception\r\nline two");
    // Empty text is refused and leaves the previous contents in place.
    EXPECT_FALSE(CopyTextToClipboard(""));
    EXPECT_EQ(ClipboardText(), "Exception\r\nline two");
    // Another window holds the clipboard open: the copy gives up after its retries, freeing its block.
    HWND holder = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // A separate message-only window now has the clipboard open, so `CopyTextToClipboard` cannot
    // open it.
    ASSERT_TRUE(OpenClipboard(holder));
    EXPECT_FALSE(CopyTextToClipboard("blocked"));
    CloseClipboard();
    DestroyWindow(holder);
    EXPECT_EQ(ClipboardText(), "Exception\r\nline two");
}

// ---- Restart and version, through the helper program -------------------------------------------------

std::string ReadWhole(const std::string& path)
{
    // Binary mode keeps "\r\n" as it is in the file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Runs the helper with a mode and an output file in startFolder; its exit code.
DWORD RunHelper(const char* mode, const std::string& output, const std::string& startFolder)
{
    // Both paths are quoted so that spaces survive command-line parsing; `startFolder` becomes the
    // helper's current directory.
    std::string line = "\"" + FolderOfThisProgram() + "\\test_crash_core_helper.exe\" " + mode + " \"" + output + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, startFolder.c_str(), &startup,
                        &process))
        return 0xFFFFFFFF;
    // After the 60-second cap, a helper that is still running reports `STILL_ACTIVE` as its exit
    // code.
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

TEST(EndProgramWin, RestartStartsTheProgramAgainInItsStartFolderAndEndsWithCode1)
{
    const std::string marker = TempFileName("scryer-restart-marker") + ".txt";
    DeleteFileA(marker.c_str());
    // Drops the last character of the temp folder, its trailing backslash, so that the folder
    // compares equal to the one the helper writes.
    const std::string startFolder = TempFolder().substr(0, TempFolder().size() - 1);
    // The helper itself ends with code 1 after starting the new copy.
    EXPECT_EQ(RunHelper("restart", marker, startFolder), 1u);
    // The restarted copy runs on its own; give it time to leave its marker.
    for (int i = 0; i < 600 && GetFileAttributesA(marker.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);
    // The marker may appear before its contents are written, so the test waits a little longer
    // before reading it.
    Sleep(200);
    const std::string folder = ReadWhole(marker);
    // The marker holds the restarted copy's folder; the comparison ignores case.
    EXPECT_TRUE(SameFolder(folder, startFolder)) << folder;
    DeleteFileA(marker.c_str());
}

// Wine answers a program with the Windows version configured for it. (Its "win7" claims a server
// product type, so 6.1 is left to the native table.)
TEST(WindowsVersionWin, TextsOfTheVersionsWineCanPretend)
{
    // A per-program Wine setting keyed by the executable's name, so only the helper is told the
    // pretended version.
    const char* appKey = "Software\\Wine\\AppDefaults\\test_crash_core_helper.exe";
    const struct {
        const char* setting;
        const char* text;
    } cases[] = {
        {"win2k", "Microsoft Windows 2000"}, {"winxp", "Microsoft Windows XP"},  {"vista", "Microsoft Windows Vista"},
        {"win8", "Microsoft Windows 8"},     {"win81", "Microsoft Windows 8.1"}, {"win10", "Microsoft Windows 10"},
    };
    const std::string output = TempFileName("scryer-version") + ".txt";
    for (const auto& c : cases) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, appKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The length includes the terminator.
        RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.setting),
                       static_cast<DWORD>(std::strlen(c.setting) + 1));
        RegCloseKey(key);
        // Deletes the last case's output so that a stale file cannot pass this case.
        DeleteFileA(output.c_str());
        ASSERT_EQ(RunHelper("version", output, TempFolder()), 0u) << c.setting;
        EXPECT_EQ(ReadWhole(output), c.text) << c.setting;
    }
    // Removes the per-program key so that other runs see Wine's default version.
    RegDeleteKeyA(HKEY_CURRENT_USER, appKey);
    DeleteFileA(output.c_str());
}

} // namespace
