// A tracker connection without a network: each request is recorded and answered with the page
// that the route table holds for it, so the submitters scrape real HTML through the real parser.
#pragma once

#include "crash_report/transports/THTTPSendReport.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace scryer::testing {

struct FakePage {
    std::string document; // the page's document name; empty: the requested one
    std::string html;
    bool unreachable = false; // the request fails as a dead connection does
    bool raises = false;      // the connection raises
};

struct RecordedRequest {
    std::string key; // "GET|POST <document><query>", or without a query "...#<pre or command value>"
    RequestMethod method = RequestMethod::Get;
    std::string path;
    std::vector<FormField> fields;
    std::vector<std::pair<std::string, std::string>> files; // name, path
    bool withProgress = false;

    const std::string* Field(const std::string& name) const
    {
        for (const FormField& f : fields)
            if (f.name == name)
                return &f.value;
        return nullptr;
    }
};

struct FakeTracker {
    std::map<std::string, FakePage> routes;
    // When not empty, request i gets sequence[i] whatever it asks for (no page left: unreachable).
    std::vector<FakePage> sequence;
    std::vector<RecordedRequest> requests;
    std::vector<int> progress;
    bool openRaises = false;
    std::string url, proxy;

    const RecordedRequest* Find(const std::string& key) const
    {
        for (const RecordedRequest& r : requests)
            if (r.key == key)
                return &r;
        return nullptr;
    }
    ConnectionFactory Factory();
};

class FakeTrackerConnection : public THTTPConnectionBase {
public:
    FakeTrackerConnection(const std::string& url, const std::string& proxy, FakeTracker& tracker)
        : THTTPConnectionBase(url, proxy), tracker_(tracker)
    {
        tracker_.url = url;
        tracker_.proxy = proxy;
    }
    bool Open() override
    {
        Progress(0, 0);
        if (tracker_.openRaises)
            throw std::runtime_error("Cannot create an HTTP connection with the host: " + Host());
        Progress(1, 0);
        return true;
    }
    void Close() override
    {
        Progress(8, 0);
        Progress(9, 0);
    }
    void Progress(int kind, int) override { tracker_.progress.push_back(kind); }

    bool SendRequest(const FormRequest& request, THTTPResponse& out, bool withProgress) override
    {
        RecordedRequest r;
        r.method = request.method;
        r.path = PathOf(request);
        r.fields = request.fields;
        r.files = request.files;
        r.withProgress = withProgress;
        const RequestTarget target = SplitRequestTarget(r.path);
        r.key = (request.method == RequestMethod::Get ? "GET " : "POST ") + target.document + target.query;
        for (const char* tag : {"pre", "command"})
            if (const std::string* v = r.Field(tag); v && target.query.empty())
                r.key += "#" + *v;
        tracker_.requests.push_back(r);

        response_.Clear();
        if (!tracker_.sequence.empty()) {
            const size_t i = tracker_.requests.size() - 1;
            tracker_.routes[r.key] = i < tracker_.sequence.size() ? tracker_.sequence[i] : FakePage{"", "", true};
        }
        const auto route = tracker_.routes.find(r.key);
        if (route != tracker_.routes.end() && route->second.raises)
            throw std::runtime_error("connection lost in " + r.key);
        if (route != tracker_.routes.end() && route->second.unreachable) {
            response_.errorCode = 12029;
            response_.errorText = "The attempt to connect to the server failed.";
            out = response_;
            return false;
        }
        response_.statusCode = route == tracker_.routes.end() ? 404 : 200;
        response_.statusText = route == tracker_.routes.end() ? "Not Found" : "OK";
        response_.document =
            route == tracker_.routes.end() || route->second.document.empty() ? target.document : route->second.document;
        response_.SetBody(route == tracker_.routes.end() ? "not found" : route->second.html);
        if (withProgress) {
            Progress(6, 100);
            Progress(7, 0);
        }
        out = response_;
        return true;
    }

private:
    FakeTracker& tracker_;
};

inline ConnectionFactory FakeTracker::Factory()
{
    return [this](const std::string& url, const std::string& proxy) -> std::unique_ptr<THTTPConnectionBase> {
        return std::make_unique<FakeTrackerConnection>(url, proxy, *this);
    };
}

} // namespace scryer::testing
