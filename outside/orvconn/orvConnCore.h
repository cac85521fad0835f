// The connection library's logic: a thread-safe table of TCP connections carrying the package
// bytes verbatim, with the faults tests ask for through the environment. Both orvconn.dll and
// the in-process twin used by native tests are this class.
//
// Addresses are "host[:port]"; without a port the flag picks ORVCONN_SERVICE_PORT (flag 0,
// default 6016) or ORVCONN_LOCATOR_PORT (flag 1, default 6015).
//
// Faults, read at each UseConn (0 or unset = off):
//   ORVCONN_READ_MAX=n         no read returns more than n bytes
//   ORVCONN_WRITE_MAX=n        no write takes more than n bytes
//   ORVCONN_SPLIT_AT=n         no read crosses received byte n (splits a signature there)
//   ORVCONN_STALL_AFTER=n      after n received bytes nothing more arrives for ...
//   ORVCONN_STALL_MS=ms        ... this long (reads time out meanwhile)
//   ORVCONN_DROP_AFTER=n       the connection is lost once n bytes have been received
//   ORVCONN_DROP_AFTER_WRITE=n the connection is lost once n bytes have been sent
//   ORVCONN_FAIL_CONNECTS=k    the first k UseConn calls of the process fail
//
// Idle connections: a conversation with a service ends with the client's acknowledgement, after
// which the server says nothing until the next signature. A service connection whose last call
// wrote exactly that acknowledgement is kept when released (up to the pool size per address, for
// IdleLimitMs) and handed out again by the next UseConn of its address: under Wine a new TCP
// connection costs more than the command it carries. Any other connection closes on release;
// with faults planned, or a pool size of 0, none is kept.
#pragma once

#include "holm/server/common/net/orvSocket.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orv::conn {

struct FaultPlan {
    int64_t readMax = 0;
    int64_t writeMax = 0;
    int64_t splitAt = 0;
    int64_t stallAfter = 0;
    int64_t stallMs = 0;
    int64_t dropAfter = 0;
    int64_t dropAfterWrite = 0;
    int64_t failConnects = 0;

    static FaultPlan FromEnvironment();
    bool Any() const;
};

class ConnTable {
public:
    static constexpr int32_t ConnectionLost = -2;
    static constexpr int32_t DefaultTimeoutMs = 30000;
    static constexpr int64_t IdleLimitMs = 30000;

    explicit ConnTable(size_t poolSize = 0) : poolSize_(poolSize) {}
    ConnTable(const ConnTable&) = delete;
    ConnTable& operator=(const ConnTable&) = delete;
    ~ConnTable();

    int32_t Use(const char* address, uint8_t flag);
    void Release(int32_t handle);
    int32_t Write(int32_t handle, const void* buffer, int32_t count);
    int32_t Read(int32_t handle, void* buffer, int32_t count);
    void SetTimeout(int32_t handle, int32_t milliseconds);
    bool Reconnect(int32_t handle, int32_t milliseconds);
    size_t OpenCount();
    // Idle connections kept per address; a smaller size closes those beyond it.
    void SetPoolSize(size_t size);

private:
    struct Connection {
        std::mutex lock;
        uint32_t address = 0;
        uint16_t port = 0;
        net::Socket socket = net::InvalidSocket;
        int32_t timeoutMs = DefaultTimeoutMs;
        FaultPlan faults;
        int64_t received = 0;
        int64_t sent = 0;
        bool service = false;
        bool acknowledged = false; // the last call wrote the whole acknowledgement
        net::TimedState timed;
        bool stalled = false;
        int64_t stallUntilMs = 0; // on the installed clock

        void Drop();
    };

    struct Idle {
        net::Socket socket;
        net::TimedState timed; // the time-outs it still has
        int64_t sinceMs;       // on the installed clock
    };
    using Endpoint = std::pair<uint32_t, uint16_t>;

    std::shared_ptr<Connection> Find(int32_t handle);
    bool TakeIdle(Connection& connection);
    bool KeepIdle(Connection& connection);

    std::mutex lock_;
    std::map<int32_t, std::shared_ptr<Connection>> connections_;
    size_t poolSize_;
    std::map<Endpoint, std::vector<Idle>> idle_; // newest last
    int32_t nextHandle_ = 1;
    int64_t connectsFailed_ = 0;
};

// ORVCONN_POOL_SIZE when set to a number, else the given size.
size_t PoolSizeFromEnvironment(size_t fallback);

// "host[:port]" with the flag's default port; false when the text is no such address.
bool ParseConnAddress(const std::string& text, uint8_t flag, uint32_t& address, uint16_t& port);

} // namespace orv::conn
