// Handing the report to the user's mail program: Simple MAPI of the default mail client with the
// report files attached, or the mailto handler with subject and body on its command line.
#pragma once

#include <string>
#include <vector>

namespace scryer {

// Warnings: code 3 for MAPI, code 4 for the mailto handler.
constexpr int kWarningMapi = 3, kWarningShell = 4;

// True when sent, or when the user cancelled the client's send dialog.
bool SendMailMapi(const std::string& recipients, const std::string& subject, const std::string& body,
                  const std::vector<std::string>& files, const std::vector<std::string>& extraFiles);
// The attachments as one text, split at "," and ";".
bool SendMailMapiText(const std::string& recipients, const std::string& subject, const std::string& body,
                      const std::string& attachmentsText);
// Starts the mailto handler and waits until the mail program has ended. The link carries the
// body and the report text, cut so that the command line stays within the system's limit.
bool SendMailShell(const std::string& recipients, const std::string& subject, const std::string& body);

} // namespace scryer
