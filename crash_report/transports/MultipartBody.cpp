/*
 * Builds request bodies for the web transports. Multipart/form-data bodies hold the fields first,
 * then the file parts, then the closing boundary; url-encoded bodies and query strings are built
 * from the same field list. Part names and file names go through HeaderSafeText, while field
 * values and file contents are copied as they are. Each multipart body reserves its size once from
 * an estimate, so the appends rarely reallocate.
 */
#include "crash_report/transports/MultipartBody.h"

#include "crash_report/base/TextHelpers.h"
#include "crash_report/transports/WebUrl.h"

namespace scryer {

namespace {

void AppendField(std::string& body, std::string_view boundary, const FormField& f)
{
    body.append("--")
        .append(boundary)
        .append("\r\nContent-Disposition: form-data; name=\"")
        .append(HeaderSafeText(f.name));
    // The value is written raw after the blank line that ends the part header.
    body.append("\";\r\n\r\n").append(f.value).append("\r\n");
}

void AppendFile(std::string& body, std::string_view boundary, std::string_view name, std::string_view fileName,
                std::string_view content)
{
    body.append("--")
        .append(boundary)
        .append("\r\nContent-Disposition: form-data; name=\"")
        .append(HeaderSafeText(name));
    body.append("\"; filename=\"").append(HeaderSafeText(fileName));
    // Every file part is sent as application/octet-stream, whatever its content.
    body.append("\";\r\nContent-Type: application/octet-stream\r\n\r\n").append(content).append("\r\n");
}

std::string WithFields(std::string_view boundary, const std::vector<FormField>& fields, size_t extra)
{
    std::string body;
    // extra covers the files, and 256 characters per field, plus one spare, cover the boundary
    // lines and headers.
    body.reserve(extra + 256 * (fields.size() + 1));
    for (const FormField& f : fields)
        AppendField(body, boundary, f);
    return body;
}

size_t ContentSize(const std::vector<FormFile>& files)
{
    size_t n = 0;
    for (const FormFile& f : files)
        n += f.content ? f.content->size() + 256 : 256;
    return n;
}

// The closing boundary ends with "--", and no part may follow it.
void Close(std::string& body, std::string_view boundary) { body.append("--").append(boundary).append("--\r\n"); }

} // namespace

std::string ConnectionMultipartBody(std::string_view boundary, const std::vector<FormField>& fields,
                                    const std::vector<FormFile>& files)
{
    std::string body = WithFields(boundary, fields, ContentSize(files));
    for (const FormFile& f : files)
        AppendFile(body, boundary, f.fieldName, f.content ? f.fileName : "", f.content ? *f.content : "");
    Close(body, boundary);
    return body;
}

std::string UploadMultipartBody(std::string_view boundary, const std::vector<FormField>& fields,
                                const std::vector<FormFile>& files)
{
    std::string body = WithFields(boundary, fields, ContentSize(files));
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].content)
            AppendFile(body, boundary, "sl_upload_file_" + std::to_string(i), files[i].fileName, *files[i].content);
    Close(body, boundary);
    return body;
}

std::string UrlEncodedBody(const std::vector<FormField>& fields)
{
    std::string body;
    for (const FormField& f : fields) {
        if (!body.empty())
            body += '&';
        // Only the value is URL-encoded here, unlike QueryWithFields, which encodes the names too.
        body.append(f.name).append("=").append(URLEncode(f.value));
    }
    return body;
}

std::string QueryWithFields(std::string_view query, const std::vector<FormField>& fields)
{
    std::string out(query);
    for (const FormField& f : fields)
        out.append(out.empty() ? "?" : "&").append(URLEncode(f.name)).append("=").append(URLEncode(f.value));
    return out;
}

} // namespace scryer
