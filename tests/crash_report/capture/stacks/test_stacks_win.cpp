// Call stacks of a module where the library is active (stacks_module.dll, with an options block
// and compiled-in line data): a C++ raise, an access violation, a suspended worker. The stacks are
// checked against the source's "@L:" markers; every located frame is also printed as
// "ORACLE <rva> <line>" for the addr2line check that runs after this program (stacks-wine.sh).
#include "crash_report/options/OptionBits.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One stack row as the module writes it: nine fields separated by '|', in this order.
struct Frame {
    int kind = 0;
    uint32_t address = 0;
    std::string unit, className, procedure;
    int line = 0, offset = 0;
    uint32_t thread = 0;
    int raising = 0;
};

// getline gives no empty part after a final separator, but two separators in a row do give an
// empty part.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

// resize(9) lets a short row fill its missing fields with empty text, which atoi and strtoul read
// as 0. The address is read in hex and the thread id in decimal.
std::vector<Frame> Parse(const std::string& text)
{
    std::vector<Frame> frames;
    for (const std::string& line : Split(text, '\n')) {
        std::vector<std::string> f = Split(line, '|');
        f.resize(9);
        Frame frame;
        frame.kind = std::atoi(f[0].c_str());
        frame.address = uint32_t(std::strtoul(f[1].c_str(), nullptr, 16));
        frame.unit = f[2];
        frame.className = f[3];
        frame.procedure = f[4];
        frame.line = std::atoi(f[5].c_str());
        frame.offset = std::atoi(f[6].c_str());
        frame.thread = uint32_t(std::strtoul(f[7].c_str(), nullptr, 10));
        frame.raising = std::atoi(f[8].c_str());
        frames.push_back(frame);
    }
    return frames;
}

struct Marker {
    std::string unit;
    int line = 0;
};

// The markers of the module's sources, with their files and lines.
std::map<std::string, Marker> Markers()
{
    // The key is the text after "// @L:", for example "raise"; the value is its file and its
    // 1-based line number. The source directory is opened through the Z: drive so the host path
    // can be read under Wine.
    std::map<std::string, Marker> markers;
    for (const char* unit : {"stacks_module.cpp", "stacks_virtual.cpp"}) {
        std::ifstream source(std::string("Z:") + STACKS_SOURCE_DIR + "/" + unit);
        int number = 0;
        for (std::string line; std::getline(source, line);) {
            ++number;
            // 6 is the length of "// @L:", so the marker name starts right after it.
            const size_t at = line.find("// @L:");
            if (at != std::string::npos)
                markers[line.substr(at + 6)] = {unit, number};
        }
    }
    return markers;
}

struct Expected {
    const char* procedure;
    const char* marker;
};

class StacksWine : public ::testing::Test {
protected:
    // The DLL is loaded once for the suite, and StacksStart must return 1 before any test runs.
    // Fewer than 10 markers means the sources were not found, which would make every line check
    // below fail.
    static void SetUpTestSuite()
    {
        module = LoadLibraryA("stacks_module.dll");
        ASSERT_NE(module, nullptr);
        auto start = Proc<int (*)()>("StacksStart");
        ASSERT_EQ(start(), 1);
        markers = Markers();
        ASSERT_GE(markers.size(), 10u) << "markers not found in " << STACKS_SOURCE_DIR;
    }

    // EXPECT, not ASSERT, so a missing export is reported but null is still returned; the caller
    // would then call through a null pointer.
    template <class F> static F Proc(const char* name)
    {
        auto proc = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        EXPECT_NE(proc, nullptr) << name;
        return proc;
    }

    // The expected frames appear in this order (others may sit between), each named to its line.
    static void ExpectSubsequence(const std::vector<Frame>& frames, const std::vector<Expected>& expected)
    {
        // Greedy matching: a frame is taken only if it is kind 4, has the next expected procedure
        // and sits on that marker's line, and its unit must then be the marker's file.
        size_t next = 0;
        for (const Frame& f : frames) {
            if (next < expected.size() && f.kind == 4 && f.procedure == expected[next].procedure &&
                f.line == markers[expected[next].marker].line) {
                EXPECT_EQ(f.unit, markers[expected[next].marker].unit);
                ++next;
            }
        }
        std::string listing;
        for (const Frame& f : frames)
            listing += std::to_string(f.kind) + " " + f.procedure + ":" + std::to_string(f.line) + "\n";
        EXPECT_EQ(next, expected.size()) << "missing " << (next < expected.size() ? expected[next].procedure : "")
                                         << " in\n"
                                         << listing;
        // The RVA is the address minus the module's load address; only frames whose unit starts
        // with "stacks_" are printed, so the addr2line check sees only the module's own sources.
        for (const Frame& f : frames)
            if (f.kind == 4 && f.unit.rfind("stacks_", 0) == 0)
                std::printf("ORACLE %08X %d\n", unsigned(f.address - uint32_t(uintptr_t(module))), f.line);
    }

    static inline HMODULE module = nullptr;
    static inline std::map<std::string, Marker> markers;
    // Each test gets a fresh zeroed 64 KB buffer for the module to write its rows into.
    char text[65536] = {};
};

TEST_F(StacksWine, RaiseInCListsCThenBThenA)
{
    auto chain = Proc<int (*)(char*, int)>("StacksThrowChain");
    ASSERT_EQ(chain(text, sizeof text), 1);
    const std::vector<Frame> frames = Parse(text);
    ASSERT_FALSE(frames.empty());
    // The first row is the raising frame, inside StackC, on the thread that called the chain.
    EXPECT_EQ(frames[0].raising, 1);
    EXPECT_EQ(frames[0].procedure, "StackC");
    EXPECT_EQ(frames[0].thread, GetCurrentThreadId());
    ExpectSubsequence(frames, {{"StackC", "raise"}, {"StackB", "call_c"}, {"StackA", "call_b"}});
}

TEST_F(StacksWine, AccessViolationListsTheFaultingChain)
{
    auto chain = Proc<int (*)(char*, int)>("StacksFaultChain");
    ASSERT_EQ(chain(text, sizeof text), 1);
    const std::vector<Frame> frames = Parse(text);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].raising, 1);
    ExpectSubsequence(frames, {{"FaultC", "fault"}, {"FaultB", "call_fault_c"}, {"FaultA", "call_fault_b"}});
}

TEST_F(StacksWine, SnapshotBelongsToTheThreadThatRaised)
{
    auto chain = Proc<int (*)(char*, int)>("StacksThrowChain");
    ASSERT_EQ(chain(text, sizeof text), 1);
    // After a raise on this thread, a snapshot taken from another thread must report 0.
    EXPECT_EQ(Proc<int (*)()>("StacksSnapshotFromAnotherThread")(), 0);
}

TEST_F(StacksWine, BogusRecordedStackPointerStartsAtTheSnapshot)
{
    ASSERT_EQ(Proc<int (*)(char*, int)>("StacksBogusStackPointer")(text, sizeof text), 1);
    ExpectSubsequence(Parse(text), {{"BogusOuter", "bogus_call"}});
}

TEST_F(StacksWine, SuspendedWorkerIsReadFromItsContext)
{
    unsigned worker = 0;
    ASSERT_EQ(Proc<int (*)(char*, int, unsigned*)>("StacksWorker")(text, sizeof text, &worker), 1);
    const std::vector<Frame> frames = Parse(text);
    ASSERT_FALSE(frames.empty());
    for (const Frame& f : frames)
        EXPECT_EQ(f.thread, worker);
    ExpectSubsequence(frames, {{"WorkerWait", "worker_sleep"}, {"WorkerLoop", "worker_wait"}});
}

TEST_F(StacksWine, CallScryerLogKeepsTheModulesReportSections)
{
    unsigned before = 0, after = 0;
    EXPECT_EQ(Proc<int (*)(unsigned*, unsigned*)>("StacksCallScryerLog")(&before, &after), 0); // processed here
    // The value returned through `before` is a section bit set that must include AssemblerAndCpu,
    // and the call must leave it unchanged.
    EXPECT_TRUE(scryer::ReportSectionSet::FromBits(uint8_t(before)).Has(scryer::ReportSection::AssemblerAndCpu));
    EXPECT_EQ(after, before);
}

TEST_F(StacksWine, ServerCallStackLogWritesTheTableAndStamp)
{
    ASSERT_EQ(Proc<int (*)(char*, int)>("StacksServerCallStackText")(text, sizeof text), 1);
    const std::string suffix = text;
    // The suffix is "\r\nCod. " (7 characters) followed by a stamp of 16 or 17 digits, which also
    // names the log file.
    ASSERT_EQ(suffix.rfind("\r\nCod. ", 0), 0u) << suffix;
    const std::string stamp = suffix.substr(7);
    ASSERT_GE(stamp.size(), 16u);
    ASSERT_LE(stamp.size(), 17u);
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder(self);
    // The log is expected in a CallStackLog folder beside this program's executable.
    folder = folder.substr(0, folder.find_last_of('\\') + 1) + "CallStackLog\\";
    const std::string file = folder + stamp + ".txt";
    std::ifstream log(file, std::ios::binary);
    ASSERT_TRUE(log) << file;
    const std::string content((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    log.close();
    DeleteFileA(file.c_str());
    RemoveDirectoryA(folder.c_str()); // only when no other log is left there
    EXPECT_NE(content.find("|Address |Module"), std::string::npos) << content;
    // The table lists StackC before StackB before StackA, the same innermost-first order as the
    // raise test.
    const size_t c = content.find("|StackC"), b = content.find("|StackB"), a = content.find("|StackA");
    EXPECT_NE(c, std::string::npos) << content;
    EXPECT_LT(c, b);
    EXPECT_LT(b, a);
    EXPECT_NE(content.find("|stacks_module.dll|stacks_module.cpp|"), std::string::npos) << content;
    EXPECT_NE(content.find("\r\n"), std::string::npos);
}

// GCC's virtual call (`mov ecx,this` between the table load and `call [eax+d8]`) is a frame with
// the default call forms, and is missing with the compact table alone.
TEST_F(StacksWine, OptimisedVirtualCallIsAFrameWithGccForms)
{
    // The first argument picks the call forms: 1 gives the default forms and 0 gives the compact
    // table alone.
    auto chain = Proc<int (*)(int, char*, int)>("StacksVirtualChain");
    ASSERT_EQ(chain(1, text, sizeof text), 1);
    ExpectSubsequence(Parse(text), {{"Grow", "virtual_raise"}, {"VirtualCaller", "virtual_call"}});
    ASSERT_EQ(chain(0, text, sizeof text), 1);
    const std::vector<Frame> compact = Parse(text);
    ExpectSubsequence(compact, {{"Grow", "virtual_raise"}});
    EXPECT_TRUE(std::none_of(compact.begin(), compact.end(), [](const Frame& f) {
        return f.kind == 4 && f.procedure == "VirtualCaller" && f.line == markers["virtual_call"].line;
    }));
}

TEST_F(StacksWine, ExceptionManagerWithoutAProgramLibraryDispatchesHere)
{
    // This program carries no options block: nothing is forwarded, and the module's own processing
    // handles it.
    EXPECT_EQ(Proc<int (*)(unsigned)>("StacksHandOver")(0x1234), 0);
}

// The module reports its action after the terminate request as 2.
TEST_F(StacksWine, RequestTerminateSetsTheModulesAction) { EXPECT_EQ(Proc<int (*)()>("StacksRequestTerminate")(), 2); }

} // namespace
