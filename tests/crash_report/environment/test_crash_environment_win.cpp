// The environment values and the module and process lists gathered from the live process under
// Wine, each checked against an independent system call made here.
#include "crash_report/base/FileNameText.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/environment/EnvironmentImports.h"
#include "crash_report/environment/EnvironmentValues.h"
#include "crash_report/environment/FileVersionInfo.h"
#include "crash_report/environment/LiveModules.h"
#include "crash_report/environment/ModulesListRefresh.h"
#include "crash_report/environment/ProcessesListRefresh.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <iphlpapi.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

namespace {

using namespace scryer;

class Environment : public ::testing::Test {
protected:
    // The entry points are resolved once, before any test in the suite runs.
    static void SetUpTestSuite() { ResolveEnvironmentImports(); }
};

// The handle is truncated to its low 32 bits, matching the 32-bit handles the lists store.
uint32_t Handle(HMODULE module) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module)); }

// The value is split at each " - " and always yields at least one part: "" gives {""}, and "a - b"
// gives {"a", "b"}.
std::vector<std::string> SplitColumns(const std::string& value)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = value.find(" - ", start);
        parts.push_back(value.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 3;
    }
}

TEST_F(Environment, ModulesListHoldsTheProgramAndKernel32AndFollowsLoadAndFree)
{
    TScryerModulesList list;
    RefreshModulesList(list, LiveModuleSource());
    // GetModuleHandleA(nullptr) gives the program's own image.
    const uint32_t program = Handle(GetModuleHandleA(nullptr));
    const uint32_t kernel = Handle(GetModuleHandleA("kernel32.dll"));
    bool hasProgram = false, hasKernel = false;
    // Neighbouring records are compared, which proves strictly ascending handles with no
    // duplicates.
    for (size_t i = 0; i < list.Count(); ++i) {
        const TScryerModuleInfo* record = list.Items(i);
        hasProgram = hasProgram || record->handle == program;
        hasKernel = hasKernel || record->handle == kernel;
        if (i > 0) {
            EXPECT_LT(list.Items(i - 1)->handle, record->handle);
        }
        if (record->handle == program) {
            EXPECT_EQ(record->kind, 1);
            EXPECT_TRUE(SameText(ExtractFileName(record->fileName), "crash_environment_tests.exe")) << record->fileName;
        }
        if (record->handle == kernel) {
            EXPECT_EQ(record->kind, 3);
            EXPECT_FALSE(record->description.empty());
            EXPECT_FALSE(record->version.empty());
            WIN32_FILE_ATTRIBUTE_DATA attributes = {};
            ASSERT_TRUE(GetFileAttributesExA(record->fileName.c_str(), GetFileExInfoStandard, &attributes));
            // Only the low 32 bits of the file size are compared.
            EXPECT_EQ(record->fileSize, attributes.nFileSizeLow);
        }
    }
    EXPECT_TRUE(hasProgram);
    EXPECT_TRUE(hasKernel);
    EXPECT_FALSE(IsLibraryModule(program));
    EXPECT_TRUE(IsLibraryModule(kernel));

    // The last check below holds only if this call takes the library's only reference, so
    // FreeLibrary unmaps it.
    const HMODULE extra = LoadLibraryA("msacm32.dll");
    ASSERT_NE(extra, nullptr);
    RefreshModulesList(list, LiveModuleSource());
    auto contains = [&](uint32_t handle) {
        for (const auto& record : list)
            if (record->handle == handle)
                return true;
        return false;
    };
    EXPECT_TRUE(contains(Handle(extra)));
    // An address inside the DLL finds its record.
    const auto proc = reinterpret_cast<uintptr_t>(GetProcAddress(extra, "acmGetVersion"));
    ASSERT_NE(proc, 0u);
    const TScryerModuleInfo* found = ModuleInfoOfAddress(&list, static_cast<uint32_t>(proc));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->handle, Handle(extra));
    FreeLibrary(extra);
    RefreshModulesList(list, LiveModuleSource());
    EXPECT_FALSE(contains(Handle(extra)));
}

TEST_F(Environment, ProcessesListHoldsThisProcessWithItsFullPath)
{
    TScryerProcessesList list;
    RefreshProcessesList(list);
    ASSERT_GT(list.Count(), 0u);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const TScryerProcessInfo* own = nullptr;
    for (size_t i = 0; i < list.Count(); ++i) {
        if (i > 0) {
            // Process ids must be strictly ascending.
            EXPECT_LT(list.Items(i - 1)->processId, list.Items(i)->processId);
        }
        if (list.Items(i)->processId == GetCurrentProcessId())
            own = list.Items(i);
    }
    ASSERT_NE(own, nullptr);
    // The stored file name is the full path, compared without regard to case.
    EXPECT_TRUE(SameText(own->fileName, path)) << own->fileName << " / " << path;
    EXPECT_GE(own->threads, 1u);
    // Under Wine a program started from the host has no parent (0); the snapshot says the same.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    // An independent snapshot walk finds this process's parent id, which ParentProcessId() must
    // match.
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == GetCurrentProcessId())
            parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    EXPECT_EQ(ParentProcessId(), parent);
}

TEST_F(Environment, ValuesComeFromTheLiveSystem)
{
    EnvironmentInputs inputs;
    // Times are in days, so the exception comes exactly one hour after the start. That gives the
    // up time "1 hour, 0 second".
    inputs.startTime = 46000.5;
    inputs.exceptionTime = 46000.5 + 1.0 / 24;
    inputs.validObject = true;
    inputs.baseException = true;
    inputs.className = "EMine";
    inputs.message = "Went wrong";
    // The address is 0x1000 past the program's image base.
    inputs.exceptionAddress = Handle(GetModuleHandleA(nullptr)) + 0x1000;
    inputs.mainModule = Handle(GetModuleHandleA(nullptr));
    inputs.parameters = {"/x", "a b"};
    TScryerModulesList modules;
    inputs.modules = &modules;
    const EnvironmentValues v = CollectEnvironmentValues(inputs);

    EXPECT_FALSE(v.startDate.empty());
    // The test program has no version resource: no description part, no version.
    EXPECT_EQ(v.nameDescription, "crash_environment_tests.exe");
    EXPECT_EQ(v.versionNumber, "");
    EXPECT_EQ(MainModuleVersion(), "");
    EXPECT_EQ(v.parameters, "\"/x\" \"a b\"");
    // The link time stamp of the program's header, in local time.
    const auto* image = reinterpret_cast<const BYTE*>(GetModuleHandleA(nullptr));
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    // TimeDateStamp counts seconds since 1970. Adding 11644473600 moves it to the FILETIME epoch,
    // and multiplying by 10,000,000 gives 100-ns ticks.
    const uint64_t ticks = (uint64_t{nt->FileHeader.TimeDateStamp} + 11644473600ull) * 10000000ull;
    FILETIME utc = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}, local;
    SYSTEMTIME linked;
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &linked);
    char clock[16];
    // The hour may or may not carry a leading zero, so both forms are tried, each bounded by
    // spaces.
    std::snprintf(clock, sizeof clock, " %d:%02d:%02d ", linked.wHour, linked.wMinute, linked.wSecond);
    char clock2[16];
    std::snprintf(clock2, sizeof clock2, " %02d:%02d:%02d ", linked.wHour, linked.wMinute, linked.wSecond);
    EXPECT_TRUE(v.compilationDate.find(clock) != std::string::npos ||
                v.compilationDate.find(clock2) != std::string::npos)
        << v.compilationDate << " /" << clock2;
    EXPECT_NE(v.compilationDate.find(" " + std::to_string(linked.wYear) + " "), std::string::npos) << v.compilationDate;
    EXPECT_EQ(v.upTime, "1 hour, 0 second");
    EXPECT_EQ(v.address, "00401000") << "image base of the test";
    EXPECT_EQ(v.moduleName.substr(0, 27), "crash_environment_tests.exe");
    EXPECT_EQ(v.type, "EMine");
    EXPECT_EQ(v.message, "Went wrong.");

    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    GetComputerNameA(name, &size);
    EXPECT_EQ(v.computerName, name);
    char user[257] = {};
    size = sizeof user;
    GetUserNameA(user, &size);
    EXPECT_EQ(v.userId, user);

    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    // Total memory may differ from the truncated megabyte count by one, because the value rounds
    // half up.
    EXPECT_NEAR(std::stoll(v.totalMemory), static_cast<long long>(memory.ullTotalPhys >> 20), 1);
    EXPECT_EQ(v.totalMemory.substr(v.totalMemory.size() - 3), " Mb");
    EXPECT_EQ(v.freeMemory.substr(v.freeMemory.size() - 3), " Mb");
    EXPECT_EQ(v.totalDisk.substr(v.totalDisk.size() - 3), " Gb");
    EXPECT_FALSE(v.systemUpTime.empty());
    EXPECT_FALSE(v.processor.empty());

    const HDC screen = GetDC(nullptr);
    char mode[64];
    std::snprintf(mode, sizeof mode, "%d x %d, %d bit", GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES),
                  GetDeviceCaps(screen, BITSPIXEL));
    // The display mode and DPI must equal what GetDeviceCaps reports for the screen DC.
    EXPECT_EQ(v.displayMode, mode);
    EXPECT_EQ(v.displayDpi, std::to_string(GetDeviceCaps(screen, LOGPIXELSY)));
    ReleaseDC(nullptr, screen);
    DISPLAY_DEVICEA device = {};
    device.cb = sizeof device;
    if (EnumDisplayDevicesA(nullptr, 0, &device, 0)) {
        // The card text starts with the first display device's string, and an empty driver version
        // must not leave " (driver )" behind.
        EXPECT_EQ(v.videoCard.rfind(device.DeviceString, 0), 0u) << v.videoCard;
        EXPECT_EQ(v.videoCard.find(" (driver )"), std::string::npos) << v.videoCard;
    }

    EXPECT_EQ(v.osType.rfind("Microsoft Windows ", 0), 0u) << v.osType;
    EXPECT_FALSE(v.osBuild.empty());
    char language[128] = {};
    GetLocaleInfoA(GetSystemDefaultLCID(), LOCALE_SENGLANGUAGE, language, sizeof language);
    EXPECT_EQ(v.language, language);
    EXPECT_FALSE(v.charset.empty());

    // One privilege line per token privilege.
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD needed = 0;
    // The first call only learns the buffer size it needs.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &needed);
    std::vector<char> buffer(needed);
    ASSERT_TRUE(GetTokenInformation(token, TokenPrivileges, buffer.data(), needed, &needed));
    CloseHandle(token);
    const DWORD count = reinterpret_cast<TOKEN_PRIVILEGES*>(buffer.data())->PrivilegeCount;
    size_t lines = 0;
    // Each privilege line ends in CR LF, so counting CR LF pairs counts lines.
    for (size_t at = v.privileges.find("\r\n"); at != std::string::npos; at = v.privileges.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, count);

    // One 15-wide column per adapter in every network value.
    ULONG adapterBytes = 0;
    size_t adapters = 0;
    // A null buffer makes GetAdaptersInfo report ERROR_BUFFER_OVERFLOW with the size needed.
    if (GetAdaptersInfo(nullptr, &adapterBytes) == ERROR_BUFFER_OVERFLOW) {
        std::vector<char> info(adapterBytes);
        if (GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(info.data()), &adapterBytes) == ERROR_SUCCESS)
            for (auto* a = reinterpret_cast<IP_ADAPTER_INFO*>(info.data()); a; a = a->Next)
                ++adapters;
    }
    // Each column must be a padded address with four three-digit octets.
    const std::regex address(R"(^\d{3}(\.\d{3}){3}$)");
    for (const std::string* value : {&v.ipAddress, &v.submask, &v.gateway, &v.dns1, &v.dns2}) {
        // With no adapters each network value is empty, matching the native case.
        if (adapters == 0) {
            EXPECT_EQ(*value, "");
            continue;
        }
        const auto parts = SplitColumns(*value);
        EXPECT_EQ(parts.size(), adapters) << *value;
        for (const auto& part : parts)
            EXPECT_TRUE(std::regex_match(part, address)) << part;
    }
    if (adapters > 0) {
        // Each DHCP column is ON or OFF padded to 15, and the last one keeps its padding.
        for (const auto& part : SplitColumns(v.dhcp))
            EXPECT_TRUE(part == "ON             " || part == "OFF            ") << "[" << part << "]";
    }
}

TEST_F(Environment, DescriptionComesFromTheWebDataFileReadByPath)
{
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // The folder name carries the process id so that concurrent runs do not collide.
    const std::string folder = std::string(temp) + "scryer_env_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string data = folder + "\\web.scryerlog.data";
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    // kernel32.dll is copied under the data file's name so the data file has a real version
    // resource.
    ASSERT_TRUE(CopyFileA((std::string(system) + "\\kernel32.dll").c_str(), data.c_str(), FALSE));
    const FileVersionFacts kernel = ReadFileVersionFacts(std::string(system) + "\\kernel32.dll");
    ASSERT_FALSE(kernel.description.empty());
    EnvironmentInputs inputs;
    // The data file's folder is named by the path option among the parameters.
    inputs.parameters = {"/other", "/path:" + folder};
    const EnvironmentValues v = CollectEnvironmentValues(inputs);
    EXPECT_EQ(v.nameDescription, "crash_environment_tests.exe - (" + kernel.description + ")");
    // Read as a file, never loaded as a module.
    EXPECT_EQ(GetModuleHandleA(data.c_str()), nullptr);
    // Host mode ignores the data file and names the program as the module, even though the address
    // lies inside kernel32.
    inputs.hostMode = true;
    inputs.parameters = {};
    inputs.exceptionAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetModuleHandleA("kernel32.dll"))) + 16;
    const EnvironmentValues host = CollectEnvironmentValues(inputs);
    EXPECT_EQ(host.nameDescription, "crash_environment_tests.exe");
    EXPECT_EQ(host.moduleName, "crash_environment_tests.exe") << "the program stands for the exception's module";
    DeleteFileA(data.c_str());
    RemoveDirectoryA(folder.c_str());
}

// Up to 1024 handles are taken, and sorting makes two snapshots comparable whatever their
// enumeration order.
std::vector<HMODULE> LoadedModules()
{
    std::vector<HMODULE> modules(1024);
    DWORD needed = 0;
    EnumProcessModules(GetCurrentProcess(), modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                       &needed);
    modules.resize(needed / sizeof(HMODULE));
    std::sort(modules.begin(), modules.end());
    return modules;
}

TEST_F(Environment, GatheringLoadsNoModuleOnceTheEntryPointsAreResolved)
{
    // Warm-up: whatever the system itself loads on a first call (the display, the spooler) is in.
    EnvironmentInputs inputs;
    TScryerModulesList modules;
    inputs.modules = &modules;
    CollectEnvironmentValues(inputs);
    TScryerProcessesList processes;
    RefreshProcessesList(processes);
    const std::vector<HMODULE> before = LoadedModules();
    const auto begin = std::chrono::steady_clock::now();
    const EnvironmentValues v = CollectEnvironmentValues(inputs);
    RefreshProcessesList(processes);
    RefreshModulesList(modules, LiveModuleSource());
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    // Gathering, refreshing processes and refreshing modules together must leave the set of loaded
    // modules unchanged.
    EXPECT_EQ(LoadedModules(), before);
    std::printf("video card [%s], printer [%s], processor [%s], os [%s] [%s] [%s], dhcp [%s], ip [%s], dns1 [%s], "
                "compiled [%s], taking %lld ms\n",
                v.videoCard.c_str(), v.printer.c_str(), v.processor.c_str(), v.osType.c_str(), v.osBuild.c_str(),
                v.osUpdate.c_str(), v.dhcp.c_str(), v.ipAddress.c_str(), v.dns1.c_str(), v.compilationDate.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

TEST_F(Environment, AccessViolationMessageIsRebuiltWithTheFaultingModule)
{
    EnvironmentInputs inputs;
    inputs.validObject = true;
    inputs.baseException = true;
    inputs.className = "EAccessViolation";
    inputs.message = "raised text";
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    inputs.exceptionAddress = Handle(kernel) + 0x1234;
    inputs.accessViolation = true;
    // Kind 1 gives Write, as in the native test.
    inputs.accessKind = 1;
    static int target = 0;
    inputs.dataAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&target));
    // The given message is replaced by one built from the address, the module holding it, the kind
    // and the data address, ending in a period.
    const EnvironmentValues v = CollectEnvironmentValues(inputs);
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "Access violation at address %08X in module 'kernel32.dll'. Write of address %08X.",
                  inputs.exceptionAddress, inputs.dataAddress);
    EXPECT_EQ(v.message, expected);
    // Without a valid object, both the type and the message fall back to fixed texts.
    inputs.validObject = false;
    const EnvironmentValues unknown = CollectEnvironmentValues(inputs);
    EXPECT_EQ(unknown.type, "Unknown exception type");
    EXPECT_EQ(unknown.message, "Unknown error message.");
}

LRESULT CALLBACK PlainWindow(HWND window, UINT message, WPARAM w, LPARAM l)
{
    return DefWindowProcA(window, message, w, l);
}

TEST_F(Environment, ForegroundWindowTextReturnsWhileItsThreadIsBlocked)
{
    // The window handle is published only after the window exists and its pending messages were
    // dispatched, so the main thread waits on it.
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> release{false};
    std::thread owner([&] {
        WNDCLASSA cls = {};
        cls.lpfnWndProc = PlainWindow;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "EnvironmentProbe";
        RegisterClassA(&cls);
        HWND made = CreateWindowA("EnvironmentProbe", "Probe\tcaption", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                  100, nullptr, nullptr, cls.hInstance, nullptr);
        SetForegroundWindow(made);
        MSG msg;
        // Pending messages are dispatched once, after which the thread stops serving messages.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        window = made;
        // Blocked: it serves no messages until released.
        while (!release)
            Sleep(20);
        DestroyWindow(made);
    });
    while (!window)
        Sleep(10);
    // Skipping needs the owner released and joined first, or the thread would never end.
    if (GetForegroundWindow() != window.load()) {
        release = true;
        owner.join();
        GTEST_SKIP() << "the window did not become the foreground window";
    }
    const auto begin = std::chrono::steady_clock::now();
    // The text must arrive within two seconds while the owning thread serves no messages. The
    // caption's tab comes back as a space.
    const std::string text = ForegroundWindowText();
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EnvironmentInputs inputs;
    const EnvironmentValues v = CollectEnvironmentValues(inputs);
    // The window stays alive until both the direct call and the full gathering have read it.
    release = true;
    owner.join();
    EXPECT_EQ(text, "Probe caption");
    EXPECT_EQ(v.formClass, "EnvironmentProbe");
    EXPECT_EQ(v.formText, "Probe caption");
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 2000);
}

} // namespace
