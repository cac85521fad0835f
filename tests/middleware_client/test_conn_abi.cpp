// The register convention between the client and a connection library: what the client passes
// arrives intact and what the library returns comes back (32-bit Windows only).
#include "middleware_client/orvClientConn.h"
#include "tests/middleware_client/abi_echo/EchoRecord.h"

#include <gtest/gtest.h>

#include <windows.h>

// Bind must succeed before the echo record can be fetched, and the ASSERT stops the test there, so
// no call below goes through an unbound library.
TEST(ConnAbi, ArgumentsAndResultsCrossTheRegisterConvention)
{
    orv::TDllConnLibrary lib;
    ASSERT_TRUE(lib.Bind("orvabiecho"));
    // EchoLast is looked up by name in the module already loaded by Bind, so the record is read
    // directly and not through the calls under test.
    auto last = reinterpret_cast<EchoRecord* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("orvabiecho"), "EchoLast")));
    ASSERT_NE(last, nullptr);
    // r refers to the module's own record, so each check below reads what the most recent call
    // through lib left in it.
    EchoRecord& r = *last();

    const char* address = "127.0.0.1:6016";
    EXPECT_EQ(lib.UseConn(address, 1), 0x1001);
    // The pointer and the text are compared separately: the same pointer must arrive, and its
    // characters must be intact.
    EXPECT_EQ(r.address, address);
    EXPECT_STREQ(r.addressText, address);
    EXPECT_EQ(r.flag, 1);

    char out[10] = "123456789";
    EXPECT_EQ(lib.WriteConn(77, out, 9), 8);
    EXPECT_EQ(r.handle, 77);
    EXPECT_EQ(r.buffer, out);
    EXPECT_EQ(r.count, 9);

    char in[8] = {};
    EXPECT_EQ(lib.ReadConn(-5, in, 8), 4);
    EXPECT_EQ(r.handle, -5);
    EXPECT_EQ(r.buffer, in);
    EXPECT_EQ(r.count, 8);
    EXPECT_STREQ(in, "echo");

    lib.SetConnTimeout(3, 200);
    EXPECT_EQ(r.handle, 3);
    EXPECT_EQ(r.milliseconds, 200);
    lib.ConnReconnect(4, 5000);
    EXPECT_EQ(r.handle, 4);
    // The reconnect value is recorded with its sign flipped: 5000 passed, -5000 seen.
    EXPECT_EQ(r.milliseconds, -5000);
    lib.ReleaseConn(0x7FFFFFFF);
    EXPECT_EQ(r.handle, 0x7FFFFFFF);
    // Six calls went through lib after Bind, and the record's count must equal exactly that.
    EXPECT_EQ(r.calls, 6);
}

TEST(ConnAbi, AModuleWithoutTheEntryPointsIsNotBound)
{
    orv::TDllConnLibrary lib;
    // The first name loads but lacks the entry points, and the second loads nothing; both must
    // leave Bind false.
    EXPECT_FALSE(lib.Bind("kernel32"));
    EXPECT_FALSE(lib.Bind("no_such_module_here"));
}
