// An application server in memory for the client runtime's tests: a connection library whose
// connections reach a scripted server. Each request is parsed with the package protocol and
// logged; the server then answers as scripted: raw signatures first ("ORVF", "ORVC"), then a
// reply of kind 1 (rows), 2 (error text) or 3 (nothing), or silence. Reads with nothing to give
// move the fake clock on, so time-outs pass at once.
#pragma once

#include "holm/server/common/runtime/orvClock.h"
#include "holm/server/common/recordset/orvRecordset.h"
#include "holm/server/common/pack/orvpack.h"
#include "middleware_client/orvClient.h"
#include "middleware_client/orvClientCfg.h"
#include "middleware_client/orvClientConn.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rttest {

struct Reply {
    std::string before;  // raw bytes sent before the reply
    bool silent = false; // no reply at all
    uint8_t kind = 1;
    std::string errorText;
    std::vector<std::vector<orv::Variant>> rows;   // of the command's fields
    std::string resultInterface;                   // default: the request's command
    std::shared_ptr<orv::TorvRecordset> recordset; // sent instead of rows when set
};

struct Request {
    std::string address;
    orv::TorvRequestHeader header;
    std::string headerText;
    std::map<std::string, orv::Variant> values; // the first parameter row by field name
    std::vector<orv::Variant> row;              // the same by position
    std::shared_ptr<orv::TorvRecordset> parameters;
};

class FakeAppServer : public orv::IConnLibrary {
public:
    // The answer to every request (default: kind 1, no rows).
    std::function<Reply(const Request&)> handler;
    int refuseConnects = 0; // so many UseConn calls fail first
    orv::FakeClock* clock = nullptr;
    int64_t silenceStepMs = 10000; // fake time a read with nothing to give takes

    std::vector<Request> Requests();
    // Everything the client wrote on the n-th connection.
    std::string Written(size_t connection);
    size_t Connections();
    size_t OpenConnections();

    int32_t UseConn(const char* address, uint8_t flag) override;
    void ReleaseConn(int32_t handle) override;
    int32_t WriteConn(int32_t handle, const void* buffer, int32_t count) override;
    int32_t ReadConn(int32_t handle, void* buffer, int32_t count) override;
    void SetConnTimeout(int32_t, int32_t) override {}
    void ConnReconnect(int32_t, int32_t) override {}

    // The reply bytes for a scripted reply to request.
    static std::string ReplyBytes(const Request& request, const Reply& reply);

private:
    struct Conn {
        std::string address;
        std::string written;
        std::string input;
        size_t readPos = 0;
        bool answered = false;
        bool open = true;
    };
    bool TryParse(Conn& conn, Request& request);

    std::mutex lock_;
    std::vector<Conn> conns_;
    std::vector<Request> requests_;
};

// A locator that gives one address, or fails with a message, and counts what it is asked.
class FakeLocator : public orv::IServerLocator {
public:
    std::string address = "127.0.0.1";
    std::string failure; // raised while not empty
    std::vector<std::string> asked;
    int forgets = 0;
    std::string Locate(const std::string& name) override;
    void Forget(const std::string& name) override { ++forgets; }
};

// The command the import sends, its parameter names, and one row of its parameters.
inline const std::string kFix = "RALVENTO.PROCESSAMENTOS.FIXUPDATES";
inline const std::vector<std::string> kFixNames = {"COD_BANCO", "START_CEP", "END_CEP", "CLEAR"};
std::unique_ptr<orv::TorvRecordset> FixParameters(const std::string& bank = "001");

// A kind-2 reply with text.
Reply ErrorReply(const std::string& text);
// The message of what f raises as an orv::Exception, or "(nothing raised)".
std::string RaisedBy(const std::function<void()>& f);

// Installs the fake server, the fake locator, a fake clock, quick polling and settings for a
// test's lifetime.
class RuntimeScope {
public:
    explicit RuntimeScope(int32_t timeoutMs = 600000, bool debug = false);
    ~RuntimeScope();
    orv::FakeClock clock;
    FakeAppServer server;
    FakeLocator locator;

private:
    orv::ClockScope clockScope_{clock};
    orv::IServerLocator* previousLocator_;
    orv::ExecTiming previousTiming_;
    orv::ClientSettings previousSettings_;
};

} // namespace rttest
