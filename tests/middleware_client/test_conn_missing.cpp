// Without orvconn.dll the client cannot work at all: it tells the user and ends with exit code 1.
// (Built into a folder without the DLL.)
#include "middleware_client/orvClientConn.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(ConnLibraryMissing, TellsTheUserAndEndsWithExitCodeOne)
{
    orv::SetFatalMessageSink([](const std::string& text) {
        std::fprintf(stderr, "sink: %s\n", text.c_str());
        std::fflush(stderr);
    });
    EXPECT_EXIT(orv::TClientConn("127.0.0.1:1", 0), ::testing::ExitedWithCode(1), "sink: Could not load orvconn.dll");
}
