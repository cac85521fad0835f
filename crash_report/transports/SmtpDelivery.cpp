/*
 * Mails the report by SMTP, one session per recipient. SendMailSmtpToAll splits the recipient
 * list, finds each mail host in direct mode, and calls SendMailSmtp, which turns a raised error
 * into a warning and false. Session connects, builds the MIME body from the readable attachment
 * files, and greets the server. When credentials are set it authenticates with AUTH LOGIN. It then
 * sends the envelope, the recipient and the message, reporting status and send progress through
 * the transport services.
 */
#include "crash_report/transports/SmtpDelivery.h"

#include "crash_report/base/SystemCharset.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/transports/MailHostLookup.h"
#include "crash_report/transports/SSockets.h"
#include "crash_report/transports/SmtpMessage.h"
#include "crash_report/transports/TransportServices.h"

#include <fstream>
#include <iterator>

namespace scryer {

namespace {

constexpr int kWarningSmtp = 5;

// Reads the file whole as bytes; false only when it cannot be opened.
bool ReadFile(const std::string& path, std::string& data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string MimeBodyOf(const SmtpRequest& r, const std::string& body)
{
    TransportServices& t = Transport();
    std::vector<MimeAttachment> attachments;
    // files come before extraFiles. Blank paths and unreadable files are left out without a
    // warning, and the message goes without them.
    for (const auto* list : {&r.files, &r.extraFiles}) {
        for (const std::string& path : *list) {
            std::string data;
            if (path.find_first_not_of(' ') == std::string::npos || !ReadFile(path, data))
                continue;
            const std::string stored = t.decorateFileName(path);
            attachments.push_back({stored, AttachmentContentType(path), t.base64(data)});
        }
    }
    return SmtpMimeBody(body, attachments, MimeCharsetName(TextCodePage()));
}

// Sends a command between two message pumps.
bool SmtpCommand(TScryerClientSMTP& client, std::string_view line, std::initializer_list<int> accepted,
                 std::string_view logAs = {})
{
    // Each command, which blocks until its reply, is bracketed by pumpMessages calls.
    Transport().pumpMessages();
    const bool ok = client.SendCommand(line, accepted, logAs);
    Transport().pumpMessages();
    return ok;
}

bool Session(const SmtpRequest& r, const std::string& recipient, const std::string& host, bool authenticate, int step,
             int steps)
{
    TransportServices& t = Transport();
    t.status(TextId::ConnectingServer, step, steps);
    TScryerClientSMTP client(host, r.timeoutMs, true, r.port);
    // Connect already requires the 220 greeting and raises otherwise.
    client.Connect();

    const std::string from = t.singleLine(r.from);
    const std::string fromText = SmtpFromText(from, t.singleLine(t.senderName()));
    // The envelope takes the bare address out of the From text, e.g. "a@b" from "\"Bug\" <a@b>".
    const std::string envelope = SmtpEnvelopeAddress(fromText);
    const std::string mime = MimeBodyOf(r, t.expandEnvironment(r.body));

    const std::string local = sockets::LocalHostName();
    t.status(TextId::ConnectedServer, step, steps);
    bool ok;
    // SendCommand raises on a refused reply, so a chain stops with false only at an empty line,
    // such as an empty credential line.
    if (authenticate) {
        ok = SmtpCommand(client, "EHLO " + local, {250}) && SmtpCommand(client, "RSET", {250}) &&
             SmtpCommand(client, "AUTH LOGIN", {334}) &&
             SmtpCommand(client, t.base64(r.user), {334}, "<user name hidden>") &&
             SmtpCommand(client, t.base64(r.password), {235}, "<password hidden>") &&
             SmtpCommand(client, "MAIL FROM:<" + envelope + ">", {250});
    } else {
        ok = SmtpCommand(client, "HELO " + local, {250}) && SmtpCommand(client, "RSET", {250}) &&
             SmtpCommand(client, "MAIL FROM:<" + envelope + ">", {250});
    }
    if (!ok)
        return false;

    t.status(TextId::SendingMessage, step, steps);
    SmtpHeaderValues headers{t.mailDate(), fromText, t.singleLine(t.expandEnvironment(r.subject)),
                             t.singleLine(recipient), sockets::TickMs()};
    const std::string message = SmtpMessageText(headers, mime);
    // RCPT TO accepts 250 or 251; DATA must be answered with 354 before the message is sent.
    if (!SmtpCommand(client, "RCPT TO:<" + recipient + ">", {250, 251}) || !SmtpCommand(client, "DATA", {354}))
        return false;
    // Progress covers only the message: 512 of 2048 bytes gives 25, and an empty text gives 100.
    client.onSent = [](TScryerClientSocket&, size_t sent, size_t total) {
        Transport().progress(total ? int(sent * 100 / total) : 100);
    };
    // Only the message's size goes into the log. Its final "." line plus SendCommand's CR LF ends
    // DATA, and 250 confirms delivery.
    ok = SmtpCommand(client, message, {250}, "<message, " + std::to_string(message.size()) + " bytes>");
    client.onSent = nullptr;
    return ok;
}

// Put into RCPT TO, a line break would end the command and start one of its own: such a
// recipient is refused with a warning.
bool RefusedRecipient(const std::string& recipient)
{
    if (!HasLineBreakOrNul(recipient))
        return false;
    Transport().warning(kWarningSmtp, "[SMTP] The recipient \"" + ShowLineBreaks(recipient) +
                                          "\" holds a line break or NUL character: nothing was sent to it.");
    return true;
}

} // namespace

bool SendMailSmtp(const SmtpRequest& r, const std::string& recipient, int step, int steps)
{
    // Checked here too, because SendMailSmtp can also be called directly.
    if (RefusedRecipient(recipient))
        return false;
    // With one credential missing its empty line is not sent: the session ends there, unsent.
    const bool authenticate = !r.user.empty() || !r.password.empty();
    try {
        return Session(r, recipient, r.host, authenticate, step, steps);
    } catch (const EScryerSocketError& e) {
        Transport().warning(kWarningSmtp, std::string("[SMTP] ") + e.what());
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        Transport().warning(kWarningSmtp, std::string("[SMTP] ") + e.what());
    } catch (...) {
        Transport().warning(kWarningSmtp, "[SMTP] General 'SMTP' error.");
    }
    return false;
}

bool SendMailSmtpToAll(const SmtpRequest& request)
{
    const std::vector<std::string> recipients = SplitList(request.recipients);
    bool result = false;
    for (size_t i = 0; i < recipients.size(); ++i) {
        Transport().progress(0);
        // Each recipient starts from a fresh copy, so the looked-up host and the cleared
        // credentials never reach request.
        SmtpRequest r = request;
        if (RefusedRecipient(recipients[i]))
            continue;
        if (r.direct) {
            Transport().status(TextId::ResolvingDns, int(i + 1), int(recipients.size()));
            try {
                r.host = LookupMailHost(recipients[i], r.timeoutMs);
            } catch (const EScryerSocketError& e) {
                Transport().warning(kWarningSmtp, std::string("[SMTP] ") + e.what());
                // Returns false even when earlier recipients already got the mail.
                return false;
            }
            // With the credentials cleared, SendMailSmtp uses HELO without AUTH for the
            // recipient's own mail host.
            r.user.clear();
            r.password.clear();
        }
        // SendMailSmtp comes first in the ||, so every recipient is tried even after one has
        // succeeded.
        result = SendMailSmtp(r, recipients[i], int(i + 1), int(recipients.size())) || result;
    }
    return result;
}

} // namespace scryer
