// The activity list: numbering, unknown numbers, listeners.
#include "middleware_client/ActivityMon.h"

#include <gtest/gtest.h>

using namespace orv;

// Numbers start at 0 and go up with each Start; Finish removes the entry, so Get fails for it and
// Count drops by one.
TEST(ActivityList, NumbersCountFromZeroAndFinishRemoves)
{
    TActivityList list;
    EXPECT_EQ(list.Start("SRV em A.B.C"), 0);
    EXPECT_EQ(list.Start("SRV em A.B.D"), 1);
    TActivity a;
    ASSERT_TRUE(list.Get(1, a));
    EXPECT_EQ(a.description, "SRV em A.B.D");
    EXPECT_FALSE(a.finished);
    list.Finish(0);
    EXPECT_FALSE(list.Get(0, a));
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Start("next"), 2); // numbers are never reused
}

// Each notification is logged as the description, ":done" when finished, and the progress.
TEST(ActivityList, UnknownNumbersAndListeners)
{
    TActivityList list;
    std::vector<std::string> heard;
    const int32_t listener = list.AddListener([&](const TActivity& a) {
        heard.push_back(a.description + (a.finished ? ":done" : "") + ":" + std::to_string(a.progress));
    });
    list.Finish(7); // unknown: nothing happens, nobody hears
    EXPECT_TRUE(heard.empty());
    TActivity update;
    update.description = "ghost";
    update.progress = 40;
    list.Update(7, update); // unknown: not stored, but heard
    TActivity a;
    EXPECT_FALSE(list.Get(7, a));
    const int32_t n = list.Start("job");
    update.description = "job";
    list.Update(n, update);
    list.Finish(n);
    // Trace: "ghost:40" comes from the unknown Update, "job:0" from Start, "job:40" from Update,
    // and "job:done:40" from Finish, which keeps the updated progress.
    EXPECT_EQ(heard, (std::vector<std::string>{"ghost:40", "job:0", "job:40", "job:done:40"}));
    list.RemoveListener(listener); // a removed listener hears nothing more
    // Start and Finish would each notify, so a count that stays at 4 shows the listener is gone.
    list.Finish(list.Start("quiet"));
    EXPECT_EQ(heard.size(), 4u);
}
