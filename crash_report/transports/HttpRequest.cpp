/*
 * Turns a FormRequest into the verb, request object, content-type line and body the connection
 * sends, and works out where a redirection leads. BuildRequest joins folder and document and picks
 * the encoding from the method. RedirectedTarget accepts only a location on the same host and
 * port, and updates the target in place.
 */
#include "crash_report/transports/HttpRequest.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/transports/WebUrl.h"

namespace scryer {

RequestTarget SplitRequestTarget(const std::string& path)
{
    RequestTarget target;
    SplitPathQuery(path, target.folder, target.document, target.query);
    return target;
}

HttpRequestParts BuildRequest(const FormRequest& request, const RequestTarget& target, const std::string& boundary)
{
    const std::string object = target.folder + target.document;
    // By default the object is the path with its own query. A GET replaces that with
    // QueryWithFields applied to the query and the fields. A POST keeps it and carries the fields
    // in the body.
    HttpRequestParts r{"GET", object + target.query, "", ""};
    if (request.method == RequestMethod::Get) {
        r.object = object + QueryWithFields(target.query, request.fields);
    } else if (request.method == RequestMethod::PostUrlEncoded) {
        r.verb = "POST";
        r.contentType = "Content-Type: application/x-www-form-urlencoded";
        r.body = UrlEncodedBody(request.fields);
    } else {
        r.verb = "POST";
        r.contentType = "Content-Type: multipart/form-data; boundary=" + boundary;
        std::vector<FormFile> files;
        // Each file is read while the request is being built, and is sent under its field name
        // with the file name taken from its path.
        for (const auto& [name, path] : request.files)
            files.push_back({name, FileNameOf(path), FileContent(path)});
        r.body = ConnectionMultipartBody(boundary, request.fields, files);
    }
    return r;
}

bool RedirectedTarget(const std::string& location, const std::string& host, uint16_t port, RequestTarget& target,
                      std::string& refusal)
{
    std::string path = location;
    if (location.find("://") != std::string::npos) {
        UrlParts url;
        if (!SplitURL(location, url) || !SameText(url.host, host) ||
            (url.port ? url.port : (SameText(url.scheme, "https") ? 443 : 80)) != port) {
            refusal = "Redirection to another host: " + location;
            return false;
        }
        // The path of a split address lacks its leading "/", so one is added back before it is
        // split again.
        path = "/" + url.path;
    }
    const RequestTarget moved = SplitRequestTarget(path);
    // When the new path yields no folder, the current folder is kept; document and query are
    // always replaced.
    if (!moved.folder.empty())
        target.folder = moved.folder;
    target.document = moved.document;
    target.query = moved.query;
    return true;
}

} // namespace scryer
