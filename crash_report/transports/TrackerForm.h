// The next request of a tracker's page flow, filled the way a browser sends a form back: values
// of our own, files, and values scraped from the page the tracker answered last.
#pragma once

#include "crash_report/transports/HttpRequest.h"
#include "crash_report/transports/THTTPResponse.h"

#include <string>

namespace scryer {

class TrackerForm {
public:
    // The scraped fields read `lastPage` as it is when they are added: the connection's response,
    // which each request of the flow replaces.
    explicit TrackerForm(const THTTPResponse& lastPage) : page_(lastPage) {}

    // A new request for `page` by `method`, without fields or files.
    void SetRequest(const std::string& page, RequestMethod method);
    void AddField(const std::string& name, const std::string& value);
    void AddFile(const std::string& name, const std::string& path);

    // Scraped from the last page; nothing is added when the element is missing.
    void AddInputField(const std::string& name);
    void AddTextareaField(const std::string& name);
    void AddSelectedOptionField(const std::string& name);
    // The option shown as `optionText`; when that is missing, the selected one.
    void AddOptionField(const std::string& name, const std::string& optionText);
    // The counted title with its count raised; false when the input is missing or its count is
    // already 9999 (nothing added then).
    bool AddCountedField(const std::string& name);
    void AddTitleField(const std::string& name, const std::string& version, const std::string& className,
                       const std::string& identifier);
    void AddSearchField(const std::string& name, const std::string& className, const std::string& identifier);

    const FormRequest& Request() const { return request_; }

private:
    const THTTPResponse& page_;
    FormRequest request_;
};

} // namespace scryer
