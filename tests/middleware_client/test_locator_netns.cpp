// The locator's real broadcast to 255.255.255.255:6015, run only inside the private network
// namespace that netns-run.sh creates (anywhere else it skips without sending anything).
#include "middleware_client/orvClientCfg.h"
#include "middleware_client/orvlocatorclient.h"
#include "outside/locator/LocatorResponder.h"

#include <gtest/gtest.h>

TEST(LocatorBroadcast, RealBroadcastInAPrivateNamespaceTakesTheFirstAnswer)
{
    if (orv::net::GetEnv("ORV_PRIVATE_NETNS") != "1" || orv::net::LoopbackOnly())
        GTEST_SKIP() << "only inside the namespace of netns-run.sh";
    orv::TorvClientCfg::Set(orv::ClientSettings{});
    orv::SetLocalNames({"LOCALHOST", "127.0.0.1"});
    orv::outside::UdpLocatorResponder responder({"#RESPONSE#w 10.0.0.9#END#", "#RESPONSE#w 10.0.0.10#END#"}, 6015, 0);
    orv::LocatorNet net; // the real destination: 255.255.255.255:6015
    net.receiveTimeoutMs = 300;
    orv::SetLocatorNet(net);
    EXPECT_EQ(orv::LocateServer("RALVENTO.PROCESSAMENTOS.FIXUPDATES"), "10.0.0.10");
    EXPECT_EQ(responder.Queries(), std::vector<std::string>{"#COMMAND#SERVER_IMPLEMENTS_LIBRARY_3 RALVENTO#END#"});
}
