/*
 * Builds the mailto link and command line for the mail program's handler. MailtoEncode
 * percent-escapes text, and BuildMailtoUrl joins the encoded parts and cuts the body to a length.
 * MailtoCommandLine shares the length limit among the command's %1 placeholders before putting the
 * link in place of each.
 */
#include "crash_report/transports/MailtoUrl.h"

namespace scryer {

std::string MailtoEncode(std::string_view text, std::string_view keep)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x80 pass through unescaped, so UTF-8 text keeps its bytes; "a b" becomes
        // "a%20b" and "a&b" becomes "a%26b".
        if (b >= 0x80 || c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            keep.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

std::string BuildMailtoUrl(const std::vector<std::string>& recipients, std::string_view subject, std::string_view body,
                           std::string_view reportText, size_t maxLength)
{
    std::string url = "mailto:";
    for (size_t i = 0; i < recipients.size(); ++i)
        url.append(i ? "," : "").append(MailtoEncode(recipients[i], "@."));
    url.append("?Subject=").append(MailtoEncode(subject)).append("&Body=");
    std::string encodedBody = MailtoEncode(std::string(body) + "\r\n\r\n\r\n" + std::string(reportText));
    if (url.size() + encodedBody.size() > maxLength) {
        const std::string note =
            MailtoEncode("\r\n\r\n[...] (the report was cut to fit the mail program's command line)");
        // Room is what remains for the body once space for the note is reserved; it is zero when
        // even the head and the note do not fit.
        const size_t room = maxLength > url.size() + note.size() ? maxLength - url.size() - note.size() : 0;
        // Example: with cut 30 and encodedBody[29] == '%', 29 characters are kept; with "%2" at 28
        // and 29, 28 are kept.
        size_t cut = room < encodedBody.size() ? room : encodedBody.size();
        // Never split an escape: step back over a "%" or "%X" at the cut.
        if (cut >= 1 && encodedBody[cut - 1] == '%')
            cut -= 1;
        else if (cut >= 2 && encodedBody[cut - 2] == '%')
            cut -= 2;
        encodedBody.resize(cut);
        // When the head leaves no room for the note, the body is cut to nothing and no note is
        // added.
        if (url.size() + encodedBody.size() + note.size() <= maxLength)
            encodedBody += note;
    }
    return url + encodedBody;
}

std::string MailtoCommandLine(std::string_view command, const std::vector<std::string>& recipients,
                              std::string_view subject, std::string_view body, std::string_view reportText)
{
    size_t placeholders = 0;
    for (size_t at = command.find("%1"); at != std::string_view::npos; at = command.find("%1", at + 2))
        ++placeholders;
    // Each placeholder's own two characters are not counted as fixed, since the link replaces
    // them.
    const size_t fixed = command.size() - 2 * placeholders;
    const size_t budget =
        placeholders && kMaxCommandLine > fixed ? (kMaxCommandLine - fixed) / placeholders : kMaxCommandLine;
    const std::string url = BuildMailtoUrl(recipients, subject, body, reportText, budget);
    std::string line(command);
    // Resuming after the inserted link keeps a %1 made by an escape such as %1B from being
    // replaced again.
    for (size_t at = line.find("%1"); at != std::string::npos; at = line.find("%1", at + url.size()))
        line.replace(at, 2, url);
    return line;
}

} // namespace scryer
