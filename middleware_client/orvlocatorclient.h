// Finds the application server that implements a service: the address cache, the configured
// locator servers (FORCEADDRESS), or a UDP broadcast on the local network.
//
// Answers are not authenticated: any host on the network can answer a broadcast and point the
// client elsewhere. That is a limit of the protocol.
#pragma once

#include "middleware_client/udp.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {

inline constexpr char ServerImplementsLibrary[] = "SERVER_IMPLEMENTS_LIBRARY_3";

// Where the broadcast goes and how long each wait for answers lasts. Only tests change it.
struct LocatorNet {
    std::string address = "255.255.255.255";
    uint16_t port = 6015;
    int32_t receiveTimeoutMs = 5000;
};
void SetLocatorNet(const LocatorNet& net);
LocatorNet GetLocatorNet();

// The cache's ticks: the installed clock's milliseconds, 64-bit so expiries never wrap.
uint64_t LocatorTicks();

// This machine's names and addresses (filled at first use); tests install their own.
void SetLocalNames(std::vector<std::string> names);
bool IsLocalAddress(const std::string& address);

// The address in a locator answer, "" when it is not framed by "#RESPONSE#"/"#END#". expiry:
// 0 = never, else the tick at which the answer goes stale.
std::string ParseLocatorAnswer(const std::string& text, uint64_t& expiry);
// The service a name asks for: up to the first ":", else up to the first ".", else whole; a
// name holding "@" is used whole, so "srv@10.0.0.5" keeps its dotted address.
std::string ServiceName(const std::string& name);
// Cuts every "%" and what stands before it; a local name becomes "localhost".
std::string CleanLocatorAddress(std::string address);

// Asks one locator server over a locator connection (flag 1). True when it gave an address.
bool AskLocator(const std::string& locatorAddress, const std::string& query, std::string& address, uint64_t& expiry);

class TLocator {
public:
    TLocator();
    ~TLocator();
    bool Locate(const std::string& query);
    const std::vector<std::string>& Answers() const { return answers_; }

private:
    bool Broadcast(const std::string& query);

    std::unique_ptr<TUdp> udp_;
    std::vector<std::string> answers_;
};

std::string LocateServer(const std::string& name);
std::string LocateService(const std::string& keyword, const std::string& name);
void ForgetServer(const std::string& name);
// Empties the address cache (tests).
void ClearLocatorCache();

} // namespace orv
