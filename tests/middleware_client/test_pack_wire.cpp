// A request and its reply over real loopback sockets, with the connection library's faults and a
// misbehaving server: natively through the in-process twin, under Wine through orvconn.dll.
#include "holm/server/common/pack/orvPackTexts.h"
#include "holm/server/common/pack/orvpack.h"
#include "middleware_client/orvClientConn.h"
#include "outside/orvconn/orvConnTwin.h"
#include "tests/holm/server/common/pack/PackTestUtil.h"
#include "tests/middleware_client/WirePeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace orvtest;
using namespace wiretest;

namespace {

// What the server does once the request has come in whole.
struct ServerScript {
    bool confirm = true;              // "RECVOK" for the request
    int keepAlives = 0;               // "ORVF" sent, each answered with 1007
    std::string reply;                // then these bytes (none: close)
    size_t cutAt = std::string::npos; // only this many of them, then ...
    bool silentAfterCut = false;      // ... stay silent instead of closing
};

struct WireCase {
    const char* name;
    EnvList faults;
    ServerScript server;
    std::string error; // empty: the rows arrive
    // The package's time-out: short only where the case waits it out, so that a loaded machine
    // (one-byte reads under Wine) does not run an exchange that ends well into it.
    int32_t timeoutMs = 5000;
};
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

void Serve(Socket s, const ServerScript& script)
{
    std::string request;
    while (request.size() < 8 || request.compare(request.size() - 4, 4, Int(orv::pack_dt_eof)) != 0) {
        std::string b = ReceiveBytes(s, 1, 3000);
        if (b.empty())
            return;
        request += b;
    }
    if (script.confirm)
        SendBytes(s, orv::kAck);
    for (int i = 0; i < script.keepAlives; ++i) {
        SendBytes(s, orv::kSigKeepAlive);
        if (ReceiveBytes(s, 4) != Int(orv::pack_dt_keepalive))
            return;
    }
    if (script.reply.empty())
        return;
    SendBytes(s, script.reply.substr(0, script.cutAt));
    if (script.cutAt != std::string::npos && !script.silentAfterCut)
        return;
    // The client's "RECVOK", or its close. Ten seconds of silence at most, then the peer closes:
    // a case that ends in the receive time-out's text gave up before that.
    ReceiveBytes(s, 6, 10000);
}

// The client's side: a request with one row; the reply's rows.
std::string Exchange(const std::string& address, int32_t timeoutMs, std::vector<std::string>& rows)
{
    orv::TClientConn conn(address, 0);
    orv::TorvPackage package(conn);
    package.SetTimeout(timeoutMs);
    NamedRecordset params(Catalog()), result(Catalog());
    params.SetInterfaceName(kRows);
    AddRow(params, "pedido", 1);
    ClientRun run;
    std::string error = RunClient(package, Header(kRows), &params, &result, run);
    rows = Names(result);
    return error;
}

class PackWire : public ::testing::TestWithParam<WireCase> {
protected:
    void SetUp() override
    {
#ifndef _WIN32
        orv::SetConnLibrary(&twin); // Windows binds orvconn.dll beside the program
#endif
    }
    void TearDown() override
    {
        EXPECT_EQ(twin.OpenCount(), 0u) << "every connection is released";
        orv::SetConnLibrary(nullptr);
    }
    orv::conn::TInProcessConnLibrary twin;
};

TEST_P(PackWire, EndsInRowsOrTheSystemTextWithinTheTimeOuts)
{
    const WireCase& c = GetParam();
    ServerScript script = c.server;
    TestPeer peer([script](Socket s) { Serve(s, script); });
    ScopedEnv env(c.faults);
    std::vector<std::string> rows;
    EXPECT_EQ(Exchange(peer.Address(), c.timeoutMs, rows), c.error.empty() ? "(no error)" : c.error);
    if (c.error.empty()) {
        EXPECT_EQ(rows, (std::vector<std::string>{"a", "b"}));
    }
}

const std::string kReply = ReplyBytes({{Header(kRows, 1), {"a", "b"}, ""}});

ServerScript Replying(int keepAlives = 0)
{
    ServerScript s;
    s.reply = kReply;
    s.keepAlives = keepAlives;
    return s;
}

ServerScript Cut(size_t at, bool silent)
{
    ServerScript s = Replying();
    s.cutAt = at;
    s.silentAfterCut = silent;
    return s;
}

const WireCase kCases[] = {
    {"Plain", {}, Replying(), ""},
    {"OneByteReads", {{"ORVCONN_READ_MAX", "1"}}, Replying(), ""},
    {"SignatureSplit", {{"ORVCONN_SPLIT_AT", "8"}}, Replying(), ""},
    {"KeepAlives", {}, Replying(2), ""},
    {"LostMidPackage", {}, Cut(60, false), orv::texts::NoConnection},
    {"StallPastTheTimeOut", {}, Cut(60, true), orv::texts::ReceiveTimeout, 300},
    {"ClosedAfterConfirming", {}, ServerScript{}, "signature 7"},
    {"MalformedBlock",
     {},
     ServerScript{true, 0, "ORV1" + Int(orv::pack_dt_header_text) + Int(0)},
     orv::texts::InconsistentPackage},
    {"NotConfirmed", {}, ServerScript{false, 0, "RECVNO"}, orv::texts::NotConfirmed},
};

INSTANTIATE_TEST_SUITE_P(Wire, PackWire, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
