/*
 * Keeps client connections behind integer handles. Use parses an address, connects or reuses a
 * pooled idle service socket, and returns a handle. Read, Write, SetTimeout and Reconnect look the
 * handle up and work under that connection's own mutex. Release removes the handle and either
 * pools or closes its socket. A fault plan, read from ORVCONN_* environment variables at each Use,
 * can cap, split, stall or cut reads and writes and can fail the first connects; any active fault
 * keeps a connection out of the pool. The table mutex guards the handle map, the pool and the
 * counters, and it is not held during connects, reads or writes.
 */
#include "outside/orvconn/orvConnCore.h"

#include "holm/server/common/runtime/orvClock.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace orv::conn {

namespace {

constexpr int ConnectTimeoutMs = 10000;

// Accepts only 1 to 12 decimal digits. An unset or empty variable gives 0, and so do values like
// "-5" or "12ms".
int64_t EnvNumber(const char* name)
{
    std::string text = net::GetEnv(name);
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoll(text);
}

// The six bytes a client writes to acknowledge a reply. A connection whose last write was exactly
// these bytes may be pooled.
constexpr char kAcknowledgement[] = {'R', 'E', 'C', 'V', 'O', 'K'};

} // namespace

bool FaultPlan::Any() const
{
    return readMax || writeMax || splitAt || stallAfter || stallMs || dropAfter || dropAfterWrite || failConnects;
}

size_t PoolSizeFromEnvironment(size_t fallback)
{
    const std::string text = net::GetEnv("ORVCONN_POOL_SIZE");
    return text.empty() ? fallback : static_cast<size_t>(EnvNumber("ORVCONN_POOL_SIZE"));
}

FaultPlan FaultPlan::FromEnvironment()
{
    FaultPlan plan;
    plan.readMax = EnvNumber("ORVCONN_READ_MAX");
    plan.writeMax = EnvNumber("ORVCONN_WRITE_MAX");
    plan.splitAt = EnvNumber("ORVCONN_SPLIT_AT");
    plan.stallAfter = EnvNumber("ORVCONN_STALL_AFTER");
    plan.stallMs = EnvNumber("ORVCONN_STALL_MS");
    plan.dropAfter = EnvNumber("ORVCONN_DROP_AFTER");
    plan.dropAfterWrite = EnvNumber("ORVCONN_DROP_AFTER_WRITE");
    plan.failConnects = EnvNumber("ORVCONN_FAIL_CONNECTS");
    return plan;
}

bool ParseConnAddress(const std::string& text, uint8_t flag, uint32_t& address, uint16_t& port)
{
    std::string host = text;
    int64_t portNumber = EnvNumber(flag ? "ORVCONN_LOCATOR_PORT" : "ORVCONN_SERVICE_PORT");
    if (portNumber == 0)
        portNumber = flag ? 6015 : 6016;
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        portNumber = std::stoll(digits);
        host = text.substr(0, colon);
    }
    if (portNumber <= 0 || portNumber > 65535)
        return false;
    auto resolved = net::ResolveHost(host);
    if (!resolved)
        return false;
    address = *resolved;
    port = static_cast<uint16_t>(portNumber);
    return true;
}

void ConnTable::Connection::Drop()
{
    net::CloseSocket(socket);
    socket = net::InvalidSocket;
    timed = {};
}

ConnTable::~ConnTable()
{
    // Open connections are closed first, without their locks, and SetPoolSize(0) then closes every
    // pooled socket.
    for (auto& entry : connections_)
        entry.second->Drop();
    SetPoolSize(0);
}

void ConnTable::SetPoolSize(size_t size)
{
    std::vector<net::Socket> closing;
    {
        std::lock_guard<std::mutex> lock(lock_);
        poolSize_ = size;
        // Shrinking closes each endpoint's oldest idle sockets first (from the front), and does
        // the closing after the lock is released.
        for (auto& [endpoint, idle] : idle_)
            while (idle.size() > size) {
                closing.push_back(idle.front().socket);
                idle.erase(idle.begin());
            }
    }
    for (net::Socket socket : closing)
        net::CloseSocket(socket);
}

bool ConnTable::TakeIdle(Connection& c)
{
    // Takes the most recently pooled socket (from the back). A socket that has been idle for
    // IdleLimitMs or longer is closed, and the next one is tried until the list is empty.
    for (;;) {
        Idle candidate;
        {
            std::lock_guard<std::mutex> lock(lock_);
            auto it = idle_.find({c.address, c.port});
            if (it == idle_.end() || it->second.empty())
                return false;
            candidate = it->second.back();
            it->second.pop_back();
        }
        // One closed by the server meanwhile is found by the probe that follows the signature.
        if (CurrentClock().MonotonicMs() - candidate.sinceMs < IdleLimitMs) {
            c.socket = candidate.socket;
            c.timed = candidate.timed;
            return true;
        }
        net::CloseSocket(candidate.socket); // too old to trust
    }
}

bool ConnTable::KeepIdle(Connection& c)
{
    // Only a service connection whose last write was the acknowledgement, with no faults and a
    // live socket, is pooled. The endpoint must also have fewer than poolSize_ idle sockets. On
    // success the pool owns the socket, so the Drop that follows a false return never closes a
    // pooled socket.
    if (!c.service || !c.acknowledged || c.faults.Any() || c.socket == net::InvalidSocket)
        return false;
    std::lock_guard<std::mutex> lock(lock_);
    auto& idle = idle_[{c.address, c.port}];
    if (idle.size() >= poolSize_)
        return false;
    idle.push_back({c.socket, c.timed, CurrentClock().MonotonicMs()});
    c.socket = net::InvalidSocket;
    return true;
}

std::shared_ptr<ConnTable::Connection> ConnTable::Find(int32_t handle)
{
    std::lock_guard<std::mutex> lock(lock_);
    auto it = connections_.find(handle);
    return it == connections_.end() ? nullptr : it->second;
}

size_t ConnTable::OpenCount()
{
    std::lock_guard<std::mutex> lock(lock_);
    return connections_.size();
}

int32_t ConnTable::Use(const char* address, uint8_t flag)
{
    // The environment is read again on every call. connectsFailed_ is shared by the whole table,
    // so with ORVCONN_FAIL_CONNECTS=2 only the table's first two calls return 0.
    FaultPlan faults = FaultPlan::FromEnvironment();
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (connectsFailed_ < faults.failConnects) {
            ++connectsFailed_;
            return 0;
        }
    }
    auto connection = std::make_shared<Connection>();
    if (!address || !ParseConnAddress(address, flag, connection->address, connection->port))
        return 0;
    connection->faults = faults;
    connection->service = flag == 0;
    // Locator connections and connections with faults always connect anew; a service connection
    // without faults tries the pool first.
    if (!connection->service || faults.Any() || !TakeIdle(*connection))
        connection->socket = net::ConnectTcp(connection->address, connection->port, ConnectTimeoutMs);
    if (connection->socket == net::InvalidSocket)
        return 0;
    std::lock_guard<std::mutex> lock(lock_);
    // Skips 0, negative values and handles still in use, so 0 stays free to mean failure.
    while (nextHandle_ <= 0 || connections_.count(nextHandle_))
        nextHandle_ = nextHandle_ <= 0 ? 1 : nextHandle_ + 1;
    int32_t handle = nextHandle_++;
    connections_[handle] = std::move(connection);
    return handle;
}

void ConnTable::Release(int32_t handle)
{
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = connections_.find(handle);
        if (it == connections_.end())
            return;
        connection = std::move(it->second);
        connections_.erase(it);
    }
    // Locked after the entry has left the map, so a Read or Write already holding this connection
    // finishes first, and later calls no longer find the handle.
    std::lock_guard<std::mutex> lock(connection->lock);
    if (!KeepIdle(*connection))
        connection->Drop();
}

int32_t ConnTable::Write(int32_t handle, const void* buffer, int32_t count)
{
    auto c = Find(handle);
    if (!c)
        return ConnectionLost;
    std::lock_guard<std::mutex> lock(c->lock);
    if (c->socket == net::InvalidSocket)
        return ConnectionLost;
    const FaultPlan& f = c->faults;
    // With dropAfterWrite=10, writes are capped so the total reaches exactly 10 bytes, and the
    // next write drops the connection.
    if (f.dropAfterWrite > 0 && c->sent >= f.dropAfterWrite) {
        c->Drop();
        return ConnectionLost;
    }
    // A count of 0 or less sends nothing and only checks whether the peer is still there.
    if (count <= 0) {
        // Liveness probe: lost when the peer has closed.
        if (!net::PeerPresent(c->socket)) {
            c->Drop();
            return ConnectionLost;
        }
        return 0;
    }
    int64_t n = count;
    if (f.writeMax > 0)
        n = std::min(n, f.writeMax);
    if (f.dropAfterWrite > 0)
        n = std::min(n, f.dropAfterWrite - c->sent);
    const int r = net::SendWithin(c->socket, buffer, static_cast<int>(n), c->timeoutMs, c->timed);
    if (r == net::TimedOut)
        return 0; // until the caller gives up and reconnects
    if (r < 0) {
        c->Drop();
        return ConnectionLost;
    }
    c->sent += r;
    // Set only by a whole six-byte write of the acknowledgement, and cleared by any read. The
    // acknowledgement must therefore be the last thing sent before Release for the socket to be
    // pooled.
    c->acknowledged = r == count && count == sizeof kAcknowledgement &&
                      std::memcmp(buffer, kAcknowledgement, sizeof kAcknowledgement) == 0;
    return r;
}

int32_t ConnTable::Read(int32_t handle, void* buffer, int32_t count)
{
    auto c = Find(handle);
    if (!c)
        return ConnectionLost;
    std::lock_guard<std::mutex> lock(c->lock);
    if (c->socket == net::InvalidSocket)
        return ConnectionLost;
    if (count <= 0)
        return 0;
    c->acknowledged = false;
    const FaultPlan& f = c->faults;
    int64_t n = count;
    if (f.readMax > 0)
        n = std::min(n, f.readMax);
    // With splitAt=100, a read stops at byte 100 once and later reads are not capped, so a message
    // arrives in two parts at that point.
    if (f.splitAt > 0 && c->received < f.splitAt)
        n = std::min(n, f.splitAt - c->received);
    // Reads are capped at the dropAfter total, and the read after that total is reached loses the
    // connection.
    if (f.dropAfter > 0) {
        if (c->received >= f.dropAfter) {
            c->Drop();
            return ConnectionLost;
        }
        n = std::min(n, f.dropAfter - c->received);
    }
    int waitMs = std::max(c->timeoutMs, 0);
    // Once stallAfter bytes have arrived, the stall lasts stallMs counted from the first such
    // read. Example with stallMs 300 and a timeout of 200: the first read sleeps 200 ms and
    // returns 0. The second read sleeps the remaining 100 ms and then waits up to 100 ms for data.
    if (f.stallAfter > 0 && c->received >= f.stallAfter) {
        Clock& clock = CurrentClock();
        const int64_t now = clock.MonotonicMs();
        if (!c->stalled) {
            c->stalled = true;
            c->stallUntilMs = now + f.stallMs;
        }
        const int64_t remaining = c->stallUntilMs - now;
        if (remaining > 0) {
            if (remaining >= waitMs) {
                clock.Sleep(waitMs);
                return 0;
            }
            clock.Sleep(remaining);
            waitMs -= static_cast<int>(remaining);
        }
    } else if (f.stallAfter > 0) {
        // Before the stall point, a read stops at that point, so the stall begins exactly at
        // stallAfter bytes.
        n = std::min(n, f.stallAfter - c->received);
    }
    const int r = net::ReceiveWithin(c->socket, buffer, static_cast<int>(n), waitMs, c->timed);
    if (r == net::TimedOut)
        return 0;
    if (r > 0) {
        c->received += r;
        return r;
    }
    // An r of 0 (the peer closed) and an error both drop the connection.
    c->Drop();
    return ConnectionLost;
}

void ConnTable::SetTimeout(int32_t handle, int32_t milliseconds)
{
    if (auto c = Find(handle)) {
        std::lock_guard<std::mutex> lock(c->lock);
        c->timeoutMs = milliseconds;
    }
}

bool ConnTable::Reconnect(int32_t handle, int32_t milliseconds)
{
    auto c = Find(handle);
    if (!c)
        return false;
    std::lock_guard<std::mutex> lock(c->lock);
    // The counters and stalled are reset, so the unchanged fault plan starts over on the new
    // socket; the timeout is kept.
    c->Drop();
    c->acknowledged = false;
    c->received = 0;
    c->sent = 0;
    c->stalled = false;
    // A server being restarted refuses at once: try again until the time is up.
    Clock& clock = CurrentClock();
    // A negative time counts as 0, which gives one connect attempt with no time and then false if
    // it fails.
    const int64_t deadline = clock.MonotonicMs() + std::max(milliseconds, 0);
    for (;;) {
        const int64_t left = deadline - clock.MonotonicMs();
        c->socket = net::ConnectTcp(c->address, c->port, static_cast<int>(std::max<int64_t>(left, 0)));
        if (c->socket != net::InvalidSocket)
            return true;
        if (left <= 0)
            return false;
        // Waits at most 50 ms between attempts, and less near the deadline.
        clock.Sleep(std::min<int64_t>(left, 50));
    }
}

} // namespace orv::conn
