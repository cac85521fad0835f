// Under Wine: a module that carries the library with leak tracking on reports its leaks at unload
// through the library's own start and end: the processing gets one EMemoryLeak whose call stack
// holds the folded leaks with their allocating lines, and the overrun met while freeing is
// reported when the library ends, never raised inside the free. The options the program left go
// to the report through the options file, which is gone afterwards. What the library allocated
// for itself while tracking was on is not among the leaks.
#include "tests/crash_report/leaks/LeakWineHelpers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

using leaktest::Export;
using leaktest::ReadAll;

int MarkerLine(const char* marker) { return leaktest::MarkerLine(LEAKS_SOURCE_DIR "/leak_carrier.cpp", marker); }

// The rows after a leak's header up to the next leak or the report's end.
std::string RowsAfter(const std::string& report, const std::string& header)
{
    const size_t at = report.find(header);
    if (at == std::string::npos)
        return {};
    size_t to = report.find("Program leak: Type=", at + header.size());
    if (to == std::string::npos)
        to = report.find("=== end of report", at);
    return report.substr(at, to == std::string::npos ? std::string::npos : to - at);
}

TEST(CrashLeaksCarried, TheLibrarysEndReportsTheModulesLeaksThroughTheProcessing)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path =
        std::string(folder) + "crash_leaks_carried_" + std::to_string(GetCurrentProcessId()) + ".txt";
    DeleteFileA(path.c_str());

    HMODULE module = LoadLibraryA("leak_carrier.dll");
    ASSERT_NE(module, nullptr) << GetLastError();
    ASSERT_EQ(Export<int (*)()>(module, "LeakTrackingOn")(), 1);
    Export<void (*)(const char*)>(module, "SetLeakReportFile")(path.c_str());
    Export<void (*)(const char*)>(module, "SetLeakText")("Program leak");
    Export<void (*)()>(module, "LeakTwice")();
    Export<void (*)()>(module, "LeakOnce")();
    Export<void (*)()>(module, "OverrunAndFree")(); // the program goes on
    EXPECT_EQ(Export<unsigned (*)()>(module, "PendingOverruns")(), 1u) << "recorded, not raised";
    char pattern[MAX_PATH + 32];
    std::snprintf(pattern, sizeof pattern, "%s%08X%08X-*.bin", folder, unsigned(GetCurrentProcessId()),
                  unsigned(reinterpret_cast<uintptr_t>(module)));
    ASSERT_TRUE(FreeLibrary(module));
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern, &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "the options file is gone: " << found.cFileName;
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);

    const std::string report = ReadAll(path);
    DeleteFileA(path.c_str());
    std::printf("%s\n", report.c_str());
    const size_t overrun = report.find("Memory Overrun leak.");
    const size_t leaks = report.find("Program leak: Total size=");
    ASSERT_NE(overrun, std::string::npos) << report;
    ASSERT_NE(leaks, std::string::npos) << report;
    EXPECT_LT(overrun, leaks) << "the overrun is reported when the library ends, the leaks after";

    // Only the program's leaks: what the library allocated for itself while tracking was on
    // (module records, caches, the threads list, its start and end) is no leak of the program.
    EXPECT_NE(report.find("Program leak: Total size=180 - Count=3."), std::string::npos) << report;
    size_t rows = 0;
    for (size_t at = report.find("Program leak: Type="); at != std::string::npos;
         at = report.find("Program leak: Type=", at + 1))
        ++rows;
    EXPECT_EQ(rows, 2u) << "no leak rows but the module's own two";

    const std::string twice = RowsAfter(report, "Program leak: Type=Data; Total size=80; Count=2");
    const std::string once = RowsAfter(report, "Program leak: Type=Data; Total size=100; Count=1");
    ASSERT_FALSE(twice.empty()) << report;
    ASSERT_FALSE(once.empty()) << report;
    EXPECT_NE(twice.find("MakePayload"), std::string::npos) << twice;
    EXPECT_NE(twice.find("|" + std::to_string(MarkerLine("// CARRIED-TWICE"))), std::string::npos) << twice;
    EXPECT_NE(twice.find("LeakTwice"), std::string::npos) << twice;
    EXPECT_NE(once.find("LeakOnce"), std::string::npos) << once;
    EXPECT_NE(once.find("|" + std::to_string(MarkerLine("// CARRIED-ONCE"))), std::string::npos) << once;
}

} // namespace
