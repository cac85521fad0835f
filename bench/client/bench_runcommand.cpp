// FIXUPDATES-shaped commands through RunCommand over loopback: locate (a fixed address), connect,
// request, reply, close, per row, as the import sends them. The server's method does nothing.
// Also a 10 MB file download in 128000-byte chunks, plain and compressed.
#include "holm/server/common/runtime/orvClasses.h"
#include "middleware_client/orvClient.h"
#include "middleware_client/orvFiles.h"
#include "outside/appserver/orvPackServer.h"
#include "outside/orvconn/orvConnTwin.h"
#include "outside/orvsystem/orvSystemFiles.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace orv;

namespace {

// Answers only the file-info and read-file commands, matched after upper-casing so the client's
// spelling of the name does not matter; any other command, the benchmarked FIXUPDATES one
// included, gets the default reply untouched.
class Handler : public IPackHandler {
public:
    // Forced into every read-file request, overriding what the client sent; BM_Download10MB sets
    // it from its argument, 0 for plain and 1 for compressed.
    bool compress = true;
    // Serves the system temp directory, the same folder BM_Download10MB writes its file to, so the
    // client's bare file name resolves there.
    ServedFolder folder{std::filesystem::temp_directory_path().string()};
    PackReply Handle(PackRequest& request) override
    {
        PackReply reply; // kind 3: done, nothing follows
        const std::string command = AnsiUpperCase(request.header.CommandName());
        if (command == "ORVSYSTEM.FILES.FILEINFO") {
            reply.kind = 1;
            reply.rows = folder.FileInfo(*request.params);
        } else if (command == "ORVSYSTEM.FILES.READFILE") {
            // The first params row is positioned, edited and posted with UpdateRow in that order
            // before ReadFile reads the params.
            request.params->First();
            request.params->SetFieldByName("COMPRESS", compress);
            request.params->UpdateRow();
            reply.kind = 1;
            reply.rows = folder.ReadFile(*request.params);
        }
        return reply;
    }
};

// Returns the one loopback address for any server name, so both RunCommand's lookup and TorvFiles'
// "SRV" reach the in-process server; Forget does nothing, so the address is never dropped.
class FixedLocator : public IServerLocator {
public:
    std::string address;
    std::string Locate(const std::string&) override { return address; }
    void Forget(const std::string&) override {}
};

// Members build in declaration order: the handler exists before the server that takes it, and the
// server exists before the constructor body reads its port; the destructor clears the process-wide
// locator and library before those members are destroyed.
struct Loopback {
    Handler handler;
    PackServer server{handler, PackServerOptions{}};
    conn::TInProcessConnLibrary library;
    FixedLocator locator;
    Loopback()
    {
        locator.address = "127.0.0.1:" + std::to_string(server.ServicePort());
        SetConnLibrary(&library);
        SetServerLocator(&locator);
    }
    ~Loopback()
    {
        SetServerLocator(nullptr);
        SetConnLibrary(nullptr);
    }
};

// Each iteration sends one command with four named values; kIsRate divides the iteration count by
// the elapsed time, giving commands per second.
void BM_RunCommandFixUpdates(benchmark::State& state)
{
    Loopback loopback;
    const std::vector<std::string> names = {"COD_BANCO", "START_CEP", "END_CEP", "CLEAR"};
    int64_t row = 0;
    for (auto _ : state) {
        const bool found =
            RunCommand("RALVENTO.PROCESSAMENTOS.FIXUPDATES", names, {"237", "01000000", "01999999", row++ == 0});
        benchmark::DoNotOptimize(found);
    }
    state.counters["commands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunCommandFixUpdates)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Download10MB(benchmark::State& state)
{
    Loopback loopback;
    loopback.handler.compress = state.range(0) != 0;
    const std::string name = "orv_bench_download.bin";
    // Ten million bytes: positions with i % 251 below 128 cycle through 'a' to 'm', the rest take
    // the low byte of (i * 7919) >> 7; for example i = 130 gives 1029470 >> 7 = 8042, whose low
    // byte is 106.
    std::string bytes(10 * 1000 * 1000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251 < 128 ? 'a' + i % 13 : (i * 7919) >> 7);
    const std::string served = (std::filesystem::temp_directory_path() / name).string();
    // Written under the name the client then asks for, inside the folder the handler serves.
    WriteFileBytes(served, bytes);
    TorvFiles files;
    files.server = "SRV";
    const std::string local = (std::filesystem::temp_directory_path() / "orv_bench_local.bin").string();
    for (auto _ : state)
        files.ReadFile(name, local);
    // Counts the file's size per iteration, not the bytes on the wire, so plain and compressed
    // runs share one basis.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    // Both temp files are removed once all iterations are done.
    std::filesystem::remove(served);
    std::filesystem::remove(local);
}
BENCHMARK(BM_Download10MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
