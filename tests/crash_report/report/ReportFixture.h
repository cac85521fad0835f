// Fixed inputs of a full report: two threads (the second also with its calling thread's saved
// stack), a frame without a line, a kernel frame of procedure level, a three-line Privileges value,
// fake memory at the stack pointer and at the exception address, a fake locator. The same inputs
// stand in report_model.py, which writes the golden report independently.
#pragma once

#include "crash_report/report/ReportText.h"
#include "tests/crash_report/AsmFakes.h"

#include <memory>
#include <string>

namespace scryer::fakes {

constexpr uint32_t kExceptionAddress = 0x00401003;
constexpr uint32_t kCodeBase = 0x00401000;
// Exactly 16 four-byte words (64 bytes) are stored here, the least the memory dump needs at the
// stack pointer.
constexpr uint32_t kStackPointer = 0x0012FF40;
// The main thread is also the exception thread; the worker is known with priority 2 and class
// TWorker.
constexpr uint32_t kMainThread = 100;
constexpr uint32_t kWorkerThread = 200;

// Every layout of the optional sections: the lists, the code sections, both or neither.
constexpr ReportSectionSet kSectionLayouts[] = {{},
                                                ReportSection::ModulesAndProcesses,
                                                ReportSection::AssemblerAndCpu,
                                                ReportSection::ModulesAndProcesses | ReportSection::AssemblerAndCpu};

// The list takes the returned record, and its Add hands back a raw pointer that the frames keep,
// so each frame's module pointer is only good while the modules list holds that record.
inline std::unique_ptr<TScryerModuleInfo> Module(uint32_t handle, const char* file, const char* description,
                                                 const char* version, uint32_t size, double date)
{
    auto m = std::make_unique<TScryerModuleInfo>();
    m->handle = handle;
    m->fileName = file;
    m->description = description;
    m->version = version;
    m->fileSize = size;
    m->fileDate = date;
    return m;
}

// The braced assignment fills the fields in their declaration order: id, file, description,
// version, priority, memory, threads.
inline std::unique_ptr<TScryerProcessInfo> Process(uint32_t id, const char* file, const char* description,
                                                   const char* version, uint32_t priority, uint32_t memory,
                                                   uint32_t threads)
{
    auto p = std::make_unique<TScryerProcessInfo>();
    *p = {id, file, description, version, priority, memory, threads};
    return p;
}

// The kinds the tests use: 1 is a module-only entry, which is never listed; 2 is procedure level,
// listed only with ProcedureEntries; 3 is unit level, listed only with UnitEntries; 4 is always
// listed. A stackPart of 1 is the thread's own stack, and 0 is its calling thread's saved copy.
inline StackEntry Frame(uint8_t kind, TScryerModuleInfo* module, uint32_t thread, uint8_t stackPart, uint32_t address,
                        const char* unit, const char* cls, const char* procedure, int line, int offset)
{
    StackEntry e;
    e.kind = kind;
    e.module = module;
    e.threadId = thread;
    e.stackPart = stackPart;
    e.address = address;
    e.unit = unit;
    e.className = cls;
    e.procedure = procedure;
    e.line = line;
    e.offset = offset;
    return e;
}

// The entry is moved into a new heap object owned by the list.
inline void Push(TScryerStackList& list, StackEntry entry) { list.Add(std::make_unique<StackEntry>(std::move(entry))); }

// Every value is a finished string that the header prints as it is; only Privileges spans several
// lines.
inline EnvironmentValues FixtureEnvironment()
{
    EnvironmentValues v;
    v.startDate = "Sat, 12 Dec 2026 08:00:00 +0000";
    v.nameDescription = "App.exe - (Demo program)";
    v.versionNumber = "1.2.3.4";
    v.parameters = "\"/test\" \"C:\\data\\in.txt\"";
    v.compilationDate = "Fri, 11 Dec 2026 17:30:00 +0000";
    v.upTime = "5 minutes, 3 seconds";
    v.exceptionDate = "Sat, 12 Dec 2026 08:05:03 +0000";
    v.address = "00401003";
    v.moduleName = "App.exe - (Demo program)";
    v.moduleVersion = "1.2.3.4";
    v.type = "EAccessViolation";
    v.message = "Access violation at address 00401003 in module 'App.exe'. Read of address 00000000.";
    v.userId = "root";
    v.userName = "";
    v.email = "user@example.org";
    v.company = "Example Ltd";
    // Each of the three lines ends in CRLF; the header test expects them stacked under the value
    // column, with no extra line for the closing break.
    v.privileges = "SeChangeNotifyPrivilege         - ON\r\n"
                   "SeShutdownPrivilege             - OFF\r\n"
                   "SeTimeZonePrivilege             - OFF\r\n";
    v.formClass = "TMainForm";
    v.formText = "Demo";
    v.controlClass = "TButton";
    v.controlText = "Go";
    v.computerName = "TESTBOX";
    v.totalMemory = "2048 Mb";
    v.freeMemory = "1024 Mb";
    v.totalDisk = "100.5 Gb";
    v.freeDisk = "20.25 Gb";
    v.systemUpTime = "1 hour, 2 minutes, 3 seconds";
    v.processor = "Intel(R) Core(TM) i7";
    v.displayMode = "1280 x 1024, 32 bit";
    v.displayDpi = "96";
    v.videoCard = "Wine Adapter (driver )";
    v.printer = "";
    v.osType = "Microsoft Windows 7";
    v.osBuild = "7601";
    v.osUpdate = "Service Pack 1";
    v.language = "English";
    v.charset = "0";
    v.dhcp = "ON              - OFF";
    v.ipAddress = "192.000.002.002 - 010.000.000.001";
    v.submask = "255.255.255.000 - 255.000.000.000";
    v.gateway = "192.000.002.001 - 000.000.000.000";
    v.dns1 = "192.000.002.001 - 000.000.000.000";
    v.dns2 = "000.000.000.000 - 000.000.000.000";
    return v;
}

// inputs points at this fixture's own stack, modules and processes. A memberwise copy would leave
// the copy's inputs aimed at the original's lists, so the tests build a fresh fixture instead of
// copying one. modules is declared before stack, so it outlives the frames that point into it.
struct ReportFixture {
    TScryerModulesList modules;
    TScryerProcessesList processes;
    TScryerStackList stack;
    FakeMemory memory;
    FakeLocator locator;
    ReportInputs inputs;
    ReportOptions options;

    ReportFixture()
    {
        // The handle 0x00400000 sits below kCodeBase, and every app frame's address lies above it.
        TScryerModuleInfo* app = modules.Add(Module(0x00400000, "C:\\App\\App.exe", "Demo program", "1.2.3.4", 123456,
                                                    46024.12783564815)); // 2026-01-02 03:04:05
        TScryerModuleInfo* kernel = modules.Add(
            Module(0x7B600000, "C:\\windows\\system32\\kernel32.dll", "Wine kernel DLL", "10.0.18362.1350", 700000, 0));
        processes.Add(Process(32, "C:\\windows\\system32\\services.exe", "", "", 32, 0, 0));
        processes.Add(Process(1234, "C:\\App\\App.exe", "Demo program", "1.2.3.4", 128, 5000000, 3));

        // raisingFrame marks this frame as the start of the exception thread's block, and it is
        // listed because it is kind 4.
        StackEntry raising = Frame(4, app, kMainThread, 1, kExceptionAddress, "Main.cpp", "", "CrashNow", 12, 2);
        raising.raisingFrame = 1;
        Push(stack, raising);
        // Same thread and stack part as the raising frame, so it stays in the exception thread's
        // block.
        Push(stack, Frame(4, app, kMainThread, 1, 0x00401050, "Main.cpp", "TMainForm", "ButtonClick", 30, 5));
        Push(stack, Frame(1, kernel, kMainThread, 1, 0x7B612345, "", "", "", 0, 0)); // never listed
        // A unit-level frame: it appears as the "|00401200|" row only when stackOptions include
        // UnitEntries.
        Push(stack, Frame(3, app, kMainThread, 1, 0x00401200, "Forms.cpp", "", "", 0, 0));
        // A procedure-level frame: it appears as the "|7B62AA10|" row only with ProcedureEntries.
        Push(stack, Frame(2, kernel, kMainThread, 1, 0x7B62AA10, "", "", "BaseThreadInitThunk", 0, 0));
        // A frame of another thread, which closes the main thread's block and opens the worker's.
        Push(stack, Frame(4, app, kWorkerThread, 1, 0x00402010, "Worker.cpp", "TWorker", "Execute", 88, 1));
        // stackPart 0 puts this main-thread frame in a Calling Thread block after the worker's
        // block, not back in the main thread's own block.
        Push(stack, Frame(4, app, kMainThread, 0, 0x00401400, "Main.cpp", "TMainForm", "StartWorker", 41, 3));

        // push ebp; mov ebp, esp; mov eax, [eax]; pop ebp; ret; then data with 1F, 7F and 7E.
        std::vector<uint8_t> code = {0x55, 0x8B, 0xEC, 0x8B, 0x00, 0x5D, 0xC3};
        // 13 letters plus 1F, 7F and '~' make exactly the 16 bytes inserted below; the terminating
        // zero is not copied.
        const char* text = "Hello, report\x1F\x7F~";
        code.insert(code.end(), text, text + 16);
        // Filler up to 0x110 bytes: 0x20 + i * 7 % 0xE0 groups as 0x20 + ((i * 7) % 0xE0), so it
        // stays within 0x20..0xFF and runs 0x20, 0x27, 0x2E and so on.
        for (int i = 0; static_cast<int>(code.size()) < 0x110; ++i)
            code.push_back(static_cast<uint8_t>(0x20 + i * 7 % 0xE0));
        memory.Add(kCodeBase, code);
        std::vector<uint8_t> words;
        // Each word is written low byte first, so the stack words read back as 0x00401000,
        // 0x00401111, 0x00401222 and so on.
        for (uint32_t k = 0; k < 16; ++k)
            for (int b = 0; b < 4; ++b)
                words.push_back(static_cast<uint8_t>((0x00401000 + 0x111 * k) >> (8 * b)));
        memory.Add(kStackPointer, words);
        AsmLocation crash;
        crash.kind = AsmLocation::Line;
        crash.unit = "Main.cpp";
        crash.procedure = "CrashNow";
        crash.line = 11;
        crash.offset = 1;
        locator.Code(kCodeBase, kCodeBase + 2, crash);
        crash.line = 12;
        crash.offset = 2;
        locator.Code(kCodeBase + 3, kCodeBase + 6, crash);

        inputs.environment = FixtureEnvironment();
        inputs.exceptionId = "7A3F";
        inputs.stack = &stack;
        inputs.modules = &modules;
        inputs.processes = &processes;
        // Each entry reads as {id, priority, class}.
        inputs.threads.known = {{kMainThread, 0, ""}, {kWorkerThread, 2, "TWorker"}};
        inputs.threads.mainThreadId = kMainThread;
        inputs.threads.exceptionThreadId = kMainThread;
        inputs.exceptionAddress = kExceptionAddress;
        // The fields run EAX, EBX, ECX, EDX, ESI, EDI, ESP, EIP, as the CPU section test shows.
        // ESP and EIP repeat the stack pointer and exception address, and EAX 0 agrees with the
        // read of address 00000000 in the message.
        inputs.context =
            ReportRegisters{0, 0x7FFDF000, 0x12, 0x0012FF88, 0x00401000, 0x0012FF90, kStackPointer, kExceptionAddress};
        inputs.stackPointer = kStackPointer;
    }

    // options is public, so a test changes it between construction and Build.
    std::string Build() const { return BuildReportText(inputs, options, memory, locator); }
};

} // namespace scryer::fakes
