/*
 * Runs an in-memory app server behind the connection library for the middleware client tests.
 * UseConn opens numbered connections unless refusals are pending. WriteConn collects the client's
 * bytes, and once they parse as one complete request it records the request, asks handler for a
 * Reply and queues kAck, the before bytes and the encoded reply for ReadConn to hand back.
 * Connection and request lists are only touched under lock_. RuntimeScope installs the locator,
 * this server, a 1 ms poll and client settings for its lifetime.
 */
#include "tests/middleware_client/FakeAppServer.h"

#include "middleware_client/orvClientCfg.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using namespace orv;

namespace rttest {

namespace {

// A connection over bytes held in memory: reads past the end report a lost connection (so an
// incomplete request fails to parse), writes are collected.
class BytesConn : public TCustomConn {
public:
    explicit BytesConn(std::string input = {}) : input_(std::move(input)) {}
    int32_t Read(void* buffer, int32_t count) override
    {
        if (pos_ >= input_.size())
            return ConnectionLost;
        const size_t n = std::min(static_cast<size_t>(count), input_.size() - pos_);
        std::memcpy(buffer, input_.data() + pos_, n);
        pos_ += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void* buffer, int32_t count) override
    {
        written.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
        return count;
    }
    void Reconnect(int32_t) override {}
    void SetTimeout(int32_t) override {}
    std::string written;

private:
    std::string input_;
    size_t pos_ = 0;
};

} // namespace

std::vector<Request> FakeAppServer::Requests()
{
    // Returns a copy, so callers can read it after the lock is released.
    std::lock_guard<std::mutex> lock(lock_);
    return requests_;
}

std::string FakeAppServer::Written(size_t connection)
{
    std::lock_guard<std::mutex> lock(lock_);
    // An unknown connection index gives an empty string rather than throwing.
    return connection < conns_.size() ? conns_[connection].written : std::string();
}

size_t FakeAppServer::Connections()
{
    std::lock_guard<std::mutex> lock(lock_);
    return conns_.size();
}

size_t FakeAppServer::OpenConnections()
{
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<size_t>(std::count_if(conns_.begin(), conns_.end(), [](const Conn& c) { return c.open; }));
}

int32_t FakeAppServer::UseConn(const char* address, uint8_t)
{
    std::lock_guard<std::mutex> lock(lock_);
    // Each refused attempt uses up one of refuseConnects and returns 0: with 2, the first two
    // calls fail and the third opens handle 1.
    if (refuseConnects > 0) {
        --refuseConnects;
        return 0;
    }
    Conn conn;
    conn.address = address ? address : "";
    conns_.push_back(conn);
    // Handles are the 1-based index into conns_, so 0 never names a connection.
    return static_cast<int32_t>(conns_.size());
}

void FakeAppServer::ReleaseConn(int32_t handle)
{
    std::lock_guard<std::mutex> lock(lock_);
    // The entry is only marked closed, so Connections and Written still count and show it; at()
    // throws on an unknown handle.
    conns_.at(static_cast<size_t>(handle - 1)).open = false;
}

bool FakeAppServer::TryParse(Conn& conn, Request& request)
{
    try {
        // All bytes written so far are parsed again from the start on each write; a request cut
        // short runs out of input, and the failure is caught below and reported as not yet parsed.
        BytesConn in(conn.written);
        TorvPackage package(in);
        if (package.ReceiveSignature(1) != sig_request)
            return false;
        TorvPackageReader reader(package);
        if (!reader.NextBlock())
            return false;
        reader.ReadHeader(request.header, request.headerText);
        request.parameters = std::make_shared<TorvRecordset>();
        TorvRecordset& parameters = *request.parameters;
        try {
            reader.ReadCommandAsRecordset(&parameters);
        } catch (...) {
            reader.EndBlock();
            throw;
        }
        reader.EndBlock();
        // A further block after the request means the bytes are not exactly one request.
        if (reader.NextBlock())
            return false;
        // The fields of the first parameter row are stored both in order and by field name.
        parameters.First();
        for (int32_t i = 0; i < parameters.FieldCount(); ++i) {
            request.row.push_back(parameters.GetFieldByIndex(i));
            request.values[parameters.FieldDef(i).name] = request.row.back();
        }
        request.address = conn.address;
        return true;
    } catch (const Exception&) {
        return false;
    }
}

std::string FakeAppServer::ReplyBytes(const Request& request, const Reply& reply)
{
    BytesConn out;
    TorvPackage package(out);
    TorvPackageWriter writer(package);
    TorvRequestHeader header = request.header;
    header.replyKind = reply.kind;
    header.compression = 0;
    writer.WriteHeader(header, "");
    // Kind 2 carries the error text and kind 3 a bare header. Any other kind sends the given
    // recordset, or one built from rows and named after resultInterface or else the request's
    // command.
    if (reply.kind == 2) {
        writer.WriteString(reply.errorText);
    } else if (reply.kind != 3 && reply.recordset) {
        writer.WriteCommandAsRecordset(reply.recordset.get(), false, false);
    } else if (reply.kind != 3) {
        TorvRecordset rows;
        rows.SetInterfaceName(reply.resultInterface.empty() ? request.header.CommandName() : reply.resultInterface);
        for (const auto& row : reply.rows)
            rows.AppendRowFromArray(row);
        writer.WriteCommandAsRecordset(&rows, false, false);
    }
    writer.EndHeader();
    package.WriteInt(pack_dt_eof);
    package.Flush();
    return out.written;
}

int32_t FakeAppServer::WriteConn(int32_t handle, const void* buffer, int32_t count)
{
    std::lock_guard<std::mutex> lock(lock_);
    Conn& conn = conns_.at(static_cast<size_t>(handle - 1));
    // Nothing is recorded for an empty or negative write.
    if (count <= 0)
        return 0;
    conn.written.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    Request request;
    // answered limits each connection to one request and one reply; later writes are only
    // collected.
    if (!conn.answered && TryParse(conn, request)) {
        conn.answered = true;
        requests_.push_back(request);
        const Reply reply = handler ? handler(request) : Reply{};
        conn.input += kAck;
        conn.input += reply.before;
        // A silent reply still queues kAck and the before bytes, but no reply package.
        if (!reply.silent)
            conn.input += ReplyBytes(request, reply);
    }
    return count;
}

int32_t FakeAppServer::ReadConn(int32_t handle, void* buffer, int32_t count)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        Conn& conn = conns_.at(static_cast<size_t>(handle - 1));
        const size_t n = std::min(static_cast<size_t>(count), conn.input.size() - conn.readPos);
        if (n > 0) {
            std::memcpy(buffer, conn.input.data() + conn.readPos, n);
            conn.readPos += n;
            return static_cast<int32_t>(n);
        }
    }
    // With nothing queued, each empty read moves the fake clock on by silenceStepMs and sleeps a
    // millisecond before reporting 0 bytes.
    if (clock)
        clock->Advance(silenceStepMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}

std::unique_ptr<TorvRecordset> FixParameters(const std::string& bank)
{
    auto p = std::make_unique<TorvRecordset>();
    p->SetInterfaceName(kFix);
    p->AppendRowFromArray({bank, "01000000", "01999999", true});
    return p;
}

Reply ErrorReply(const std::string& text)
{
    Reply r;
    r.kind = 2;
    r.errorText = text;
    return r;
}

std::string RaisedBy(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    // Returned when f raises nothing, so a test expecting an error compares one string.
    return "(nothing raised)";
}

std::string FakeLocator::Locate(const std::string& name)
{
    asked.push_back(name);
    if (!failure.empty())
        throw Exception(failure);
    return address;
}

// The initializer list saves the current locator, timing and settings before anything is replaced.
RuntimeScope::RuntimeScope(int32_t timeoutMs, bool debug)
    : previousLocator_(SetServerLocator(&locator)), previousTiming_(GetExecTiming()),
      previousSettings_(TorvClientCfg::Get())
{
    server.clock = &clock;
    SetConnLibrary(&server);
    ExecTiming timing;
    timing.pollMs = 1;
    SetExecTiming(timing);
    ClientSettings settings;
    settings.timeout = timeoutMs;
    settings.debug = debug;
    settings.forceAddress = "127.0.0.1";
    TorvClientCfg::Set(settings);
}

RuntimeScope::~RuntimeScope()
{
    // Restores the saved state in the opposite order of the constructor, but sets the connection
    // library to null rather than to a saved one.
    TorvClientCfg::Set(previousSettings_);
    SetExecTiming(previousTiming_);
    SetServerLocator(previousLocator_);
    SetConnLibrary(nullptr);
}

} // namespace rttest
