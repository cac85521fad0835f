// Mailing the report by SMTP: one MIME message, one session per recipient, optionally straight
// to each recipient's mail host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

struct SmtpRequest {
    bool direct = false; // to each recipient's mail host (MX), without authentication
    std::string from, host;
    std::vector<std::string> files;
    std::vector<std::string> extraFiles;
    std::string body, subject;
    std::string recipients; // separated by "," or ";"
    std::string user, password;
    uint16_t port = 25;         // kept in direct mode too
    uint32_t timeoutMs = 30000; // bounds each wait: connecting, each send, each reply, the MX lookup
};

// One session to one recipient; false plus the library warning (code 5, "[SMTP] ...") on failure.
// With only one of user and password set the session stops before AUTH and fails without warning.
// A recipient holding CR, LF or NUL is refused before anything is sent. `step` of `steps` prefixes
// the status texts.
bool SendMailSmtp(const SmtpRequest& request, const std::string& recipient, int step = 1, int steps = 1);
// Every recipient in turn; true when any succeeded. In direct mode a recipient whose mail host
// cannot be found ends the whole send as failed (the recipients after it are not tried), so the
// report counts as undelivered and is kept with the unsent ones when the options ask for that.
bool SendMailSmtpToAll(const SmtpRequest& request);

} // namespace scryer
