/*
 * Resolves a service name to a server address and keeps the answers in a process-wide cache.
 * Locate tries, in order, an unexpired cache entry, an address written after "@" in the query,
 * each locator server in the forced-address setting, and finally a UDP broadcast. Each success is
 * cached with the expiry its answer carried. Answers are unwrapped by ParseLocatorAnswer and
 * cleaned by CleanLocatorAddress. The cache, the local names and the broadcast settings are
 * guarded by one mutex.
 */
#include "middleware_client/orvlocatorclient.h"

#include "holm/server/common/runtime/orvClock.h"
#include "holm/server/common/runtime/orvSysUtils.h"
#include "holm/server/common/pack/orvpack.h"
#include "middleware_client/orvClientCfg.h"
#include "middleware_client/orvClientConn.h"
#include "middleware_client/orvClientTexts.h"
#include "middleware_client/LocatorMutex.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace orv {

namespace {

// Longest locator answer accepted; a peer announcing more is a protocol fault, not an allocation.
constexpr int32_t kMaxLocatorAnswer = 64 * 1024;

// Expiry is in LocatorTicks milliseconds; Locate drops the entry once the clock reaches it.
struct TAddrCacheInfo {
    std::string address;
    uint64_t expiry = 0; // 0: never
};

// Cache, local names and network settings share one lock.
std::mutex stateLock;
std::map<std::string, TAddrCacheInfo> addressCache;
std::optional<std::vector<std::string>> localNames;
LocatorNet locatorNet;

// Strips spaces only: "  a b " gives "a b", and an all-space text gives empty.
std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return "";
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

void CacheAddress(const std::string& query, const std::string& address, uint64_t expiry)
{
    if (address.empty())
        return; // an empty address would poison the cache
    std::lock_guard<std::mutex> lock(stateLock);
    addressCache[query] = {address, expiry};
}

std::string Query(const std::string& keyword, const std::string& name) { return keyword + " " + ServiceName(name); }

} // namespace

void SetLocatorNet(const LocatorNet& net)
{
    std::lock_guard<std::mutex> lock(stateLock);
    locatorNet = net;
}

LocatorNet GetLocatorNet()
{
    std::lock_guard<std::mutex> lock(stateLock);
    return locatorNet;
}

uint64_t LocatorTicks() { return static_cast<uint64_t>(CurrentClock().MonotonicMs()); }

void SetLocalNames(std::vector<std::string> names)
{
    std::lock_guard<std::mutex> lock(stateLock);
    localNames = std::move(names);
}

// The names are filled from GetLocalAddresses on first use while the lock is held; a failed lookup
// leaves an empty list, which is kept and not retried.
bool IsLocalAddress(const std::string& address)
{
    std::lock_guard<std::mutex> lock(stateLock);
    if (!localNames) {
        std::vector<std::string> names;
        std::string error;
        GetLocalAddresses("", error, names);
        localNames = std::move(names);
    }
    return std::any_of(localNames->begin(), localNames->end(),
                       [&](const std::string& name) { return EqualsNoCase(name, address); });
}

std::string ParseLocatorAnswer(const std::string& answer, uint64_t& expiry)
{
    static const std::string timeoutMark = "#TIMEOUT", head = "#RESPONSE#", tail = "#END#";
    constexpr size_t SuffixLength = 15;
    std::string text = answer;
    expiry = 0;
    // The time-out suffix is the last 15 characters: "#TIMEOUT", six digits of lifetime in ticks
    // and one more character, all cut before the frame is checked. "000300" gives an expiry 300
    // ticks from now; non-digits give lifetime 0, so the entry is stale at once.
    if (text.size() >= SuffixLength && text.compare(text.size() - SuffixLength, timeoutMark.size(), timeoutMark) == 0) {
        std::string digits = text.substr(text.size() - SuffixLength + timeoutMark.size(), 6);
        uint64_t lifetime = digits.find_first_not_of("0123456789") == std::string::npos ? std::stoull(digits) : 0;
        // Never 0, which would mean "never expires".
        expiry = std::max<uint64_t>(LocatorTicks() + lifetime, 1);
        text.resize(text.size() - SuffixLength);
    }
    if (text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        return "";
    std::string body = text.substr(head.size(), text.size() - head.size() - tail.size());
    size_t blank = body.find(' ');
    return blank == std::string::npos ? body : body.substr(blank + 1);
}

std::string ServiceName(const std::string& name)
{
    if (name.find('@') != std::string::npos)
        return name;
    size_t cut = name.find(':');
    if (cut == std::string::npos)
        cut = name.find('.');
    return name.substr(0, cut);
}

std::string CleanLocatorAddress(std::string address)
{
    // Each pass cuts through the first remaining "%", so "a%b%c" ends as "c".
    for (size_t percent; (percent = address.find('%')) != std::string::npos;)
        address.erase(0, percent + 1);
    if (!address.empty() && IsLocalAddress(address))
        return "localhost";
    return address;
}

bool AskLocator(const std::string& locatorAddress, const std::string& query, std::string& address, uint64_t& expiry)
{
    address.clear();
    expiry = 0;
    if (locatorAddress.empty())
        return false;
    // The request names the locator's own address after the query, framed by "#COMMAND#" and
    // "#END#"; an answer longer than 64 KiB is not accepted.
    TClientConn conn(locatorAddress, 1);
    TorvPackage package(conn);
    TorvPackageWriter(package).WriteLocatorRequest("#COMMAND#" + query + " " + locatorAddress + "#END#");
    package.SetTimeout(30000);
    std::string answer = TorvPackageReader(package).ReadString(kMaxLocatorAnswer);
    if (answer.empty())
        return false;
    address = CleanLocatorAddress(ParseLocatorAnswer(answer, expiry));
    return !address.empty();
}

TLocator::TLocator() = default;
TLocator::~TLocator() = default;

bool TLocator::Locate(const std::string& query)
{
    // Answers are reset first, so a failed lookup leaves none from an earlier call.
    answers_.clear();
    {
        std::lock_guard<std::mutex> lock(stateLock);
        auto cached = addressCache.find(query);
        if (cached != addressCache.end()) {
            uint64_t expiry = cached->second.expiry;
            // Expiry 0 never lapses; any other expiry at or before the current tick removes the
            // entry and falls through to a fresh lookup.
            if (expiry != 0 && expiry <= LocatorTicks()) {
                addressCache.erase(cached);
            } else {
                answers_.push_back(cached->second.address);
                return true;
            }
        }
    }
    size_t at = query.find('@');
    if (at != std::string::npos) {
        std::string address = query.substr(at + 1);
        if (address.empty())
            return false;
        CacheAddress(query, address, 0);
        answers_.push_back(address);
        return true;
    }
    std::string forceAddress = TorvClientCfg::ForceAddress();
    if (!forceAddress.empty()) {
        {
            LocatorMutex mutex;
            size_t start = 0;
            // Entries are separated by ";" and trimmed, and the first that answers wins. If none
            // does, the whole list is reported in the exception, so a forced address never falls
            // back to broadcast.
            for (;;) {
                size_t end = forceAddress.find(';', start);
                std::string entry = Trim(forceAddress.substr(start, end == std::string::npos ? end : end - start));
                std::string address;
                uint64_t expiry = 0;
                if (!entry.empty() && AskLocator(entry, query, address, expiry)) {
                    CacheAddress(query, address, expiry);
                    answers_.push_back(address);
                    return true;
                }
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
        }
        throw Exception(texts::LocatorsPrefix + forceAddress + texts::LocatorsSuffix);
    }
    return Broadcast(query);
}

bool TLocator::Broadcast(const std::string& query)
{
    // A flood of answers must not keep the locator listening for ever.
    constexpr int MaxDatagrams = 256;
    // The settings are copied under the state lock, so the broadcast itself runs without holding
    // it.
    LocatorNet net = GetLocatorNet();
    LocatorMutex mutex;
    if (!udp_)
        udp_ = std::make_unique<TUdp>();
    udp_->port = net.port;
    udp_->timeoutMs = net.receiveTimeoutMs;
    TUdpMsg message;
    message.addressText = net.address;
    message.data = "#COMMAND#" + query + "#END#";
    udp_->Send(message);
    std::set<std::string> found;
    uint64_t lastExpiry = 0;
    // Answers are collected until one wait times out or 256 datagrams have arrived; the set drops
    // duplicates and sorts them.
    for (int i = 0; i < MaxDatagrams; ++i) {
        auto answer = udp_->Receive();
        if (!answer)
            break;
        uint64_t expiry = 0;
        std::string address = ParseLocatorAnswer(answer->data, expiry);
        if (address.empty())
            continue; // junk is no answer
        found.insert(address);
        lastExpiry = expiry;
    }
    answers_.assign(found.begin(), found.end());
    if (answers_.empty())
        return false;
    // Only the first address in sorted order is cached, with the expiry of the last valid answer
    // received.
    CacheAddress(query, answers_.front(), lastExpiry);
    return true;
}

std::string LocateService(const std::string& keyword, const std::string& name)
{
    TLocator locator;
    // Text up to and including the first "%" in the chosen address is cut before it is returned.
    if (!locator.Locate(Query(keyword, name)) || locator.Answers().empty())
        throw Exception(texts::ServerForService + name + texts::NotFound);
    std::string address = locator.Answers().front();
    size_t percent = address.find('%');
    return percent == std::string::npos ? address : address.substr(percent + 1);
}

std::string LocateServer(const std::string& name) { return LocateService(ServerImplementsLibrary, name); }

// Removes only the server-library entry for this name, so the next LocateServer asks again.
void ForgetServer(const std::string& name)
{
    std::lock_guard<std::mutex> lock(stateLock);
    addressCache.erase(Query(ServerImplementsLibrary, name));
}

void ClearLocatorCache()
{
    std::lock_guard<std::mutex> lock(stateLock);
    addressCache.clear();
}

} // namespace orv
