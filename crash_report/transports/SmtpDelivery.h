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
    uint16_t port = 25; // kept in direct mode too
    uint32_t timeoutMs = 30000;
    uint32_t quietGapMs = 1000;
};

// One session to one recipient; false plus the library warning (code 5, "[SMTP] ...") on failure.
// With only one of user and password set the session stops before AUTH and fails without warning.
bool SendMailSmtp(const SmtpRequest& request, const std::string& recipient);
// Every recipient in turn; true when any succeeded. A recipient whose mail host cannot be found
// fails alone.
bool SendMailSmtpToAll(const SmtpRequest& request);

} // namespace scryer
