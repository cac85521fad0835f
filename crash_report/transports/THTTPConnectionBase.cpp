#include "crash_report/transports/THTTPConnectionBase.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/transports/HtmlScraping.h"
#include "crash_report/transports/WebUrl.h"

namespace scryer {

namespace {

bool ContainsNoCase(const std::string& text, const std::string& what)
{
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return s;
    };
    return lower(text).find(lower(what)) != std::string::npos;
}

} // namespace

THTTPConnectionBase::THTTPConnectionBase(const std::string& url, const std::string& proxy)
{
    UrlParts parts;
    SplitURL(url, parts);
    host_ = parts.host;
    user_ = parts.user;
    password_ = parts.password;
    https_ = parts.scheme.size() == 5 && ContainsNoCase(parts.scheme, "https");
    port_ = parts.port ? parts.port : (https_ ? 443 : 80);
    basePath_ = parts.path.substr(0, parts.path.find('?'));
    if (basePath_.empty() || basePath_.back() != '/')
        basePath_ += '/';
    if (!proxy.empty() && proxy[0] != ':') {
        UrlParts p;
        SplitURL(proxy, p);
        proxyHost_ = p.host;
        proxyPort_ = p.port ? p.port : 8080;
        proxyUser_ = p.user;
        proxyPassword_ = p.password;
        useProxy_ = true;
    }
}

void THTTPConnectionBase::SetRequest(const std::string& relativePath, RequestMethod method)
{
    path_ = basePath_ + relativePath;
    method_ = method;
    fields_.clear();
    files_.clear();
}

void THTTPConnectionBase::AddField(const std::string& name, const std::string& value)
{
    fields_.push_back({name, value});
}
void THTTPConnectionBase::AddFile(const std::string& name, const std::string& path) { files_.emplace_back(name, path); }

HttpRequestParts THTTPConnectionBase::BuildRequest(const std::string& folder, const std::string& document,
                                                   const std::string& query, const std::string& boundary) const
{
    HttpRequestParts r{"GET", folder + document + query, "", ""};
    if (method_ == RequestMethod::Get) {
        r.object = folder + document + QueryWithFields(query, fields_);
    } else if (method_ == RequestMethod::PostUrlEncoded) {
        r.verb = "POST";
        r.contentType = "Content-Type: application/x-www-form-urlencoded";
        r.body = UrlEncodedBody(fields_);
    } else {
        r.verb = "POST";
        r.contentType = "Content-Type: multipart/form-data; boundary=" + boundary;
        std::vector<FormFile> files;
        for (const auto& [name, path] : files_)
            files.push_back({name, FileNameOf(path), FileContent(path)});
        r.body = ConnectionMultipartBody(boundary, fields_, files);
    }
    return r;
}

bool THTTPConnectionBase::ResponseMatches(const std::string& document, const std::string& mustContain,
                                          const std::string& mustNotContain) const
{
    if (!document.empty() &&
        !(document.size() == response_.document.size() && ContainsNoCase(response_.document, document)))
        return false;
    if (!mustContain.empty() && !ContainsNoCase(response_.body, mustContain))
        return false;
    if (!mustNotContain.empty())
        return !ContainsNoCase(response_.body, mustNotContain);
    return true;
}

void THTTPConnectionBase::AddInputField(const std::string& name)
{
    if (const auto v = InputValue(response_.body, name))
        AddField(name, *v);
}

void THTTPConnectionBase::AddTextareaField(const std::string& name)
{
    // The text area comes from the body as received: its line breaks are part of the text.
    if (const auto v = TextareaValue(response_.rawBody.empty() ? response_.body : response_.rawBody, name))
        AddField(name, *v);
}

void THTTPConnectionBase::AddSelectedOptionField(const std::string& name)
{
    if (const auto v = SelectedOptionValue(response_.body, name))
        AddField(name, *v);
}

void THTTPConnectionBase::AddOptionField(const std::string& name, const std::string& optionText)
{
    const auto v = OptionValueByText(response_.body, name, optionText);
    if (v && !v->empty())
        AddField(name, *v);
    else
        AddSelectedOptionField(name);
}

bool THTTPConnectionBase::AddCountedField(const std::string& name)
{
    const auto value = InputValue(response_.body, name);
    if (!value)
        return false; // an empty title would wipe the tracker's summary
    const auto next = NextCountedValue(*value);
    if (!next)
        return false;
    AddField(name, *next);
    return true;
}

void THTTPConnectionBase::AddTitleField(const std::string& name, const std::string& version,
                                        const std::string& className, const std::string& identifier)
{
    AddField(name, TitleFieldValue(version, className, identifier));
}

void THTTPConnectionBase::AddSearchField(const std::string& name, const std::string& className,
                                         const std::string& identifier)
{
    AddField(name, SearchFieldValue(className, identifier));
}

} // namespace scryer
