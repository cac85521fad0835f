#include "crash_report/transports/SmtpMessage.h"

namespace scryer {

const char kMimeBoundary[] = "=_xcjvnxkbhvfkxzhfdbvzldjhfv";
const char kMessageIdDomain[] = "scryerlog.invalid";

std::string SmtpFromText(std::string_view from, std::string_view senderName)
{
    if (from.find('"') != std::string_view::npos || from.find('<') != std::string_view::npos)
        return std::string(from);
    return "\"" + std::string(senderName) + "\" <" + std::string(from) + ">";
}

std::string SmtpEnvelopeAddress(std::string_view fromText)
{
    const size_t open = fromText.find("\" <");
    if (open == std::string_view::npos)
        return std::string(fromText);
    const size_t begin = open + 3;
    return begin < fromText.size() ? std::string(fromText.substr(begin, fromText.size() - 1 - begin)) : std::string();
}

std::string WrapBase64Lines(std::string_view base64)
{
    constexpr size_t kLine = 80;
    std::string out;
    out.reserve(base64.size() + (base64.size() / kLine + 1) * 2);
    for (size_t i = 0; i < base64.size(); i += kLine) {
        out.append(base64.substr(i, kLine));
        out.append("\r\n");
    }
    return out;
}

std::string AttachmentContentType(std::string_view fileName)
{
    const size_t dot = fileName.rfind('.');
    std::string ext(dot == std::string_view::npos ? std::string_view() : fileName.substr(dot));
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return ext == ".PNG" ? "image/png" : "application/octet-stream";
}

std::string SmtpMimeBody(std::string_view bodyText, const std::vector<MimeAttachment>& attachments)
{
    const std::string boundary = kMimeBoundary;
    size_t size = bodyText.size() + 256;
    for (const MimeAttachment& a : attachments)
        size += a.base64.size() + a.base64.size() / 40 + 256;
    std::string out;
    out.reserve(size);
    out.append("This is a multi-part message in MIME format\r\n\r\n--").append(boundary);
    out.append("\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n")
        .append(bodyText)
        .append("\r\n");
    for (const MimeAttachment& a : attachments) {
        out.append("\r\n--").append(boundary).append("\r\nContent-Type: ").append(a.contentType).append(";\r\n");
        out.append("        name=\"").append(a.storedName).append("\"\r\n");
        out.append("Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n");
        out.append("        filename=\"").append(a.storedName).append("\"\r\n\r\n");
        out.append(WrapBase64Lines(a.base64)).append("\r\n");
    }
    out.append("--").append(boundary).append("--\r\n");
    return out;
}

std::vector<std::string> SplitList(std::string_view text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(",;", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        while (!piece.empty() && static_cast<unsigned char>(piece.front()) <= ' ')
            piece.remove_prefix(1);
        while (!piece.empty() && static_cast<unsigned char>(piece.back()) <= ' ')
            piece.remove_suffix(1);
        if (!piece.empty())
            out.emplace_back(piece);
        start = end + 1;
    }
    return out;
}

std::string DotStuff(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 64 + 8);
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out.append("\r\n");
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    return out;
}

std::string SmtpMessageText(const SmtpHeaderValues& h, std::string_view mimeBody)
{
    std::string text;
    text.reserve(mimeBody.size() + 512);
    text.append("Date: ").append(h.date).append("\r\n");
    text.append("From: ").append(h.from).append("\r\n");
    text.append("Subject: ").append(h.subject).append("\r\n");
    text.append("To: <").append(h.recipient).append(">\r\n");
    text.append("Content-Type: multipart/mixed; boundary=\"")
        .append(kMimeBoundary)
        .append("\";\r\nMIME-Version: 1.0\r\n");
    text.append("Message-ID: <")
        .append(std::to_string(h.tick))
        .append("@")
        .append(kMessageIdDomain)
        .append(">\r\n\r\n");
    text.append(mimeBody);
    std::string stuffed = DotStuff(text);
    if (!stuffed.empty() && stuffed.back() != '\n')
        stuffed.append("\r\n");
    stuffed += '.';
    return stuffed;
}

} // namespace scryer
