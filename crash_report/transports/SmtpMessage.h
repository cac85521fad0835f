// The mail that SMTP delivery sends: sender texts, the MIME body with the report files as base64
// attachments, and the whole DATA text, dot-stuffed so that no line of the report can end the
// message early or be read as a command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scryer {

extern const char kMimeBoundary[]; // "=_xcjvnxkbhvfkxzhfdbvzldjhfv"
extern const char kMessageIdDomain[];

// `from` as it is when it already holds a quote or "<", else "\"name\" <from>". `from` must be
// single-line already.
std::string SmtpFromText(std::string_view from, std::string_view senderName);
// The address between the first "\" <" and the last character, else the whole From text.
std::string SmtpEnvelopeAddress(std::string_view fromText);

// "\r\n" after every 80 characters (a text of 80 x n characters ends with one "\r\n"; a shorter
// last line ends without one: the part's own "\r\n" ends it).
std::string WrapBase64Lines(std::string_view base64);
// Quoted-printable (RFC 2045): every line break becomes a CR LF, bytes outside printable ASCII,
// "=" and blanks at a line's end become "=XX", lines longer than 76 characters are broken with a
// soft "=" break. The result is 7-bit clean and holds no NUL.
std::string QuotedPrintable(std::string_view text);
// The MIME charset name of a Windows code page ("windows-1252", "Shift_JIS", ...).
std::string MimeCharsetName(unsigned codePage);
// "image/png" for a ".png" name in any case, else "application/octet-stream".
std::string AttachmentContentType(std::string_view fileName);

struct MimeAttachment {
    std::string storedName;
    std::string contentType;
    std::string base64; // unwrapped
};

// The text part declares `charset` and travels quoted-printable; stored names are made header-safe.
std::string SmtpMimeBody(std::string_view bodyText, const std::vector<MimeAttachment>& attachments,
                         std::string_view charset);

struct SmtpHeaderValues {
    std::string date, from, subject, recipient; // subject and recipient single-line
    uint32_t tick = 0;
};

// Headers, a blank line, the MIME body and the final "." (the sender adds the last CR LF). Every
// line break becomes CR LF and every line starting with "." gets a second one.
std::string SmtpMessageText(const SmtpHeaderValues& headers, std::string_view mimeBody);

// A list text (recipients, file names) split at every "," and ";", pieces trimmed, empty ones dropped.
std::vector<std::string> SplitList(std::string_view text);

// CR LF line breaks throughout (bare CR and LF included) and a "." doubled at each line start.
std::string DotStuff(std::string_view text);

} // namespace scryer
