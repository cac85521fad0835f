// The mail transports behind the one transport interface: SMTP (to the configured server or
// straight to each recipient's mail host), and the user's mail client by Simple MAPI or by its
// mailto handler.
#pragma once

#include "crash_report/transports/MailClient.h"
#include "crash_report/transports/ReportTransport.h"
#include "crash_report/transports/SmtpDelivery.h"

#include <functional>

namespace scryer {

using SmtpSender = std::function<bool(const SmtpRequest& request)>;
using MapiSender =
    std::function<bool(const std::string& recipients, const std::string& subject, const std::string& body,
                       const std::vector<std::string>& files, const std::vector<std::string>& extraFiles)>;
using MailtoSender =
    std::function<bool(const std::string& recipients, const std::string& subject, const std::string& body)>;

// MailDelivery 2 and 3: opens the sending dialog; the body carries the log under AppendLastLogs.
class SmtpTransport : public WiredTransport<SmtpSender> {
public:
    explicit SmtpTransport(SmtpSender send = SendMailSmtpToAll);

protected:
    bool Deliver(const TransportJob& job) override;
};

// The mail client with the archive attached; the body carries the log under AppendLastLogs.
class MapiTransport : public WiredTransport<MapiSender> {
public:
    explicit MapiTransport(MapiSender send = SendMailMapi);

protected:
    bool Deliver(const TransportJob& job) override;
};

// The mail client's mailto handler: no attachment, and the body without the log (the handler's
// command line carries the report text itself).
class MailtoTransport : public WiredTransport<MailtoSender> {
public:
    explicit MailtoTransport(MailtoSender send = SendMailShell);

protected:
    bool Deliver(const TransportJob& job) override;
};

} // namespace scryer
