/*
 * Builds every report header value from the live process and system, in the seven groups of
 * EnvironmentValues. It applies the rules of EnvironmentFormat to what registry, token, window,
 * GDI, file-version and module queries return. CollectEnvironmentValues fills the groups in order,
 * and the exception group draws mainly on the inputs and the module list. Entry points that may be
 * missing come from the EnvironmentImports table and are checked before use, and a collector whose
 * query fails leaves its value empty.
 */
#include "crash_report/environment/EnvironmentValues.h"

#include "crash_report/base/DefaultCharset.h"
#include "crash_report/base/ElapsedTimeText.h"
#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/FileNameText.h"
#include "crash_report/base/MailDate.h"
#include "crash_report/base/ReadableMemory.h"
#include "crash_report/base/SystemNames.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/base/WindowsVersion.h"
#include "crash_report/environment/EnvironmentCollectors_win.h"
#include "crash_report/environment/EnvironmentFormat.h"
#include "crash_report/environment/EnvironmentImports_win.h"
#include "crash_report/environment/FileVersionInfo.h"
#include "crash_report/environment/LiveModules.h"
#include "crash_report/modules/ModuleImage.h"

#include <vector>

namespace scryer {
namespace {

// Keys relative to HKEY_LOCAL_MACHINE, written with the leading backslash that MachineRegistryText
// strips.
const char* const kNtCurrentVersion = "\\SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION";
const char* const kCurrentVersion = "\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION";
const char* const kSetupUserInfo = "\\SOFTWARE\\MICROSOFT\\MS SETUP (ACME)\\USER INFO";

// Tries the NT key, then the CurrentVersion key, then the setup user info key under its own value
// name. The first non-empty text wins, and an empty result means none of the three had it.
std::string FirstRegistryText(const char* ntName, const char* setupName)
{
    std::string text = MachineRegistryText(kNtCurrentVersion, ntName);
    if (text.empty())
        text = MachineRegistryText(kCurrentVersion, ntName);
    if (text.empty())
        text = MachineRegistryText(kSetupUserInfo, setupName);
    return text;
}

std::string ProgramFileName() { return RemoveVsHost(ModuleFileName(0)); }

// The module's name (without folder: the exception identity must not change with the install
// folder) and its description.
std::string NameDescriptionOf(const std::string& path, const std::string& description)
{
    return NameWithDescription(ExtractFileName(path), description);
}

// When the parameters name a folder with "/path:" and its web.scryerlog.data file can be read,
// that file is used for the description. Otherwise the fallback path is returned.
std::string DescriptionModulePath(const EnvironmentInputs& inputs, const std::string& fallback)
{
    const std::string folder = PathOption(inputs.parameters);
    if (!folder.empty()) {
        const std::string data = IncludeTrailingBackslash(folder) + "web.scryerlog.data";
        if (CanReadFile(data))
            return data;
    }
    return fallback;
}

// Returns 0 when a conversion or the date encoding fails, which callers read as no date.
orv::DateTime FileTimeToLocalDate(const FILETIME& utc)
{
    FILETIME local;
    SYSTEMTIME time;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time))
        return 0;
    orv::DateTime date = 0, clock = 0;
    if (!orv::TryEncodeDate(time.wYear, time.wMonth, time.wDay, date) ||
        !orv::TryEncodeTime(time.wHour, time.wMinute, time.wSecond, 0, clock))
        return 0;
    return date + clock;
}

// The link time stamp (UTC seconds since 1970) of the module carrying the library, in local time.
std::string CompilationDate(uint32_t module)
{
    if (module == 0)
        module = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)));
    const std::unique_ptr<IModuleImage> image = OpenLoadedModuleImage(module);
    uint32_t peOffset = 0, stamp = 0;
    // Offset 60 of the image holds the offset of the PE header, and the link time stamp lies 8
    // bytes after it, past the signature, machine and section count. An offset above 0x10000000 or
    // a zero stamp gives no date.
    if (!image || !image->Read(60, &peOffset, 4) || peOffset > 0x10000000 || !image->Read(peOffset + 8, &stamp, 4) ||
        stamp == 0)
        return {};
    // FILETIME counts 100-nanosecond ticks since 1601, and 11,644,473,600 seconds separate 1601
    // from 1970. Example: stamp 1 gives (1 + 11,644,473,600) × 10,000,000 ticks.
    const uint64_t ticks = (static_cast<uint64_t>(stamp) + 11644473600ull) * 10000000ull;
    FILETIME utc;
    utc.dwLowDateTime = static_cast<DWORD>(ticks);
    utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    const orv::DateTime local = FileTimeToLocalDate(utc);
    return local > 0 ? MailDateText(local) : std::string();
}

std::string PrivilegesText()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    std::string lines;
    DWORD size = 0;
    // This first call only reports the needed size; a size of 0, or 64 KB and more, produces no
    // lines.
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    if (size > 0 && size < 64 * 1024) {
        std::vector<char> buffer(size);
        auto* privileges = reinterpret_cast<TOKEN_PRIVILEGES*>(buffer.data());
        if (GetTokenInformation(token, TokenPrivileges, privileges, size, &size))
            for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
                char name[256] = {};
                DWORD length = sizeof name;
                LUID luid = privileges->Privileges[i].Luid;
                // A privilege whose name cannot be looked up is skipped, and the list goes on.
                if (!LookupPrivilegeNameA(nullptr, &luid, name, &length))
                    continue;
                lines += PrivilegeLine(name, (privileges->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0);
            }
    }
    CloseHandle(token);
    return lines;
}

std::string ForegroundClass()
{
    const HWND window = GetForegroundWindow();
    char name[257] = {};
    return window && GetClassNameA(window, name, 256) > 0 ? std::string(name) : std::string();
}

void MemoryValues(EnvironmentValues& values)
{
    const EnvironmentImportTable& api = EnvironmentImports();
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof status;
    // When GlobalMemoryStatusEx is missing or fails, the older GlobalMemoryStatus supplies both
    // values.
    if (api.GlobalMemoryStatusEx && api.GlobalMemoryStatusEx(&status)) {
        values.totalMemory = MegabytesText(status.ullTotalPhys);
        values.freeMemory = MegabytesText(status.ullAvailPhys);
        return;
    }
    MEMORYSTATUS old = {};
    old.dwLength = sizeof old;
    GlobalMemoryStatus(&old);
    values.totalMemory = MegabytesText(old.dwTotalPhys);
    values.freeMemory = MegabytesText(old.dwAvailPhys);
}

void DiskValues(EnvironmentValues& values)
{
    const EnvironmentImportTable& api = EnvironmentImports();
    const std::string program = ModuleFileName(0);
    // Only a program path starting with a drive letter and colon, such as "C:\App\a.exe", gives a
    // root ("C:\"); any other path leaves both disk values empty.
    if (!api.GetDiskFreeSpaceExA || program.size() < 3 || program[1] != ':')
        return;
    const std::string root = program.substr(0, 3);
    ULARGE_INTEGER available, total, free;
    if (!api.GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free))
        return;
    values.totalDisk = GigabytesText(total.QuadPart);
    values.freeDisk = GigabytesText(free.QuadPart);
}

std::string SystemUpTime()
{
    const EnvironmentImportTable& api = EnvironmentImports();
    // GetTickCount wraps after 49.7 days.
    const uint64_t ms = api.GetTickCount64 ? api.GetTickCount64() : GetTickCount();
    // Whole seconds are turned into days before formatting: 86,400,000 ms give 86,400 s, which is
    // 1.0 day.
    return ElapsedTimeText(static_cast<double>(ms / 1000) / 86400.0);
}

std::string Processor()
{
    const char* key = "\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
    return ProcessorText(MachineRegistryText(key, "ProcessorNameString"), MachineRegistryText(key, "VendorIdentifier"),
                         MachineRegistryText(key, "Identifier"));
}

void DisplayValues(EnvironmentValues& values)
{
    const HDC screen = GetDC(nullptr);
    if (!screen)
        return;
    // Colour depth is bits per pixel times colour planes; the DPI value is the vertical logical
    // pixels per inch.
    values.displayMode = DisplayModeText(GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES),
                                         GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES));
    values.displayDpi = std::to_string(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
}

std::string LanguageName()
{
    char name[128] = {};
    return GetLocaleInfoA(GetSystemDefaultLCID(), LOCALE_SENGLANGUAGE, name, sizeof name) > 0 ? std::string(name)
                                                                                              : std::string();
}

void ExceptionValues(const EnvironmentInputs& inputs, EnvironmentValues& values)
{
    values.exceptionDate = inputs.exceptionTime != 0 ? MailDateText(inputs.exceptionTime) : std::string();
    values.address = AddressText(inputs.exceptionAddress);
    // In host mode the program file stands for the exception's module. Otherwise the processing's
    // own record is used, or the one ModuleInfoOfAddress finds for the address; when neither
    // exists, module name and version stay empty.
    if (inputs.hostMode) {
        const std::string program = ProgramFileName();
        const FileVersionFacts facts = ReadFileVersionFacts(program);
        values.moduleName = NameDescriptionOf(program, facts.description);
        values.moduleVersion = facts.version;
    } else if (const TScryerModuleInfo* module = inputs.exceptionModule
                                                     ? inputs.exceptionModule
                                                     : ModuleInfoOfAddress(inputs.modules, inputs.exceptionAddress)) {
        values.moduleName = NameDescriptionOf(module->fileName, module->description);
        values.moduleVersion = module->version;
    }
    values.type = inputs.validObject ? inputs.className : "Unknown exception type";
    if (!inputs.validObject || !inputs.baseException) {
        values.message = "Unknown error message.";
        return;
    }
    std::string message = inputs.message;
    const uint32_t dataAddress = inputs.dataAddress;
    // The access violation sentence is only built when one byte at the data address can be read.
    if (inputs.accessViolation && IsReadable(reinterpret_cast<const void*>(static_cast<uintptr_t>(dataAddress)), 1)) {
        // The module through the faulting address's allocation base.
        const uint32_t module = ModuleOfAddress(inputs.exceptionAddress);
        const std::string path = module ? ModuleFileName(module) : std::string();
        message = AccessViolationText(inputs.exceptionAddress, ExtractFileName(path), inputs.accessKind, dataAddress);
        // When the sentence with the short file name equals the exception's own message, it is
        // built again with LongFileName of the path.
        if (message == inputs.message)
            message = AccessViolationText(inputs.exceptionAddress, LongFileName(path), inputs.accessKind, dataAddress);
    }
    values.message = MessageWithPeriod(message);
}

} // namespace

std::string ForegroundWindowText()
{
    const HWND window = GetForegroundWindow();
    if (!window)
        return {};
    const EnvironmentImportTable& api = EnvironmentImports();
    // This path reads the caption without sending a message to the window's thread. Up to 256 wide
    // characters are converted to the ANSI code page within 519 bytes.
    if (api.InternalGetWindowText) {
        wchar_t wide[257] = {};
        const int length = api.InternalGetWindowText(window, wide, 256);
        char text[520] = {};
        const int bytes =
            length > 0 ? WideCharToMultiByte(CP_ACP, 0, wide, length, text, sizeof text - 1, nullptr, nullptr) : 0;
        return CleanWindowText(std::string(text, bytes > 0 ? bytes : 0));
    }
    char text[257] = {};
    DWORD_PTR copied = 0;
    // WM_GETTEXT is sent with a 200 ms time-out and is abandoned for a hung window; a failure or
    // time-out gives an empty caption.
    if (!SendMessageTimeoutA(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG | SMTO_BLOCK,
                             200, &copied))
        return {};
    return CleanWindowText(std::string(text, copied <= 256 ? copied : 256));
}

EnvironmentValues CollectEnvironmentValues(const EnvironmentInputs& inputs)
{
    EnvironmentValues values;
    // 1 program
    values.startDate = inputs.startTime != 0 ? MailDateText(inputs.startTime) : std::string();
    // In host mode the program file names the program; otherwise the module carrying the library
    // does.
    const std::string mainPath = inputs.hostMode ? ProgramFileName() : ModuleFileName(inputs.mainModule);
    const FileVersionFacts main = ReadFileVersionFacts(mainPath);
    // The name always comes from mainPath, while the description may come from the "/path:" data
    // file.
    values.nameDescription =
        NameDescriptionOf(mainPath, ReadFileVersionFacts(DescriptionModulePath(inputs, mainPath)).description);
    values.versionNumber = main.version;
    values.parameters = QuotedParameters(inputs.parameters);
    values.compilationDate = CompilationDate(inputs.mainModule);
    // Up time is shown only when both times are known.
    if (inputs.startTime != 0 && inputs.exceptionTime != 0)
        values.upTime = ElapsedTimeText(inputs.exceptionTime - inputs.startTime);
    // 2 exception
    ExceptionValues(inputs, values);
    // 3 user
    values.userId = UserNameText();
    values.userName = RegisteredOwnerText();
    values.email = inputs.email;
    values.company = FirstRegistryText("RegisteredOrganization", "DefCompany");
    values.privileges = PrivilegesText();
    // 4 active window
    values.formClass = ForegroundClass();
    values.formText = ForegroundWindowText();
    values.controlClass = inputs.controlClass;
    values.controlText = CleanWindowText(inputs.controlText);
    // 5 computer
    values.computerName = ComputerNameText();
    MemoryValues(values);
    DiskValues(values);
    values.systemUpTime = SystemUpTime();
    values.processor = Processor();
    DisplayValues(values);
    values.videoCard = VideoCardValue();
    values.printer = DefaultPrinterValue();
    // 6 operating system
    const OsVersion os = CurrentOsVersion();
    values.osType = WindowsVersionText(os);
    values.osBuild = WindowsBuildText(os);
    values.osUpdate = Trim(os.ServicePack);
    values.language = LanguageName();
    values.charset = std::to_string(DefaultCharset());
    // 7 network
    const NetworkValues network = BuildNetworkValues(LocalAdapters());
    values.dhcp = network.dhcp;
    values.ipAddress = network.ip;
    values.submask = network.mask;
    values.gateway = network.gateway;
    values.dns1 = network.dns1;
    values.dns2 = network.dns2;
    return values;
}

} // namespace scryer
