// The call-stack log: stamps, the file beside the host program, name collisions, and the
// suffix a failed call gets.
#include "server_module/orvCallStack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace orv;
namespace fs = std::filesystem;

namespace {

// A clock that stands still unless told to advance a millisecond per pause.
class FakeClock : public StampClock {
public:
    // Its stamp is the one the save tests expect as the first file name, with millisecond 5
    // written as 05.
    StampTime now{2026, 12, 9, 7, 48, 12, 5};
    bool advances = false;
    int pauses = 0;
    StampTime Now() override { return now; }
    // Counts every wait so a test can see that the saver retried. Only an advancing clock moves
    // the millisecond, so a frozen one keeps offering the same stamp.
    void Pause() override
    {
        ++pauses;
        if (advances)
            ++now.millisecond;
    }
};

class LinesProvider : public CallStackProvider {
public:
    std::vector<std::string> lines;
    std::vector<std::string> CurrentExceptionStack() override { return lines; }
};

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CallStackLogTest : public ::testing::Test {
protected:
    // The name joins the run's seed and the test's name, so each test writes in a folder of its
    // own.
    fs::path folder = fs::temp_directory_path() /
                      ("orv_callstack_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::remove_all(folder); }
    void TearDown() override
    {
        // Restores the empty provider, the state in which GetCallStackText returns no text, so the
        // next test starts from it.
        SetCallStackProvider(nullptr);
        fs::remove_all(folder);
    }
    std::string Folder() const { return folder.string() + "/"; }
};

} // namespace

TEST(CallStackStamp, DayMonthYearTimeAndAtLeastTwoMillisecondDigits)
{
    // Milliseconds get at least two digits and three when needed: 5 gives 05, while 145 gives 145
    // and a stamp of 17 characters.
    const std::pair<StampTime, const char*> cases[] = {
        {{2026, 12, 9, 7, 48, 12, 5}, "0912202607481205"},      {{2026, 12, 9, 7, 48, 12, 45}, "0912202607481245"},
        {{2026, 12, 9, 7, 48, 12, 145}, "09122026074812145"},   {{2027, 2, 1, 0, 0, 0, 0}, "0102202700000000"},
        {{2026, 12, 31, 23, 59, 59, 999}, "31122026235959999"},
    };
    for (const auto& [time, stamp] : cases)
        EXPECT_EQ(FormatCallStackStamp(time), stamp);
}

TEST_F(CallStackLogTest, SavesTheLinesWithCrLfUnderTheStampInANewFolderWithParents)
{
    FakeClock clock;
    const std::string nested = Folder() + "a/b/";
    EXPECT_EQ(SaveCallStackLog({"frame 1", "frame 2"}, nested, clock), "0912202607481205");
    EXPECT_EQ(ReadAll(nested + "0912202607481205.txt"), "frame 1\r\nframe 2\r\n");
}

TEST_F(CallStackLogTest, ATakenNameWaitsForTheClockAndAStoppedClockGivesNoStamp)
{
    FakeClock clock;
    fs::create_directories(folder);
    std::ofstream(folder / "0912202607481205.txt") << "earlier call";

    clock.advances = true;
    // The first try, millisecond 5, is taken. One pause moves the clock to 6, which is free.
    EXPECT_EQ(SaveCallStackLog({"x"}, Folder(), clock), "0912202607481206");
    EXPECT_EQ(ReadAll(folder / "0912202607481205.txt"), "earlier call");

    FakeClock frozen;
    frozen.now.millisecond = 6; // taken just above
    // Millisecond 6 now holds a file and this clock never moves, so the saver gives up with an
    // empty stamp.
    EXPECT_EQ(SaveCallStackLog({"y"}, Folder(), frozen), "");
    EXPECT_GT(frozen.pauses, 0);
    EXPECT_EQ(ReadAll(folder / "0912202607481206.txt"), "x\r\n");
}

TEST_F(CallStackLogTest, AFolderThatCannotBeMadeGivesNoStamp)
{
    FakeClock clock;
    fs::create_directories(folder);
    // A file named where a folder must be created keeps that folder from being made.
    std::ofstream(folder / "plainfile") << "not a folder";
    EXPECT_EQ(SaveCallStackLog({"x"}, Folder() + "plainfile/CallStackLog/", clock), "");
}

TEST_F(CallStackLogTest, SuffixOnlyWhenTheProviderYieldsLines)
{
    const fs::path logFolder = CallStackLogFolder();
    ASSERT_FALSE(logFolder.empty());
    fs::remove_all(logFolder);

    EXPECT_EQ(GetCallStackText(), ""); // inactive crash-report library
    EXPECT_FALSE(fs::exists(logFolder));

    LinesProvider provider;
    SetCallStackProvider(&provider);
    EXPECT_EQ(GetCallStackText(), ""); // active, but no frames
    EXPECT_FALSE(fs::exists(logFolder));

    provider.lines = {"frame A", "frame B"};
    const std::string text = GetCallStackText();
    ASSERT_EQ(text.rfind("\r\nCod. ", 0), 0u) << text;
    // Index 7 skips the two-character line break, the four characters of Cod. and the space after
    // them.
    const std::string stamp = text.substr(7);
    EXPECT_GE(stamp.size(), 16u);
    EXPECT_EQ(ReadAll(logFolder / (stamp + ".txt")), "frame A\r\nframe B\r\n");
    fs::remove_all(logFolder);

    // A log that cannot be saved: the code stays, empty.
    const fs::path blocker = logFolder.parent_path();
    // A file at the log folder's parent path keeps the folder from being created.
    std::ofstream(blocker) << "a file where the folder should be";
    EXPECT_EQ(GetCallStackText(), "\r\nCod. ");
    fs::remove(blocker);
}
