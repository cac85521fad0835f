// Under Wine: the leak-tracking test module leaks two blocks from one place, one from another and
// one from code without line information; at unload its report holds the two folded leaks, each
// headed by its size and count and followed by the allocating line and its caller's.
#include "tests/crash_report/leaks/LeakWineHelpers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using leaktest::Export;
using leaktest::ReadAll;

int MarkerLine(const char* marker) { return leaktest::MarkerLine(LEAKS_SOURCE_DIR "/leak_module.cpp", marker); }

// The table rows that follow a leak's header, up to the next header or the table's end.
std::string RowsAfter(const std::string& report, const std::string& header)
{
    const size_t at = report.find(header);
    if (at == std::string::npos)
        return {};
    const size_t from = report.find("|-", at); // the dash row under the header
    if (from == std::string::npos)
        return {};
    size_t to = report.find("|+Memory Leak", from);
    if (to == std::string::npos)
        to = report.size();
    return report.substr(from, to - from);
}

TEST(CrashLeaksWine, FoldedLeaksWithTheirAllocationStacksAtUnload)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path =
        std::string(folder) + "crash_leaks_report_" + std::to_string(GetCurrentProcessId()) + ".txt";
    DeleteFileA(path.c_str());

    HMODULE module = LoadLibraryA("leak_module.dll");
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(Export<int (*)()>(module, "LeakTrackingOn")(), 1);
    Export<void (*)(const char*)>(module, "SetLeakReportFile")(path.c_str());
    Export<void (*)()>(module, "LeakTwice")();
    Export<void (*)()>(module, "LeakOnce")();
    Export<void (*)()>(module, "LeakObject")();
    Export<void (*)()>(module, "LeakUnlined")();
    Export<void (*)()>(module, "AllocateAndFree")();
    Export<void (*)()>(module, "OverrunAndFree")(); // the program goes on: nothing raised while freeing
    ASSERT_TRUE(FreeLibrary(module));

    const std::string report = ReadAll(path);
    DeleteFileA(path.c_str());
    std::printf("%s\n", report.c_str());
    // The overrun comes first, from the report's safe point.
    EXPECT_EQ(report.rfind("EMemoryOverrun: Memory Overrun leak.\r\n", 0), 0u) << report;
    // 2 x 40 + 100 + the object (8) and its buffer (24); the 77 bytes without a line are neither
    // shown nor counted.
    EXPECT_NE(report.find("EMemoryLeak: Memory Leak: Total size=212 - Count=5\r\n"), std::string::npos);
    EXPECT_EQ(report.find("Total size=77"), std::string::npos);

    const std::string twice = RowsAfter(report, "+Memory Leak: Type=Data; Total size=80; Count=2");
    const std::string once = RowsAfter(report, "+Memory Leak: Type=Data; Total size=100; Count=1");
    ASSERT_FALSE(twice.empty()) << report;
    ASSERT_FALSE(once.empty()) << report;
    const std::string twiceLine = "|" + std::to_string(MarkerLine("// LEAK-TWICE"));
    const std::string onceLine = "|" + std::to_string(MarkerLine("// LEAK-ONCE"));
    // The first row of each leak is its allocating line, named by unit and procedure.
    const auto firstRow = [](const std::string& rows) {
        const size_t start = rows.find("\r\n") + 2;
        return rows.substr(start, rows.find("\r\n", start) - start);
    };
    const std::string firstTwice = firstRow(twice);
    EXPECT_NE(firstTwice.find("leak_module.cpp"), std::string::npos) << twice;
    EXPECT_NE(firstTwice.find("MakePayload"), std::string::npos) << twice;
    EXPECT_NE(firstTwice.find(twiceLine), std::string::npos) << twice;
    EXPECT_NE(twice.find("LeakTwice"), std::string::npos) << twice; // the caller follows
    const std::string firstOnce = firstRow(once);
    // The object leak is named by its class and begins at the line that made it.
    const std::string object = RowsAfter(report, "+Memory Leak: Type=TLeakyWidget; Total size=8; Count=1");
    ASSERT_FALSE(object.empty()) << report;
    EXPECT_NE(firstRow(object).find("|" + std::to_string(MarkerLine("// LEAK-OBJECT"))), std::string::npos) << object;
    EXPECT_NE(firstOnce.find("LeakOnce"), std::string::npos) << once;
    EXPECT_NE(firstOnce.find(onceLine), std::string::npos) << once;
}

} // namespace
