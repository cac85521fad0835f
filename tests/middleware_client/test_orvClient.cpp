// Remote command execution against the in-memory application server, on a fake clock.
#include "middleware_client/orvClient.h"

#include "middleware_client/ActivityMon.h"
#include "middleware_client/orvClientTexts.h"
#include "tests/middleware_client/FakeAppServer.h"

#include <gtest/gtest.h>

#include <cstring>

#ifdef _WIN32
#include "middleware_client/ProcessInfo.h"

#include <windows.h>
#endif

using namespace orv;
using rttest::Reply;
using rttest::Request;
using rttest::RuntimeScope;
using namespace rttest;

namespace {

// Parameter names shared with the fake server's command.
const std::vector<std::string>& kNames = kFixNames;

// Slides a 4-byte window over every offset, unaligned ones included, and compares in native byte
// order. Anything shorter than 4 bytes gives 0. For example, eight bytes that repeat value twice
// count 2.
int CountInt32(const std::string& bytes, int32_t value)
{
    int n = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, &value, 4) == 0)
            ++n;
    return n;
}

} // namespace

TEST(RunCommand, ParametersByNameArriveByName)
{
    RuntimeScope scope;
    // With the fake server's default reply no row is found, so RunCommand returns false.
    EXPECT_FALSE(RunCommand(kFix, kNames, {"001", "01000000", "01999999", true}));
    auto requests = scope.server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header.CommandName(), kFix);
    EXPECT_EQ(requests[0].headerText, "");
    EXPECT_EQ(VarToStr(requests[0].values["COD_BANCO"]), "001");
    EXPECT_EQ(VarToStr(requests[0].values["END_CEP"]), "01999999");
    EXPECT_TRUE(VarToBool(requests[0].values["CLEAR"]));
    // After the call returns the connection is closed and no activity is left registered.
    EXPECT_EQ(scope.server.OpenConnections(), 0u);
    EXPECT_EQ(Activities().Count(), 0u);
}

TEST(RunCommand, CompressedRequestsArriveIntact)
{
    RuntimeScope scope;
    // The current settings are copied and only compression is switched on, so the other settings
    // stay as the scope set them.
    ClientSettings settings = TorvClientCfg::Get();
    settings.requestCompression = true;
    TorvClientCfg::Set(settings);
    RunCommand(kFix, kNames, {"001", "01000000", "01999999", true});
    auto requests = scope.server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header.compression, 1);
    EXPECT_EQ(VarToStr(requests[0].values["START_CEP"]), "01000000");
    EXPECT_EQ(CountInt32(scope.server.Written(0), pack_dt_zrecordset), 1);
}

TEST(RunCommand, ParametersWithoutNamesFillFieldsInOrder)
{
    // An empty list and a list holding one empty name both mean "no names": values fill fields in
    // order. With three values the fourth field is left empty or null.
    for (const std::vector<std::string>& names : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
        RuntimeScope scope;
        RunCommand(kFix, names, {"237", "02000000", "02999999"});
        auto requests = scope.server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(VarToStr(requests[0].row[0]), "237");
        EXPECT_EQ(VarToStr(requests[0].row[1]), "02000000");
        EXPECT_EQ(VarToStr(requests[0].row[2]), "02999999");
        EXPECT_TRUE(requests[0].row[3].IsEmpty() || requests[0].row[3].IsNull());
    }
}

TEST(RunCommand, MismatchedParametersRaiseBeforeAnythingIsSent)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<Variant> values;
    } cases[] = {
        {{"COD_BANCO", "START_CEP"}, {"001"}},
        {{"COD_BANCO"}, {"001", "x"}},
        {{}, {"1", "2", "3", true, "one too many"}},
    };
    // Fewer values than names, more values than names, and five unnamed values are each refused
    // with ParameterMismatch, with no connection ever opened.
    for (const Case& c : cases) {
        RuntimeScope scope;
        EXPECT_EQ(RaisedBy([&] { RunCommand(kFix, c.names, c.values); }), texts::ParameterMismatch);
        EXPECT_EQ(scope.server.Connections(), 0u);
    }
}

TEST(RunCommand, ServerPrefixPicksTheServerAndIsNotSent)
{
    RuntimeScope scope;
    // "SRV:" picks the service asked of the locator and is cut from the command name that is sent.
    RunCommand("SRV:" + kFix, kNames, {"001", "1", "2", false});
    ASSERT_EQ(scope.locator.asked.size(), 1u);
    EXPECT_EQ(scope.locator.asked[0], "SRV");
    EXPECT_EQ(scope.server.Requests().at(0).header.CommandName(), kFix);

    RunCommand(kFix, kNames, {"001", "1", "2", false});
    EXPECT_EQ(scope.locator.asked.at(1), kFix); // no server: the command names the service
}

TEST(RunCommand, ReplyKindsAndRemoteErrorsAsTheUserSeesThem)
{
    struct Case {
        uint8_t kind;
        std::string text;
        bool debug;
        // raised is the expected text; "" means nothing may be raised.
        std::string raised; // "" = none
        bool found;
    } cases[] = {
        {3, "", false, "", false},
        {1, "", false, "", true},
        {2, "L1\r\nL2", false, "L2 (r)", false},
        {2, "L1", false, "L1", false},
        {2, "L1\r\nL2", true, "Remote Error:L1\r\nL2", false},
        {2, "L1\r", false, " (r)", false},
        {2, "Falha ao gravar\r\nCEP inválido: 0100", false, "CEP inválido: 0100 (r)", false},
        {2, "%s %d {}", false, "%s %d {}", false},
    };
    // Worked cases: "L1\r\nL2" shows only the part after the first CRLF plus " (r)". "L1" has no
    // CRLF and stays whole. With debug on, "Remote Error:" is prefixed and every line kept.
    // Format-like text passes unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + "/" + std::to_string(c.kind));
        // Each case builds its own scope with the 600000 time-out and the case's debug flag, so no
        // state carries over between cases.
        RuntimeScope scope(600000, c.debug);
        scope.server.handler = [&](const Request&) {
            Reply r = ErrorReply(c.text);
            r.kind = c.kind;
            // Only kind 1 carries a row, and only then is found true.
            if (c.kind == 1)
                r.rows = {{"001", "01000000", "01999999", true}};
            return r;
        };
        std::vector<Variant> row;
        bool found = false;
        const std::string raised = RaisedBy([&] { found = RunCommand(kFix, kNames, {"001", "1", "2", true}, &row); });
        if (c.raised.empty()) {
            EXPECT_EQ(raised, "(nothing raised)");
            EXPECT_EQ(found, c.found);
            // Whenever nothing is raised, row comes back with four entries, one per field, found
            // or not.
            ASSERT_EQ(row.size(), 4u);
            if (c.found) {
                EXPECT_EQ(VarToStr(row[0]), "001");
                EXPECT_EQ(VarToStr(row[2]), "01999999");
            }
        } else {
            EXPECT_EQ(raised, c.raised);
        }
    }
}

TEST(RunCommand, RemoteErrorIsAnEorvRemoteError)
{
    RuntimeScope scope;
    scope.server.handler = [](const Request&) { return ErrorReply("L1"); };
    // The remote error is raised as EorvRemoteError, so callers can catch it apart from other
    // errors.
    EXPECT_THROW(RunCommand(kFix, kNames, {"001", "1", "2", true}), EorvRemoteError);
}

TEST(ClientRecordset, GivenAsAValueItIsWrittenAsANestedRecordset)
{
    TorvClientRecordset result;
    auto defs = std::make_unique<TORVSymbolDefs>();
    defs->libraryName = "LIB";
    defs->fullName = "LIB.GRP.CHILD";
    defs->AddField("V").type = '+';
    result.UseDefinitions(std::move(defs));
    result.AppendRowFromArray({Variant(5)});
    TORVSymbolDef field;
    field.name = "NESTED";
    field.type = 'R';
    field.referenceName = "LIB.GRP.CHILD";
    std::string out;
    // BlobWriter is handed the client recordset wrapped as a Variant object, described by a field
    // of type 'R' whose referenceName is the child's full name.
    BlobWriter(Variant::FromObject(&result), out, field, true);
    ASSERT_GT(out.size(), 4u);
    TorvRecordset copy;
    // The written text starts with four bytes that LoadFromString is not given, so they are cut
    // before reading the nested recordset back.
    copy.LoadFromString(out.substr(4));
    EXPECT_EQ(copy.InterfaceName(), "LIB.GRP.CHILD");
    ASSERT_EQ(copy.RecordCount(), 1);
    EXPECT_EQ(copy.GetFieldByName("V"), Variant(5));
}

TEST(ClientRecordset, WithoutRaiseErrorsTheErrorStaysOnTheRecordset)
{
    RuntimeScope scope;
    scope.server.handler = [](const Request&) { return ErrorReply("L1\r\nL2"); };
    TorvClientRecordset rs;
    rs.SetName(kFix);
    int after = 0;
    rs.AfterExecute = [&](TorvClientRecordset&) { ++after; };
    // Without raising, the error stays on the recordset. AfterExecute still runs once, and the
    // recordset ends complete, at Eof and idle.
    rs.Execute(FixParameters().get());
    EXPECT_EQ(after, 1);
    EXPECT_EQ(rs.ErrorText(), "L1\r\nL2");
    EXPECT_TRUE(rs.Complete());
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.Pending(), 0);
    EXPECT_FALSE(rs.Running());
}

TEST(ClientRecordset, SecondExecuteWhileRunningIsRefused)
{
    RuntimeScope scope;
    TorvClientRecordset rs;
    rs.SetName(kFix);
    std::string inner;
    // The handler runs while the first Execute is still in progress, so this re-entry meets a
    // running recordset.
    scope.server.handler = [&](const Request&) {
        inner = RaisedBy([&] { rs.Execute(FixParameters().get()); });
        return Reply{};
    };
    rs.Execute(FixParameters().get());
    // Only the outer request reached the server, and the refused inner call left nothing pending.
    EXPECT_EQ(inner, texts::StillRunning);
    EXPECT_EQ(scope.server.Requests().size(), 1u);
    EXPECT_EQ(rs.Pending(), 0);
}

TEST(ExecCommand, LocatorFailingForTheWholeWindowGivesItsLastMessage)
{
    RuntimeScope scope;
    // The locator fails on every ask. The client keeps retrying for a 60000 ms window on the fake
    // clock, then raises the last failure text.
    scope.locator.failure = "Os servidores de localização \"127.0.0.9\" não estão respondendo.";
    const int64_t start = scope.clock.MonotonicMs();
    EXPECT_EQ(RaisedBy([&] { RunCommand(kFix, kNames, {"001", "1", "2", true}); }), scope.locator.failure);
    const int64_t spent = scope.clock.MonotonicMs() - start;
    EXPECT_GE(spent, 60000);
    // Overrun is allowed up to two silence steps of the fake server.
    EXPECT_LE(spent, 60000 + 2 * scope.server.silenceStepMs);
    // Paused between attempts, not spinning.
    EXPECT_GT(scope.locator.asked.size(), 3u);
    // Between 4 and 39 asks in a minute shows the client pausing between attempts, neither giving
    // up early nor spinning.
    EXPECT_LT(scope.locator.asked.size(), 40u);
    EXPECT_EQ(scope.server.Connections(), 0u);
}

TEST(ExecCommand, EmptyAddressCountsAsALocateFailure)
{
    RuntimeScope scope;
    // An empty address counts as "not found", and the message is built from the texts with the
    // service, SRV, in between.
    scope.locator.address = "";
    EXPECT_EQ(RaisedBy([&] {
                  RunCommand("SRV:" + kFix, kNames, {"001", "1", "2", true});
              }),
              std::string(texts::ServerForService) + "SRV" + texts::NotFound);
    EXPECT_EQ(scope.server.Connections(), 0u);
}

TEST(ExecCommand, RefusedConnectionsAreRetriedAndForgotten)
{
    RuntimeScope scope;
    // Two connects are refused. Each refusal forgets the address and asks the locator again, which
    // gives 2 forgets, 3 asks and 1 request, with under a second slept in total.
    scope.server.refuseConnects = 2;
    EXPECT_FALSE(RunCommand(kFix, kNames, {"001", "1", "2", true}));
    EXPECT_EQ(scope.locator.forgets, 2);
    EXPECT_EQ(scope.locator.asked.size(), 3u);
    EXPECT_EQ(scope.server.Requests().size(), 1u);
    EXPECT_LT(scope.clock.SleptMs(), 1000);
}

Reply Before(const char* bytes)
{
    Reply r;
    r.before = bytes;
    return r;
}

// Reply with the given bytes in before and silent set, for the cases that never send a complete
// answer.
Reply Silent(const char* bytes)
{
    Reply r = Before(bytes);
    r.silent = true;
    return r;
}

TEST(ExecCommand, WaitingForTheReply)
{
    struct Case {
        const char* name;
        Reply reply;
        int32_t timeout;
        std::string raised;
        int keepAlives;
    } cases[] = {
        {"silence", Silent(""), 600000, texts::ReplyTimeout, 0},
        {"silence, TIMEOUT 0 is the default", Silent(""), 0, texts::ReplyTimeout, 0},
        {"short TIMEOUT", Silent(""), 5000, texts::ReplyTimeout, 0},
        {"two keep-alive requests", Before("ORVFORVF"), 600000, "", 2},
        {"wait signatures", Before("ORFTORFT"), 600000, "", 0},
        {"server closes", Silent("ORVC"), 600000, texts::NoConnection, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeScope scope(c.timeout);
        scope.server.handler = [&](const Request&) { return c.reply; };
        const int64_t start = scope.clock.MonotonicMs();
        const std::string raised = RaisedBy([&] { RunCommand(kFix, kNames, {"001", "1", "2", true}); });
        const int64_t spent = scope.clock.MonotonicMs() - start;
        EXPECT_EQ(raised, c.raised.empty() ? "(nothing raised)" : c.raised);
        // A time-out of 0 falls back to 600000: case two is bound at 600000 and case three at
        // 5000.
        const int32_t bound = c.timeout > 0 ? c.timeout : 600000;
        if (c.raised == texts::ReplyTimeout) {
            // Only time-outs must have waited the full bound; the other cases may end earlier.
            EXPECT_GE(spent, bound);
        }
        // Every case, raising or not, must end within the bound plus two silence steps.
        EXPECT_LE(spent, bound + 2 * scope.server.silenceStepMs);
        // The request's own 1004 is its only int32 1004; each "ORVF" is answered with 1007.
        EXPECT_EQ(CountInt32(scope.server.Written(0), pack_dt_keepalive), c.keepAlives);
        // Each case closes its connection whatever the outcome.
        EXPECT_EQ(scope.server.OpenConnections(), 0u);
    }
}

TEST(ExecCommand, EveryRowIsANewConnection)
{
    RuntimeScope scope;
    for (int i = 0; i < 3; ++i)
        RunCommand(kFix, kNames, {"001", "01000000", "01999999", i == 0});
    auto requests = scope.server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(scope.server.Connections(), 3u);
    // A true Boolean reaches the server as "-1".
    EXPECT_EQ(VarToStr(requests[0].values["CLEAR"]), "-1");
    EXPECT_FALSE(VarToBool(requests[1].values["CLEAR"]));
    EXPECT_FALSE(VarToBool(requests[2].values["CLEAR"]));
    // Each request carries its own header id.
    EXPECT_NE(requests[0].header.id, requests[1].header.id);
}

TEST(RemoteErrorText, Table)
{
    struct Case {
        std::string text;
        bool debug;
        std::string shown;
    } cases[] = {
        {"L1\r\nL2", false, "L2 (r)"},
        {"L1\r\nL2\r\nL3", false, "L2\r\nL3 (r)"},
        {"L1", false, "L1"},
        {"L1\nL2", false, "L1\nL2"},
        {"L1\r", false, " (r)"},
        {"\r\n", false, " (r)"},
        {"", false, ""},
        {"L1\r\nL2", true, "Remote Error:L1\r\nL2"},
        {"", true, "Remote Error:"},
    };
    // "L1\nL2" has no CR, so it is shown unchanged. A lone "\r\n" and "L1\r" both give " (r)".
    // Empty text with debug gives just "Remote Error:".
    for (const Case& c : cases)
        EXPECT_EQ(RemoteErrorText(c.text, c.debug), c.shown) << c.text;
}

#ifdef _WIN32
// Another component of the process writes the shared block; its text travels as the header text,
// its length field never trusted past the block.
TEST(RunCommand, HeaderTextIsTheProcessSharedBlock)
{
    // An 8196-byte mapping named for this process: a 4-byte length followed by up to 8192 bytes of
    // text.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8196,
                                        ProcessInfoBlockName(GetCurrentProcessId()).c_str());
    ASSERT_NE(mapping, nullptr);
    auto* block = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 8196));
    ASSERT_NE(block, nullptr);
    struct Case {
        int32_t length;
        std::string text;
        size_t expected;
    } cases[] = {{5, "hello", 5}, {0, "", 0}, {-3, "xyz", 0}, {100000, std::string(8192, 'a'), 8192}};
    for (const Case& c : cases) {
        // The block is zeroed before each case, so a longer earlier text cannot show through a
        // shorter one.
        std::memset(block, 0, 8196);
        std::memcpy(block, &c.length, 4);
        std::memcpy(block + 4, c.text.data(), c.text.size());
        // The scope and the call come after the block is written, so each request reads that
        // case's contents.
        RuntimeScope scope;
        RunCommand(kFix, kNames, {"001", "1", "2", true});
        ASSERT_EQ(scope.server.Requests().size(), 1u);
        EXPECT_EQ(scope.server.Requests()[0].headerText, c.text.substr(0, c.expected)) << c.length;
    }
    std::memset(block, 0, 8196); // the client keeps the block: later requests carry an empty text again
    UnmapViewOfFile(block);
    CloseHandle(mapping);
}
#endif
