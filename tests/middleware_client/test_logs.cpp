// The process's log slot: empty at first, one object for every thread, handed back on change.
#include "middleware_client/logs.h"

#include <gtest/gtest.h>

#include <thread>

TEST(LogSlot, EmptyUntilSetAndSharedByEveryThread)
{
    orv::TLogSlot& slot = orv::LogSlot();
    EXPECT_EQ(slot.Get(), nullptr);
    auto log = std::make_shared<int>(7);
    std::thread([log] { EXPECT_EQ(orv::LogSlot().Set(log), nullptr); }).join();
    EXPECT_EQ(slot.Get(), log);
    EXPECT_EQ(&orv::LogSlot(), &slot);
    EXPECT_EQ(slot.Set(nullptr), log);
    EXPECT_EQ(slot.Get(), nullptr);
}
