#include "outside/appserver/orvPackServer.h"

#include "holm/server/common/dictionary/orvDictPlatform.h"
#include "holm/server/common/runtime/orvClock.h"
#include "outside/appserver/orvSocketConn.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <set>

namespace orv {

namespace {

constexpr int kPollMs = 100;
constexpr int32_t kIdleWaitMs = 1000; // between looks at the stop flag
constexpr int32_t kMaxLocatorQuery = 64 * 1024;

// Whether a library's dictionary file is there; once found it is taken to stay (the dictionaries
// watch their files themselves), so requests do not look for it each time.
bool HasDictionary(const std::string& library)
{
    static std::mutex lock;
    static std::set<std::string> found;
    const std::string key = UpperCase(library);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (found.count(key))
            return true;
    }
    TDictionaryPlatform& platform = SystemDictionaryPlatform();
    if (!platform.FileExists(platform.FindLibraryFile(library)))
        return false;
    std::lock_guard<std::mutex> guard(lock);
    found.insert(key);
    return true;
}

// The definitions from the library's dictionary beside the program when there is one, else none:
// a request that carries its own definitions is still read, without waiting for a file that
// will never come.
class RequestRecordset : public TorvRecordset {
protected:
    std::unique_ptr<TORVSymbolDefs> DefinitionsByName(const std::string& name, uint8_t listKind) override
    {
        if (HasDictionary(SplitInterfaceName(name).library)) {
            try {
                return TorvRecordset::DefinitionsByName(name, listKind);
            } catch (const Exception&) {
                // Not in the dictionary: the request may carry its definitions.
            }
        }
        auto defs = std::make_unique<TORVSymbolDefs>();
        defs->fullName = name;
        return defs;
    }
};

std::string JsonText(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u); // Windows-1252 read as Latin-1
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

std::vector<ParamText> ParamTexts(TorvRecordset& set)
{
    std::vector<ParamText> texts;
    for (int32_t i = 0; i < set.FieldCount(); ++i) {
        ParamText p;
        p.name = set.FieldDef(i).name;
        p.boolean = set.FieldDef(i).type == 'B';
        p.null = set.GetFieldIsNull(i);
        if (!p.null)
            p.text = p.boolean ? (VarToBool(set.GetFieldByIndex(i)) ? "-1" : "0") : VarToStr(set.GetFieldByIndex(i));
        texts.push_back(std::move(p));
    }
    return texts;
}

// --- PackLog --------------------------------------------------------------------------------

PackLog::PackLog(const std::string& fileName)
{
    if (!fileName.empty())
        file_ = std::fopen(fileName.c_str(), "ab");
}

PackLog::~PackLog()
{
    if (file_)
        std::fclose(file_);
}

void PackLog::Write(const PackRequest& request, const PackReply& reply, int keepAlives)
{
    if (!file_)
        return;
    const TorvRequestHeader& h = request.header;
    std::string line = "{\"command\":" + JsonText(h.CommandName()) + ",\"mode\":" + std::to_string(h.mode) +
                       ",\"id\":" + std::to_string(h.id) + ",\"version\":" + std::to_string(h.definitionVersion) +
                       ",\"step\":" + std::to_string(h.step) + ",\"compression\":" + std::to_string(h.compression) +
                       ",\"params\":[";
    if (request.params) {
        TorvRecordset& set = *request.params;
        for (set.First(); !set.Eof(); set.Next()) {
            line += set.RecNo() > 0 ? ",{" : "{";
            bool first = true;
            for (const ParamText& p : ParamTexts(set)) {
                line += (first ? "" : ",") + JsonText(p.name) + ":" + JsonText(p.text);
                first = false;
            }
            line += "}";
        }
    }
    line += "],\"reply\":" + std::to_string(reply.close || !reply.raw.empty() ? 0 : reply.kind) +
            ",\"text\":" + JsonText(reply.text) + ",\"keepalives\":" + std::to_string(keepAlives) + "}\n";
    std::lock_guard<std::mutex> guard(lock_);
    if (file_) {
        std::fputs(line.c_str(), file_);
        std::fflush(file_);
    }
}

// --- KeepAliveTimer -------------------------------------------------------------------------

// Owes the client the acknowledgement of its request while the method runs: a method that ends
// within AckDelay sends it in front of its reply, in one piece, and the client is woken once
// instead of twice; for a longer one the timer sends it when that time is up. Then it sends
// "ORVF" whenever the method has run another interval. It looks every AckDelay and is never
// woken, so a quick method costs two uncontended locks. Sending holds the timer's lock: once End
// has returned the package is the connection thread's alone. One timer serves all the
// connections of its thread. Its times are on the installed clock; only its looks are real waits.
class KeepAliveTimer {
public:
    static constexpr std::chrono::milliseconds AckDelay{20};

    explicit KeepAliveTimer(int intervalMs)
        : interval_(intervalMs), look_(std::min<std::chrono::milliseconds>(interval_ / 4, AckDelay))
    {
        look_ = std::max(look_, std::chrono::milliseconds(1));
    }
    ~KeepAliveTimer()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            quit_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    void Begin(TorvPackage& package)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            package_ = &package;
            running_ = true;
            ackOwed_ = true;
            lost_ = false;
            begun_ = since_ = CurrentClock().MonotonicMs();
            sent_ = 0;
        }
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
    }
    struct Outcome {
        int keepAlives = 0;
        bool ackOwed = false; // the caller sends it before anything else
    };
    // Raises when the client went away meanwhile.
    Outcome End()
    {
        std::lock_guard<std::mutex> guard(lock_);
        running_ = false;
        if (lost_)
            throw ENoConnectionError("keep-alive");
        return {sent_, ackOwed_};
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> guard(lock_);
        while (!quit_) {
            wake_.wait_for(guard, look_);
            if (!running_ || quit_ || lost_)
                continue;
            const int64_t now = CurrentClock().MonotonicMs();
            try {
                if (ackOwed_ && now - begun_ >= AckDelay.count()) {
                    package_->SendAck();
                    ackOwed_ = false;
                    since_ = now;
                }
                if (!ackOwed_ && now - since_ >= interval_.count()) {
                    package_->SendRaw(kSigKeepAlive);
                    ++sent_;
                    since_ = now;
                }
            } catch (const std::exception&) {
                lost_ = true;
            }
        }
    }

    TorvPackage* package_ = nullptr;
    std::chrono::milliseconds interval_;
    std::chrono::milliseconds look_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool running_ = false;
    bool ackOwed_ = false;
    bool quit_ = false;
    bool lost_ = false;
    int sent_ = 0;
    int64_t begun_ = 0;
    int64_t since_ = 0;
    std::thread thread_;
};

// --- PackServer -----------------------------------------------------------------------------

PackServer::PackServer(IPackHandler& handler, PackServerOptions options)
    : handler_(handler), options_(std::move(options)), log_(options_.logFile)
{
    serviceListener_ = net::ListenLoopback(options_.servicePort);
    locatorListener_ = net::ListenLoopback(options_.locatorPort);
    if (serviceListener_ == net::InvalidSocket || locatorListener_ == net::InvalidSocket)
        throw Exception("Não foi possível escutar nas portas " + std::to_string(options_.servicePort) + " e " +
                        std::to_string(options_.locatorPort));
    servicePort_ = net::LocalPort(serviceListener_);
    locatorPort_ = net::LocalPort(locatorListener_);
    serviceThread_ = std::thread([this] { Listen(serviceListener_); });
    locatorThread_ = std::thread([this] { Listen(locatorListener_); });
}

PackServer::~PackServer()
{
    stop_ = true;
    serviceThread_.join();
    locatorThread_.join();
    // Connection threads notice the flag within a second.
    std::unique_lock<std::mutex> guard(lock_);
    work_.notify_all();
    idle_.wait(guard, [this] { return workers_ == 0; });
    for (const Accepted& waiting : accepted_)
        net::CloseSocket(waiting.socket);
    accepted_.clear();
    guard.unlock();
    net::CloseSocket(serviceListener_);
    net::CloseSocket(locatorListener_);
}

std::string PackServer::LocatorAnswer() const
{
    return "#RESPONSE#SERVER 127.0.0.1:" + std::to_string(servicePort_) + "#END#";
}

void PackServer::Notice(const std::string& text)
{
    if (options_.notice) {
        options_.notice(text);
        return;
    }
    std::fprintf(stderr, "orvappserver: %s\n", text.c_str());
    std::fflush(stderr);
}

void PackServer::Listen(net::Socket listener)
{
    const int limit = std::max(options_.maxConnections, 1);
    while (!stop_) {
        net::Socket s = AcceptConnection(listener, kPollMs);
        if (s == net::InvalidSocket)
            continue;
        std::unique_lock<std::mutex> guard(lock_);
        // Threads that are not serving take the first waiting connections.
        const size_t free = static_cast<size_t>(workers_ - serving_);
        const size_t waiting = accepted_.size() > free ? accepted_.size() - free : 0;
        if (workers_ >= limit && waiting >= static_cast<size_t>(limit)) {
            guard.unlock();
            net::CloseSocket(s);
            Notice("conexão recusada: " + std::to_string(limit) + " conexões em serviço e " + std::to_string(waiting) +
                   " à espera");
            continue;
        }
        accepted_.push_back({s, CurrentClock().MonotonicMs()});
        if (accepted_.size() <= free) {
            work_.notify_one();
            continue;
        }
        if (workers_ >= limit)
            continue; // it waits for the first thread that comes free
        ++workers_;
        std::thread([this] { Work(); }).detach();
    }
}

void PackServer::Work()
{
    KeepAliveTimer keepAlive(options_.keepAliveMs);
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        const bool got = work_.wait_for(guard, std::chrono::milliseconds(kIdleWaitMs),
                                        [this] { return stop_ || !accepted_.empty(); });
        if (!got || stop_)
            break;
        const Accepted next = accepted_.front();
        accepted_.pop_front();
        ++serving_;
        guard.unlock();
        Serve(next, keepAlive);
        guard.lock();
        --serving_;
    }
    // Counted out under the lock: the listener never counts on a thread that is on its way out.
    if (--workers_ == 0)
        idle_.notify_all();
}

void PackServer::Serve(Accepted accepted, KeepAliveTimer& keepAlive)
{
    Clock& clock = CurrentClock();
    TSocketConn conn(accepted.socket);
    TorvPackage package(conn);
    TorvPackageReader reader(package);
    TorvPackageWriter writer(package);
    const int64_t idleLimit = std::max(options_.idleLimitMs, 1);
    int64_t lastPackage = accepted.atMs;
    try {
        while (!stop_ && !conn.Lost()) {
            const int64_t left = lastPackage + idleLimit - clock.MonotonicMs();
            if (left <= 0) {
                Notice("conexão encerrada: nenhum pacote em " + std::to_string(idleLimit) + " ms");
                return;
            }
            const int64_t wait = std::min<int64_t>(left, kIdleWaitMs);
            const int64_t deadline = clock.MonotonicMs() + wait;
            switch (package.ReceiveSignature(static_cast<int32_t>(wait))) {
            case sig_lost: return;
            case sig_other:
                // Before its time was up the read got four bytes: no conversation starts that way.
                if (clock.MonotonicMs() < deadline) {
                    Notice("conexão encerrada: bytes sem assinatura");
                    return;
                }
                break;
            case sig_locator:
                reader.ReadString(kMaxLocatorQuery);
                writer.WriteString(LocatorAnswer());
                package.Flush();
                lastPackage = clock.MonotonicMs();
                break;
            case sig_request:
                if (!ServeRequest(package, reader, writer, keepAlive))
                    return;
                lastPackage = clock.MonotonicMs();
                break;
            default: break; // a signature only the server sends, passed over
            }
        }
    } catch (const std::exception&) {
        // A broken conversation ends its connection only.
    }
}

bool PackServer::ServeRequest(TorvPackage& package, TorvPackageReader& reader, TorvPackageWriter& writer,
                              KeepAliveTimer& keepAlive)
{
    PackRequest request;
    try {
        if (!reader.NextBlock())
            throw EPackageError("Inconsistent package communication");
        reader.ReadHeader(request.header, request.headerText);
        if (request.header.mode != 2) {
            request.params = std::make_unique<RequestRecordset>();
            reader.ReadCommandAsRecordset(request.params.get());
        }
        reader.EndBlock();
        package.ExpectInt(pack_dt_eof);
    } catch (const EPackageAborted&) {
        reader.EndBlock();
        return true; // the client starts over with a new signature
    }

    PackReply reply;
    keepAlive.Begin(package);
    try {
        reply = handler_.Handle(request);
    } catch (...) {
        keepAlive.End();
        throw;
    }
    const KeepAliveTimer::Outcome outcome = keepAlive.End();
    log_.Write(request, reply, outcome.keepAlives);
    if (outcome.ackOwed)
        package.SendAck(reply.close); // else it goes out with the reply
    if (reply.close)
        return false;
    SendReply(package, writer, request, reply);
    return true;
}

void PackServer::SendReply(TorvPackage& package, TorvPackageWriter& writer, const PackRequest& request,
                           PackReply& reply)
{
    for (const std::string& signature : reply.signatures) {
        package.SendRaw(signature);
        if (signature == kSigKeepAlive)
            package.ExpectInt(pack_dt_keepalive);
    }
    if (!reply.raw.empty()) {
        package.SendRaw(reply.raw);
        return;
    }
    TorvRequestHeader header = request.header;
    header.replyKind = reply.kind;
    if (reply.kind == 1 && !reply.rows)
        header.replyKind = 3;
    package.SendSignature(false); // the client is waiting: the reply goes out in one piece
    writer.WriteHeader(header, "");
    try {
        if (header.replyKind == 2)
            writer.WriteString(reply.text);
        else if (header.replyKind == 1)
            writer.WriteCommandAsRecordset(reply.rows.get(), true, false);
    } catch (...) {
        writer.EndHeader();
        throw;
    }
    writer.EndHeader();
    package.SendEndOfData(true); // keep-alive answers still on their way are passed over
}

} // namespace orv
