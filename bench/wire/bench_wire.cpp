// Round-trip latency of one FIXUPDATES command: request with its row, "RECVOK", a kind-3 reply and
// the client's "RECVOK", through the package classes on both sides over loopback TCP; beside it a
// raw TCP ping-pong with the same byte counts in the same four turns. Counters: p50 and p99 in
// microseconds, and the byte counts.
#include "holm/server/common/orvpack.h"
#include "middleware_client/orvClientConn.h"
#include "outside/appserver/orvPackServer.h"
#include "outside/appserver/orvScriptHandler.h"
#include "outside/appserver/orvSocketConn.h"
#include "outside/orvconn/orvConnTwin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

using namespace orv;
using Clock = std::chrono::steady_clock;

namespace {

// Counts the bytes of the conversation on their way through.
class CountingConn : public TCustomConn {
public:
    explicit CountingConn(TCustomConn& inner) : inner_(inner) {}
    int32_t Read(void* buffer, int32_t count) override { return Count(read, inner_.Read(buffer, count)); }
    int32_t Write(const void* buffer, int32_t count) override { return Count(written, inner_.Write(buffer, count)); }
    void Reconnect(int32_t ms) override { inner_.Reconnect(ms); }
    void SetTimeout(int32_t ms) override { inner_.SetTimeout(ms); }
    // Running totals over the wrapper's whole life, so they cover every exchange made through it,
    // the first included.
    int64_t read = 0, written = 0;

private:
    // Only positive results are added; a zero or negative return from the inner connection passes
    // through uncounted.
    static int32_t Count(int64_t& total, int32_t n)
    {
        if (n > 0)
            total += n;
        return n;
    }
    // Held by reference: the wrapped connection must outlive this object, which is why conn is
    // declared before counting.
    TCustomConn& inner_;
};

void FillFixUpdates(TorvRecordset& params)
{
    params.SetInterfaceName("RALVENTO.PROCESSAMENTOS.FIXUPDATES");
    params.Append();
    params.SetFieldByName("COD_BANCO", "237");
    params.SetFieldByName("START_CEP", "01000000");
    params.SetFieldByName("END_CEP", "01999999");
    params.SetFieldByName("CLEAR", true);
    params.Post();
}

// The client's half of one conversation in order: signature, header, the command row, end of
// header, end of data; then the reply and an acknowledgement, whose bytes count toward the request
// side.
void Exchange(TorvPackage& package, TorvRecordset& params)
{
    TorvRequestHeader header;
    header.SetCommandName("RALVENTO.PROCESSAMENTOS.FIXUPDATES");
    TorvPackageWriter writer(package);
    package.SendSignature();
    writer.WriteHeader(header, "");
    writer.WriteCommandAsRecordset(&params, false, false);
    writer.EndHeader();
    package.SendEndOfData();
    // Anything but sig_request here throws, which escapes the timing loop.
    if (package.ReceiveSignature() != sig_request)
        throw Exception("no reply");
    TorvPackageReader reader(package);
    std::string error;
    reader.ReadReply(header, error, nullptr);
    package.SendAck();
}

void Report(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    // Sorts in place and takes the index at the share wanted: with 3000 samples, p50 is element
    // 1500 and p99 element 2970, both below size.
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

// Bytes of one exchange, client to server and back (the acknowledgements included).
int64_t g_requestBytes = 0;
int64_t g_replyBytes = 0;

void PackageRoundTrip(benchmark::State& state)
{
    conn::TInProcessConnLibrary twin;
    // The in-process library stays set until after the inner block, so the server, conn and
    // package are all destroyed while it is still in place.
    SetConnLibrary(&twin);
    {
        ScriptHandler handler("done");
        PackServer server(handler, PackServerOptions{});
        TClientConn conn("127.0.0.1:" + std::to_string(server.ServicePort()), 0);
        CountingConn counting(conn);
        TorvPackage package(counting);
        package.SetReadAhead(state.range(0) != 0);
        TorvRecordset params;
        FillFixUpdates(params);
        std::vector<double> micros;
        for (auto _ : state) {
            const auto start = Clock::now();
            Exchange(package, params);
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        // Per-exchange averages: the totals divided by the iteration count, truncated by integer
        // division.
        g_requestBytes = counting.written / static_cast<int64_t>(micros.size());
        g_replyBytes = counting.read / static_cast<int64_t>(micros.size());
        state.counters["request_bytes"] = static_cast<double>(g_requestBytes);
        state.counters["reply_bytes"] = static_cast<double>(g_replyBytes);
        Report(state, micros);
    }
    SetConnLibrary(nullptr);
}

bool SendAll(net::Socket s, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const int r = send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

bool ReceiveAll(net::Socket s, std::string& buffer, size_t n)
{
    buffer.resize(n);
    for (size_t done = 0; done < n;) {
        const int r = recv(s, buffer.data() + done, static_cast<int>(n - done), 0);
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

// The same conversation without the package layer: request, 6 bytes, reply, 6 bytes.
void RawPingPong(benchmark::State& state)
{
    // The counts include the 6-byte acknowledgement of each side, sent here as a separate turn, so
    // 6 is taken off to keep the totals equal: 200 written becomes a 194-byte request plus 6; a
    // count of 0 is clamped to 1.
    const size_t request = static_cast<size_t>(std::max<int64_t>(g_requestBytes - 6, 1));
    const size_t reply = static_cast<size_t>(std::max<int64_t>(g_replyBytes - 6, 1));
    net::Socket listener = net::ListenLoopback(0);
    // The peer loops until a receive or send fails, which happens once the client socket is closed
    // below; it must be closed before join or join would wait for ever.
    std::thread server([&] {
        net::Socket s = AcceptConnection(listener, 5000);
        std::string in, ack(6, 'A'), out(reply, 'R');
        while (ReceiveAll(s, in, request) && SendAll(s, ack) && SendAll(s, out) && ReceiveAll(s, in, 6)) {
        }
        net::CloseSocket(s);
    });
    net::Socket s = net::ConnectTcp(net::LoopbackAddress, net::LocalPort(listener), 5000);
    // Blocking mode, so recv waits for data instead of returning early, which ReceiveAll would
    // take as failure.
    net::SetNonBlocking(s, false);
    const std::string out(request, 'Q'), ack(6, 'A');
    std::string in;
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!SendAll(s, out) || !ReceiveAll(s, in, 6) || !ReceiveAll(s, in, reply) || !SendAll(s, ack))
            state.SkipWithError("raw exchange failed");
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    net::CloseSocket(s);
    server.join();
    net::CloseSocket(listener);
    Report(state, micros);
}

} // namespace

// The package run first: it measures the byte counts the raw run copies.
BENCHMARK(PackageRoundTrip)->Arg(1)->Arg(0)->ArgName("read_ahead")->Iterations(3000)->UseRealTime();
// Registered after PackageRoundTrip so it runs after both of its arguments and copies the byte
// counts left by the last, read_ahead 0.
BENCHMARK(RawPingPong)->Iterations(3000)->UseRealTime();
