// Round-trip latency of one FIXUPDATES command: request with its row, "RECVOK", a kind-3 reply and
// the client's "RECVOK", through the package classes on both sides over loopback TCP; beside it a
// raw TCP ping-pong with the same byte counts in the same four turns, timed iteration by iteration
// beside it. Counters: p50 and p99 of both in microseconds, their p50 ratio and the byte counts;
// with and without the package's read-ahead.
#include "holm/server/common/pack/orvpack.h"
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
    int64_t read = 0, written = 0;

private:
    static int32_t Count(int64_t& total, int32_t n)
    {
        if (n > 0)
            total += n;
        return n;
    }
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
    if (package.ReceiveSignature() != sig_request)
        throw Exception("no reply");
    TorvPackageReader reader(package);
    std::string error;
    reader.ReadReply(header, error, nullptr);
    package.SendAck();
}

double Percentile(std::vector<double> micros, size_t percent)
{
    std::sort(micros.begin(), micros.end());
    return micros.empty() ? 0 : micros[micros.size() * percent / 100];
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
class RawPeer {
public:
    RawPeer(size_t request, size_t reply) : request_(request), reply_(reply), listener_(net::ListenLoopback(0))
    {
        server_ = std::thread([this] {
            net::Socket s = AcceptConnection(listener_, 5000);
            std::string in, ack(6, 'A'), out(reply_, 'R');
            while (ReceiveAll(s, in, request_) && SendAll(s, ack) && SendAll(s, out) && ReceiveAll(s, in, 6)) {
            }
            net::CloseSocket(s);
        });
        client_ = net::ConnectTcp(net::LoopbackAddress, net::LocalPort(listener_), 5000);
        net::SetNonBlocking(client_, false);
    }
    ~RawPeer()
    {
        net::CloseSocket(client_);
        server_.join();
        net::CloseSocket(listener_);
    }
    bool Exchange()
    {
        return SendAll(client_, std::string(request_, 'Q')) && ReceiveAll(client_, in_, 6) &&
               ReceiveAll(client_, in_, reply_) && SendAll(client_, std::string(6, 'A'));
    }

private:
    size_t request_, reply_;
    net::Socket listener_;
    net::Socket client_ = net::InvalidSocket;
    std::thread server_;
    std::string in_;
};

// Each iteration times one package exchange and one raw exchange of the same byte counts, so both
// see the same load on the machine.
void RoundTrip(benchmark::State& state)
{
    conn::TInProcessConnLibrary twin;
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
        Exchange(package, params); // the byte counts of one exchange, acknowledgements included
        const int64_t request = counting.written, reply = counting.read;
        RawPeer raw(static_cast<size_t>(request - 6), static_cast<size_t>(reply - 6));
        std::vector<double> packaged, plain;
        for (auto _ : state) {
            auto start = Clock::now();
            Exchange(package, params);
            packaged.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            start = Clock::now();
            if (!raw.Exchange())
                state.SkipWithError("raw exchange failed");
            plain.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        const double packageP50 = Percentile(packaged, 50), rawP50 = Percentile(plain, 50);
        state.counters["request_bytes"] = static_cast<double>(request);
        state.counters["reply_bytes"] = static_cast<double>(reply);
        state.counters["package_p50_us"] = packageP50;
        state.counters["package_p99_us"] = Percentile(packaged, 99);
        state.counters["raw_p50_us"] = rawP50;
        state.counters["raw_p99_us"] = Percentile(plain, 99);
        state.counters["p50_ratio"] = rawP50 > 0 ? packageP50 / rawP50 : 0;
    }
    SetConnLibrary(nullptr);
}

} // namespace

BENCHMARK(RoundTrip)->Arg(1)->Arg(0)->ArgName("read_ahead")->Iterations(3000)->UseRealTime();
