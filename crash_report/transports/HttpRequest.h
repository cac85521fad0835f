// One request of the tracker connection and the bytes it goes out as. Portable: the connection
// sends what BuildRequest makes.
#pragma once

#include "crash_report/transports/MultipartBody.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace scryer {

enum class RequestMethod { Get = 0, PostUrlEncoded = 1, PostMultipart = 2 };

// A request as a page flow fills it: the page (relative to the connection's base path, a query
// allowed), the method, the fields and the files.
struct FormRequest {
    FormRequest() = default;
    FormRequest(std::string pageName, RequestMethod how = RequestMethod::Get, std::vector<FormField> values = {})
        : page(std::move(pageName)), method(how), fields(std::move(values))
    {
    }

    std::string page;
    RequestMethod method = RequestMethod::Get;
    std::vector<FormField> fields;
    std::vector<std::pair<std::string, std::string>> files; // name, path
};

// Where a request goes: its path split into folder, document and query.
struct RequestTarget {
    std::string folder, document, query;
};
RequestTarget SplitRequestTarget(const std::string& path);

// What one request sends: its verb, the object of its request line, the content-type header line
// (or "") and the body.
struct HttpRequestParts {
    std::string verb, object, contentType, body;
};

// GET: the fields in the query; POST: urlencoded, or multipart with `boundary` (the files read
// whole, a missing one sent empty).
HttpRequestParts BuildRequest(const FormRequest& request, const RequestTarget& target, const std::string& boundary);

// Where a redirection to `location` (an address, or a path on the same host) leads from `target`:
// its document and query, and its folder when it names one. False, with `refusal` set, for an
// address on another host or port than `host`:`port`, which a tracker connection never follows.
bool RedirectedTarget(const std::string& location, const std::string& host, uint16_t port, RequestTarget& target,
                      std::string& refusal);

} // namespace scryer
