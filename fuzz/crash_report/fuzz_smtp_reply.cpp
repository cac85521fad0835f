// Hostile SMTP replies through the reply reader: whatever the server sends, a reply is judged
// within the bytes, a complete one stays complete (with the same code and length) as more bytes
// arrive, and a malformed one never becomes well-formed.
#include "crash_report/transports/SSockets.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using scryer::SmtpReply;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SmtpReply whole = scryer::ParseSmtpReply(bytes);
    if (whole.state == SmtpReply::Complete &&
        (whole.length == 0 || whole.length > size || bytes[whole.length - 1] != '\n' || whole.code < 0 ||
         whole.code > 999))
        std::abort();
    // The reader sees the reply in pieces: every prefix must agree with the whole.
    for (size_t k = 0; k <= std::min<size_t>(size, 600); ++k) {
        const SmtpReply part = scryer::ParseSmtpReply(bytes.substr(0, k));
        if (part.state == SmtpReply::Malformed && whole.state != SmtpReply::Malformed)
            std::abort();
        if (part.state == SmtpReply::Complete &&
            (whole.state != SmtpReply::Complete || whole.code != part.code || whole.length != part.length))
            std::abort();
    }
    return 0;
}
