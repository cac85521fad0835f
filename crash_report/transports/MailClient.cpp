/*
 * Fills a Simple MAPI message from the recipients, subject, body and files through the transport
 * services. It also offers the MAPI send with the attachments given as one comma- or
 * semicolon-separated text.
 */
#include "crash_report/transports/MailClient.h"

#include "crash_report/transports/SmtpMessage.h"
#include "crash_report/transports/TransportServices.h"

namespace scryer {

bool SendMailMapiText(const std::string& recipients, const std::string& subject, const std::string& body,
                      const std::string& attachmentsText)
{
    return SendMailMapi(recipients, subject, body, SplitList(attachmentsText), {});
}

MapiMessageContents BuildMapiMessage(const std::string& recipients, const std::string& subject, const std::string& body,
                                     const std::vector<std::string>& files, const std::vector<std::string>& extraFiles,
                                     const std::function<bool(const std::string&)>& exists,
                                     const std::function<std::string(const std::string&)>& fullPath)
{
    constexpr size_t kTextLimit = 256;
    TransportServices& t = Transport();
    MapiMessageContents m;
    m.subject = t.singleLine(t.expandEnvironment(subject));
    m.note = t.expandEnvironment(body);
    for (const std::string& r : SplitList(recipients))
        m.recipients.push_back({r.substr(0, kTextLimit), ("SMTP:" + r).substr(0, kTextLimit)});
    // Extra files come before the report files. Empty names and files that `exists` rejects are
    // skipped, and the same file given twice is attached twice.
    for (const auto* list : {&extraFiles, &files})
        for (const std::string& f : *list)
            if (!f.empty() && exists(f))
                m.attachments.push_back({fullPath(f), t.decorateFileName(f)});
    m.flags = t.sendOptions().Has(SendOption::ShowProgress) ? 9 : 1;
    return m;
}

} // namespace scryer
