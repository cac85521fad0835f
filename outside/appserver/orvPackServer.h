// The stand-in server's network side: TCP listeners serving request packages, one thread per
// connection from a bounded pool, and answering the locator's "ORLS" packages on the same
// connections. A connection whose next four bytes are no signature, or that begins no package
// within the idle limit, is closed: a stray or silent peer cannot hold a thread. Requests are
// decoded with the command's definitions from the dictionary beside the program when they carry
// none; a handler produces the reply; a method that runs long gets "ORVF" keep-alives; every
// request leaves one JSON line in the log.
#pragma once

#include "holm/server/common/recordset/orvRecordset.h"
#include "holm/server/common/pack/orvpack.h"
#include "holm/server/common/net/orvSocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orv {

struct PackRequest {
    TorvRequestHeader header;
    std::string headerText;
    std::unique_ptr<TorvRecordset> params; // none for mode 2
};

// A parameter value as methods receive it: null "", boolean true "-1" and false "0", numbers in
// decimal, text as it is.
struct ParamText {
    std::string name;
    std::string text;
    bool null = false;
    bool boolean = false;
};
// The fields of the current row.
std::vector<ParamText> ParamTexts(TorvRecordset& set);

// What goes back, and what happens on the way (scripted faults for client tests).
struct PackReply {
    uint8_t kind = 3;                    // 1 rows, 2 error text, 3 nothing
    std::string text;                    // kind 2
    std::unique_ptr<TorvRecordset> rows; // kind 1
    std::vector<std::string> signatures; // sent before the reply ("ORVF" waits for its 1007)
    bool close = false;                  // drop the connection instead of replying
    std::string raw;                     // bytes sent instead of a reply
};

class IPackHandler {
public:
    virtual ~IPackHandler() = default;
    // Runs on the connection's thread; keep-alives go out meanwhile.
    virtual PackReply Handle(PackRequest& request) = 0;
};

// One JSON object a line, appended and flushed per request.
class PackLog {
public:
    explicit PackLog(const std::string& fileName); // empty: no log
    ~PackLog();
    void Write(const PackRequest& request, const PackReply& reply, int keepAlives);

private:
    std::mutex lock_;
    std::FILE* file_ = nullptr;
};

struct PackServerOptions {
    uint16_t servicePort = 0; // 0: any free port
    uint16_t locatorPort = 0;
    int keepAliveMs = 10000; // a method running longer gets "ORVF" this often
    std::string logFile;
    // Longer than a client keeps an idle connection for its next command (30 s), so the client
    // is the one that ends a kept connection; counted from the accept or the last package.
    int idleLimitMs = 60000;
    // Connections served at once (a thread each); as many more wait for a thread, and those
    // beyond are closed at once.
    int maxConnections = 32;
    // A line about a closed or refused connection; none set: standard error.
    std::function<void(const std::string&)> notice;
};

class KeepAliveTimer;

class PackServer {
public:
    PackServer(IPackHandler& handler, PackServerOptions options);
    ~PackServer();
    PackServer(const PackServer&) = delete;
    PackServer& operator=(const PackServer&) = delete;

    uint16_t ServicePort() const { return servicePort_; }
    uint16_t LocatorPort() const { return locatorPort_; }
    // The locator's answer to a query text.
    std::string LocatorAnswer() const;

private:
    void Listen(net::Socket listener);
    // A connection thread: serves accepted connections one after another until it has idled a while.
    void Work();
    struct Accepted {
        net::Socket socket;
        int64_t atMs; // on the installed clock
    };
    void Serve(Accepted accepted, KeepAliveTimer& keepAlive);
    void Notice(const std::string& text);
    // False when the connection is to be dropped.
    bool ServeRequest(TorvPackage& package, TorvPackageReader& reader, TorvPackageWriter& writer,
                      KeepAliveTimer& keepAlive);
    void SendReply(TorvPackage& package, TorvPackageWriter& writer, const PackRequest& request, PackReply& reply);

    IPackHandler& handler_;
    PackServerOptions options_;
    PackLog log_;
    net::Socket serviceListener_;
    net::Socket locatorListener_;
    uint16_t servicePort_ = 0;
    uint16_t locatorPort_ = 0;
    std::atomic<bool> stop_{false};
    std::thread serviceThread_;
    std::thread locatorThread_;
    // Connection threads run detached and are reused: a client opens a connection per command, and
    // starting a thread for each costs more than the command under Wine. The count lets the
    // destructor wait for them and bounds them.
    std::mutex lock_;
    std::condition_variable idle_;
    std::condition_variable work_;
    std::deque<Accepted> accepted_;
    int workers_ = 0;
    int serving_ = 0;
};

} // namespace orv
