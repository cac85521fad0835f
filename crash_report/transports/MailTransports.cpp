/*
 * Turns one transport job into the arguments of each mail sender: the SMTP request, the MAPI call
 * and the mailto call. All three read the recipients, subject and body from the job's options.
 * Only SMTP opens the sending dialog, and only SMTP and MAPI add the log copy to the body.
 */
#include "crash_report/transports/MailTransports.h"

#include "crash_report/options/TScryerModuleOptions.h"

namespace scryer {

namespace {

// MailBodyText, and under AppendLastLogs the log copy after blank lines.
std::string BodyWithLog(const TransportJob& job)
{
    const TScryerModuleOptions& options = job.options;
    // Without AppendLastLogs the body is MailBodyText alone.
    return options.MailBodyText() + (options.AppendLastLogs() ? kLogCopyEnd + job.logCopy : std::string());
}

} // namespace

SmtpTransport::SmtpTransport(SmtpSender send) : WiredTransport("SMTP", eeEmailSMTPError, std::move(send)) {}

bool SmtpTransport::Deliver(const TransportJob& job)
{
    const TScryerModuleOptions& options = job.options;
    // Keeps the sending dialog up for the whole send, also when the sender raises.
    const SendingDialogScope dialog(job.site);
    SmtpRequest request;
    // One transport serves both SMTP modes: MailDelivery 3 sends straight to each recipient's mail
    // host, and any other value goes through the configured server.
    request.direct = MailDeliveryOf(options.MailDelivery()) == MailDeliveryMode::SmtpDirect;
    request.from = options.SmtpSender();
    request.host = options.SmtpServer();
    request.files = job.files;
    request.body = BodyWithLog(job);
    request.subject = options.MailSubjectText();
    request.recipients = options.MailRecipients();
    request.user = options.SmtpLogin();
    request.password = options.SmtpLoginPassword();
    request.port = options.SmtpServerPort();
    request.timeoutMs = options.NetworkTimeoutMs();
    return wire_(request);
}

MapiTransport::MapiTransport(MapiSender send) : WiredTransport("MAPI", eeEmailMAPIError, std::move(send)) {}

bool MapiTransport::Deliver(const TransportJob& job)
{
    const TScryerModuleOptions& options = job.options;
    // No extra files are passed, so only the report's archive is attached.
    return wire_(options.MailRecipients(), options.MailSubjectText(), BodyWithLog(job), job.files, {});
}

MailtoTransport::MailtoTransport(MailtoSender send) : WiredTransport("Shell", eeEmailShellError, std::move(send)) {}

bool MailtoTransport::Deliver(const TransportJob& job)
{
    const TScryerModuleOptions& options = job.options;
    return wire_(options.MailRecipients(), options.MailSubjectText(), options.MailBodyText());
}

} // namespace scryer
