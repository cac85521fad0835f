// Its own program: the counter of temporary names starts at 0 only in a fresh process.
#include "holm/server/common/streams/orvStreams.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

using namespace orv;

namespace {

// Builds the expected start of a temporary name: the temp folder, "orvSTR", the process id, a dot,
// the module handle value (0 off Windows) and "%". The counter comes after it.
std::string ExpectedPrefix()
{
#ifdef _WIN32
    char path[MAX_PATH + 1] = {};
    GetTempPathA(sizeof path, path);
    auto module = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)); // a program's own module
    return std::string(path) + "orvSTR" + std::to_string(GetCurrentProcessId()) + "." + std::to_string(module) + "%";
#else
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used only when it is set and not empty, and a missing trailing slash is added.
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder + "orvSTR" + std::to_string(getpid()) + ".0%";
#endif
}

} // namespace

// The counter starts at 0 only in a fresh process, so this test lives in a separate program.
TEST(MakeTempFileName, CountsFromZeroPerProcessWithoutRepeats)
{
    const std::string prefix = ExpectedPrefix();
    EXPECT_EQ(MakeTempFileName(), prefix + "0");
    EXPECT_EQ(MakeTempFileName(), prefix + "1");
    {
        // TTempStream draws from the same counter, so it gets 2.
        TTempStream temp(fmOpenReadWrite | fmShareDenyNone); // generated names share the counter
        EXPECT_EQ(temp.FileName(), prefix + "2");
    }

    // Four threads take 200 names each. All 800 must differ, and with the 3 names taken before,
    // the next name ends in 803.
    std::vector<std::string> names[4];
    std::vector<std::thread> threads;
    for (auto& list : names)
        threads.emplace_back([&list] {
            for (int i = 0; i < 200; ++i)
                list.push_back(MakeTempFileName());
        });
    for (auto& t : threads)
        t.join();
    std::set<std::string> unique;
    for (auto& list : names)
        unique.insert(list.begin(), list.end());
    EXPECT_EQ(unique.size(), 800u);
    EXPECT_EQ(MakeTempFileName(), prefix + "803");
}
