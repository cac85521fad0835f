// The locator on loopback: configured package locators (FORCEADDRESS) and the UDP broadcast
// branch pointed at 127.0.0.1. Natively through the in-process connection library, under Wine
// through orvconn.dll.
#include "middleware_client/orvClientCfg.h"
#include "middleware_client/orvClientConn.h"
#include "middleware_client/orvlocatorclient.h"
#include "outside/locator/LocatorResponder.h"
#include "outside/orvconn/orvConnTwin.h"
#include "tests/middleware_client/WirePeer.h"

#include "holm/server/common/runtime/orvClock.h"
#include "holm/server/common/pack/orvpack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

using orv::outside::PackageLocatorResponder;
using orv::outside::UdpLocatorResponder;
using namespace wiretest;
using Clock = std::chrono::steady_clock;

namespace {

std::string Address(const orv::outside::ResponderBase& r) { return "127.0.0.1:" + std::to_string(r.Port()); }

// The exact text a package locator receives: the service followed by the address the client
// dialled. The UDP queries below carry no address.
std::string Query(const std::string& locator)
{
    return "#COMMAND#SERVER_IMPLEMENTS_LIBRARY_3 RALVENTO " + locator + "#END#";
}

// Only orv::Exception is caught and turned into its message. Any other exception passes through
// and fails the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const orv::Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

class LocatorNet : public ::testing::Test {
protected:
    // Outside Windows the in-process twin replaces the connection library for the whole test.
    // Force("") starts each test with no FORCEADDRESS.
    void SetUp() override
    {
#ifndef _WIN32
        orv::SetConnLibrary(&twin); // Windows binds orvconn.dll beside the program
#endif
        orv::SetLocalNames({"WORKSTATION", "192.168.7.20", "LOCALHOST", "127.0.0.1"});
        orv::ClearLocatorCache();
        Force("");
    }
    void TearDown() override
    {
        // Checked after every test, including those that end in an error, so a connection left
        // open on a failure path is caught here.
        EXPECT_EQ(twin.OpenCount(), 0u) << "every connection is released, errors included";
        orv::SetConnLibrary(nullptr);
        orv::ClearLocatorCache();
        orv::TorvClientCfg::Set(orv::ClientSettings{});
        // The loopback broadcast target is reset to the default, so no later test keeps a port set
        // here.
        orv::SetLocatorNet(orv::LocatorNet{});
    }
    static void Force(const std::string& forceAddress)
    {
        orv::ClientSettings settings;
        settings.forceAddress = forceAddress;
        orv::TorvClientCfg::Set(settings);
    }
    // Points the broadcast branch at loopback on port with the given receive time-out in
    // milliseconds.
    static void Udp(uint16_t port, int32_t timeoutMs) { orv::SetLocatorNet({"127.0.0.1", port, timeoutMs}); }

    orv::conn::TInProcessConnLibrary twin;
};

} // namespace

TEST_F(LocatorNet, ForceAddressAsksInOrderSkipsEmptyEntriesAndJunkAndCachesTheAnswer)
{
    PackageLocatorResponder silent(std::string(""));
    PackageLocatorResponder junk(std::string("no frame here"));
    PackageLocatorResponder good(std::string("#RESPONSE#w 10.0.0.7#END#"));
    // Entries are split on ";" and trimmed, and the empty one between "; ;" is skipped. They are
    // asked in order: silent and junk give no address, so each gets one query before good answers.
    Force(" " + Address(silent) + " ; ; " + Address(junk) + ";" + Address(good) + " ");

    EXPECT_EQ(orv::LocateServer("RALVENTO.PROCESSAMENTOS.FIXUPDATES"), "10.0.0.7");
    EXPECT_EQ(silent.Queries(), std::vector<std::string>{Query(Address(silent))});
    EXPECT_EQ(junk.Queries(), std::vector<std::string>{Query(Address(junk))});
    EXPECT_EQ(good.Queries(), std::vector<std::string>{Query(Address(good))});

    // Another method of the same library has the same service, RALVENTO, so the cached address
    // answers it.
    EXPECT_EQ(orv::LocateServer("RALVENTO.OUTRO.METODO"), "10.0.0.7");
    EXPECT_EQ(good.Queries().size(), 1u) << "the second call is answered from the cache";
}

TEST_F(LocatorNet, AllLocatorsSilentGivesTheSystemText)
{
    PackageLocatorResponder a(std::string("")), b(std::string(""));
    std::string force = Address(a) + ";" + Address(b);
    Force(force);
    // The error quotes the FORCEADDRESS text as it was given, semicolons included.
    EXPECT_EQ(ErrorOf([] { orv::LocateServer("RALVENTO"); }),
              "Os servidores de localização \"" + force + "\" não estão respondendo.");
}

TEST_F(LocatorNet, RefusedConnectionStopsTheWalk)
{
    PackageLocatorResponder good(std::string("#RESPONSE#w 10.0.0.7#END#"));
    HeldPort closed;
    // A refused connection raises its own error at once. The walk does not go on, so good, which
    // is later in the list, is never asked.
    const std::string refused = closed.Address();
    Force(refused + ";" + Address(good));
    EXPECT_EQ(ErrorOf([] { orv::LocateServer("RALVENTO"); }), "Não foi possível contectar a " + refused);
    EXPECT_TRUE(good.Queries().empty());
}

TEST_F(LocatorNet, CachedAnswerExpiresOnTheClockAndForgetServerDropsIt)
{
    // Only here: every wait of the exchange is on the clock too, and a fake one moves only when told.
    orv::FakeClock clock{46000.5, 1000};
    orv::ClockScope clockScope{clock};
    PackageLocatorResponder locator(std::string("#RESPONSE#w 10.0.0.7#END##TIMEOUT000500x"));
    Force(Address(locator));
    // At 1499 the cache answers, and at 1500 the entry counts as expired, so a second query is
    // sent and the new entry expires at 2000. The same happens at 1999 and 2000, which gives three
    // queries.
    const std::pair<uint64_t, size_t> steps[] = {{1000, 1}, {1499, 1}, {1500, 2}, {1999, 2}, {2000, 3}};
    for (auto [tick, asked] : steps) {
        // Advance takes a difference, so this lands the clock exactly on each tick of the table.
        clock.Advance(static_cast<int64_t>(tick) - clock.MonotonicMs());
        EXPECT_EQ(orv::LocateServer("RALVENTO"), "10.0.0.7");
        EXPECT_EQ(locator.Queries().size(), asked) << "at tick " << tick;
    }
    // ForgetServer is given a full name and drops the entry of its service, RALVENTO, so the next
    // call asks a fourth time.
    orv::ForgetServer("RALVENTO.X.Y");
    EXPECT_EQ(orv::LocateServer("RALVENTO"), "10.0.0.7");
    EXPECT_EQ(locator.Queries().size(), 4u);
}

TEST_F(LocatorNet, AnswersAreCleanedOfPercentPrefixesAndLocalNames)
{
    PackageLocatorResponder own(std::string("#RESPONSE#w x%192.168.7.20#END#"));
    Force(Address(own));
    // Answers pass through the same cleaning as CleanLocatorAddress: the prefix is cut and the
    // local address becomes localhost.
    EXPECT_EQ(orv::LocateServer("RALVENTO"), "localhost");
}

TEST_F(LocatorNet, ExchangeSurvivesOneByteReadsAndASplitAnswer)
{
    PackageLocatorResponder locator(std::string("#RESPONSE#w 10.0.0.7#END#"));
    Force(Address(locator));
    // Each fault is set only for its own run through ScopedEnv. The cache is cleared first, so the
    // exchange really happens under the fault.
    for (auto fault : {std::pair<std::string, std::string>{"ORVCONN_READ_MAX", "1"}, {"ORVCONN_SPLIT_AT", "6"}}) {
        ScopedEnv env(EnvList{fault});
        orv::ClearLocatorCache();
        EXPECT_EQ(orv::LocateServer("RALVENTO"), "10.0.0.7") << fault.first;
    }
}

// A locator server that misbehaves: what the client's exchange makes of it.
struct ExchangeFault {
    const char* name;
    std::string reply; // sent after the request has arrived
    bool close;        // then close (else keep the connection silent)
    // The message the client's read must end in for this fault.
    const char* error;
};

void PrintTo(const ExchangeFault& f, std::ostream* os) { *os << f.name; }

class LocatorExchangeFaults : public LocatorNet, public ::testing::WithParamInterface<ExchangeFault> {};

TEST_P(LocatorExchangeFaults, EndInTheSystemTextWithinTheTimeOut)
{
    const ExchangeFault& f = GetParam();
    const std::string request = "#COMMAND#X#END#";
    // The peer first waits for all of the request's bytes, 12 more than the text, so the reply can
    // never arrive before the request is complete.
    TestPeer peer([f, request](Socket s) {
        ReceiveBytes(s, 12 + request.size(), 2000);
        SendBytes(s, f.reply);
        if (!f.close) // silent for ten seconds at most: the receive time-out's text shows the client gave up first
            ReceiveBytes(s, 1, 10000);
    });
    // The connection goes straight to the peer, with no locator in between, so only the package
    // exchange is under test.
    orv::TClientConn conn(peer.Address(), 1);
    orv::TorvPackage package(conn);
    orv::TorvPackageWriter(package).WriteLocatorRequest(request);
    // A peer that closes ends the read at once: its time-out only has to outlast a loaded
    // machine's delays. A silent one is given up on after the short time-out.
    package.SetTimeout(f.close ? 30000 : 300);
    // A silent peer gives the receive error, a close partway gives the no-connection text, and
    // malformed blocks give the inconsistency text. 64 KiB is the largest string the read accepts.
    EXPECT_EQ(ErrorOf([&] { orv::TorvPackageReader(package).ReadString(64 * 1024); }), f.error);
}

const ExchangeFault exchangeFaults[] = {
    {"Stall", "", false,
     "Erro recebendo dados do servidor.A rede pode estar temporariamente lenta ou danificada.Se o problema persisir "
     "contate o Administrador de Rede"},
    {"ClosedMidAnswer", std::string("\xE8\x03\x00\x00\x10\x00\x00\x00#RES", 12), true,
     "Sem conexão com o servidor.O sistema pode estar desconfigurado ou o servidor inacessível.Aguarde e tente "
     "novamente.Se o problema persisir contate o Administrador do Sistema"},
    {"WrongBlock", std::string("\xEB\x03\x00\x00\x00\x00\x00\x00", 8), true, "Inconsistent package communication"},
    {"HugeLength", std::string("\xE8\x03\x00\x00\xFF\xFF\xFF\x7F", 8), false, "Inconsistent package communication"},
    {"NegativeLength", std::string("\xE8\x03\x00\x00\xFF\xFF\xFF\xFF", 8), false, "Inconsistent package communication"},
};

INSTANTIATE_TEST_SUITE_P(Wire, LocatorExchangeFaults, ::testing::ValuesIn(exchangeFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocatorNet, BroadcastTakesTheAlphabeticallyFirstOfTwoAnswers)
{
    UdpLocatorResponder responder({"#RESPONSE#w 10.0.0.9#END#", "#RESPONSE#w 10.0.0.10#END##TIMEOUT000300x"});
    Udp(responder.Port(), 300);
    EXPECT_EQ(orv::LocateServer("RALVENTO.PROCESSAMENTOS.FIXUPDATES"), "10.0.0.10");
    // Exactly one datagram is sent, and it carries only the service: there is no locator address
    // to append.
    EXPECT_EQ(responder.Queries(), std::vector<std::string>{"#COMMAND#SERVER_IMPLEMENTS_LIBRARY_3 RALVENTO#END#"});
}

TEST_F(LocatorNet, BroadcastIgnoresJunkAndOverlongDatagrams)
{
    // The 1800-byte datagram and "garbage" are both passed over, and the framed answer that
    // follows is still taken.
    UdpLocatorResponder responder({std::string(1800, 'J'), "garbage", "#RESPONSE#w 10.0.0.3#END#"});
    Udp(responder.Port(), 300);
    EXPECT_EQ(orv::LocateServer("RALVENTO"), "10.0.0.3");

    UdpLocatorResponder onlyJunk({"garbage"});
    Udp(onlyJunk.Port(), 100);
    EXPECT_EQ(ErrorOf([] { orv::LocateServer("OTHER"); }), "Servidor para serviço OTHER não encontrado");
    // A failed lookup is not cached: the second call broadcasts again, which makes the two queries
    // counted below.
    EXPECT_EQ(ErrorOf([] { orv::LocateServer("OTHER"); }), "Servidor para serviço OTHER não encontrado")
        << "junk was not cached";
    EXPECT_EQ(onlyJunk.Queries().size(), 2u);
}

TEST_F(LocatorNet, SilentBroadcastGivesTheSystemText)
{
    // The UDP port is held but never answers, so the receive time-out alone decides when the
    // lookup ends.
    HeldPort silent(HeldPort::Udp);
    Udp(silent.Port(), 100);
    auto start = Clock::now();
    EXPECT_EQ(ErrorOf([] { orv::LocateServer("RALVENTO"); }), "Servidor para serviço RALVENTO não encontrado");
    // One wait of the time-out, then the answer: far below a listening without end or one that
    // waits again after each silence (256 × 100 ms), far above any delay of a loaded machine.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 20000);
}

TEST_F(LocatorNet, UdpRefusesAnAddressThatDoesNotConvert)
{
    orv::TUdp udp;
    HeldPort silent(HeldPort::Udp);
    // 999 is over 255, so the text cannot be converted, and Send raises before anything is sent.
    udp.port = silent.Port();
    orv::TUdpMsg message;
    message.addressText = "10.0.0.999";
    message.data = "x";
    EXPECT_EQ(ErrorOf([&] { udp.Send(message); }),
              "Não foi possível converter o endereço IP 10.0.0.999 para sua representação numérica");
}

#ifdef _WIN32
// The other thread holds the named mutex for 300 ms. The lookup must wait for it, and 250 leaves
// 50 ms for timer granularity.
TEST_F(LocatorNet, AskingWaitsForTheMachineWideLocatorMutex)
{
    PackageLocatorResponder locator(std::string("#RESPONSE#w 10.0.0.7#END#"));
    Force(Address(locator));
    std::promise<void> held;
    std::thread other([&] { // another asker of the machine, holding the mutex for 300 ms
        HANDLE mutex = CreateMutexA(nullptr, FALSE, "ORV_SERVER_LOCATOR_LOCK");
        WaitForSingleObject(mutex, INFINITE);
        held.set_value();
        Sleep(300);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    // Timing starts only after the other thread owns the mutex; otherwise the lookup could take it
    // first and the wait would not be measured.
    held.get_future().wait();
    auto start = Clock::now();
    EXPECT_EQ(orv::LocateServer("RALVENTO"), "10.0.0.7");
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 250);
    other.join();
}
#else
TEST_F(LocatorNet, LoopbackGuardStopsTheRealBroadcast)
{
    // The default LocatorNet is the real broadcast. The loopback guard ends the process, and its
    // message must name ORV_TEST_LOOPBACK_ONLY.
    orv::SetLocatorNet(orv::LocatorNet{});
    EXPECT_DEATH(orv::LocateServer("RALVENTO"), "ORV_TEST_LOOPBACK_ONLY");
}
#endif
