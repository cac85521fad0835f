/*
 * Builds the SMTP message text. It produces address forms for the From header and the envelope,
 * and a multipart MIME body with a quoted-printable text part and base64 attachments. It then adds
 * the headers and dot-stuffs the whole text, which ends in the lone "." that closes DATA.
 * SplitList turns the recipient string into addresses. The body and the Content-Type header share
 * kMimeBoundary, and both QuotedPrintable and DotStuff rewrite each CR, LF or CR LF as CR LF.
 */
#include "crash_report/transports/SmtpMessage.h"

#include "crash_report/base/TextHelpers.h"

namespace scryer {

namespace {

// The length of the line break at `i`: 2 for CR LF, 1 for a bare CR or LF, 0 for none.
size_t LineBreakAt(std::string_view text, size_t i)
{
    if (text[i] == '\r')
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    return text[i] == '\n' ? 1 : 0;
}

} // namespace

const char kMimeBoundary[] = "=_xcjvnxkbhvfkxzhfdbvzldjhfv";
const char kMessageIdDomain[] = "scryerlog.invalid";

std::string SmtpFromText(std::string_view from, std::string_view senderName)
{
    // A from already holding a quote or '<' is taken as finished; otherwise "a@b" with the name
    // Bug becomes "\"Bug\" <a@b>".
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
    // Takes the text after "\" <" up to the last character, meant to be '>': "\"Bug\" <a@b>"
    // yields "a@b". Text without that marker comes back whole.
    return begin < fromText.size() ? std::string(fromText.substr(begin, fromText.size() - 1 - begin)) : std::string();
}

std::string WrapBase64Lines(std::string_view base64)
{
    constexpr size_t kLine = 80;
    std::string out;
    out.reserve(base64.size() + (base64.size() / kLine + 1) * 2);
    for (size_t i = 0; i < base64.size(); i += kLine) {
        out.append(base64.substr(i, kLine));
        // Example: 200 characters give lines of 80, 80 and 40, with CR LF after the first two
        // only; SmtpMimeBody appends the last one.
        if (i + kLine <= base64.size())
            out.append("\r\n");
    }
    return out;
}

std::string QuotedPrintable(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    constexpr size_t kWidth = 76; // a soft break's "=" included
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 16);
    size_t column = 0;
    const auto put = [&](const char* piece, size_t size) {
        // A piece that would pass column 75 first gets a soft break, "=" then CR LF, so lines stay
        // within 76 with the "=", and a three-byte escape is never split.
        if (column + size > kWidth - 1) {
            out.append("=\r\n");
            column = 0;
        }
        out.append(piece, size);
        column += size;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Each CR, LF or CR LF becomes one hard CR LF and resets the column.
        if (const size_t n = LineBreakAt(text, i)) {
            i += n - 1;
            out.append("\r\n");
            column = 0;
            continue;
        }
        const auto b = static_cast<unsigned char>(c);
        const bool lineEnd = i + 1 == text.size() || text[i + 1] == '\r' || text[i + 1] == '\n';
        // Printable ASCII other than '=' goes as is, and a blank or tab only when no line break or
        // end follows it; everything else becomes =XX, e.g. '=' as =3D and a trailing space as
        // =20.
        if ((b >= 33 && b <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEnd)) {
            put(&c, 1);
        } else {
            const char escape[3] = {'=', hex[b >> 4], hex[b & 15]};
            put(escape, 3);
        }
    }
    return out;
}

std::string MimeCharsetName(unsigned codePage)
{
    // Known code pages get their MIME names; any other number gets the windows- form, e.g. 1252
    // gives "windows-1252".
    switch (codePage) {
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "ks_c_5601-1987";
    case 950: return "Big5";
    case 20127: return "us-ascii";
    case 28591: return "ISO-8859-1";
    case 65001: return "UTF-8";
    default: return "windows-" + std::to_string(codePage);
    }
}

std::string AttachmentContentType(std::string_view fileName)
{
    // The extension starts at the last dot and is upper-cased in ASCII, so "shot.png" and
    // "SHOT.PNG" both give image/png; no dot gives the generic type.
    const size_t dot = fileName.rfind('.');
    std::string ext(dot == std::string_view::npos ? std::string_view() : fileName.substr(dot));
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return ext == ".PNG" ? "image/png" : "application/octet-stream";
}

std::string SmtpMimeBody(std::string_view bodyText, const std::vector<MimeAttachment>& attachments,
                         std::string_view charset)
{
    const std::string boundary = kMimeBoundary;
    // The reserve is an estimate: an eighth more for quoted-printable text, and for each
    // attachment CR LF every 80 characters plus room for its headers.
    size_t size = bodyText.size() + bodyText.size() / 8 + 256;
    for (const MimeAttachment& a : attachments)
        size += a.base64.size() + a.base64.size() / 40 + 256;
    std::string out;
    out.reserve(size);
    out.append("This is a multi-part message in MIME format\r\n\r\n--").append(boundary);
    out.append("\r\nContent-Type: text/plain; charset=\"")
        .append(HeaderSafeText(charset))
        .append("\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n")
        .append(QuotedPrintable(bodyText))
        .append("\r\n");
    for (const MimeAttachment& a : attachments) {
        // Stored names pass through HeaderSafeText before going into the name and filename
        // parameters.
        const std::string name = HeaderSafeText(a.storedName);
        out.append("\r\n--").append(boundary).append("\r\nContent-Type: ").append(a.contentType).append(";\r\n");
        out.append("        name=\"").append(name).append("\"\r\n");
        out.append("Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n");
        out.append("        filename=\"").append(name).append("\"\r\n\r\n");
        out.append(WrapBase64Lines(a.base64)).append("\r\n");
    }
    // The boundary followed by "--" closes the multipart body.
    out.append("--").append(boundary).append("--\r\n");
    return out;
}

std::vector<std::string> SplitList(std::string_view text)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Using <= reads the piece after the last separator: " a@x; ,b@y" gives "a@x" and "b@y",
    // dropping the blank piece, and empty text gives none.
    while (start <= text.size()) {
        size_t end = text.find_first_of(",;", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        // Trimming removes every byte up to space, control characters included.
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
        if (const size_t n = LineBreakAt(text, i)) {
            i += n - 1;
            out.append("\r\n");
            lineStart = true;
            continue;
        }
        // A '.' at a line's start is doubled, so no line of the text reads as the lone "." that
        // ends DATA.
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
    // Dot-stuffing covers headers and body together and normalizes all their line breaks.
    std::string stuffed = DotStuff(text);
    // CR LF is added when the text does not end in LF, so the final "." sits on its own line;
    // SendCommand's CR LF completes it.
    if (!stuffed.empty() && stuffed.back() != '\n')
        stuffed.append("\r\n");
    stuffed += '.';
    return stuffed;
}

} // namespace scryer
