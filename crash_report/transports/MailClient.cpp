#include "crash_report/transports/MailClient.h"

#include "crash_report/transports/SmtpMessage.h"

namespace scryer {

bool SendMailMapiText(const std::string& recipients, const std::string& subject, const std::string& body,
                      const std::string& attachmentsText)
{
    return SendMailMapi(recipients, subject, body, SplitList(attachmentsText), {});
}

} // namespace scryer
