// The mailto link handed to the mail program on the command line: recipients, subject and body
// encoded so that nothing in them can extend the command, and the body cut so that the whole
// command stays within what CreateProcess accepts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace scryer {

// "-", digits, ASCII letters and bytes from 0x80 stay (plus the characters in `keep`); every
// other byte becomes "%" and two upper-case hex digits.
std::string MailtoEncode(std::string_view text, std::string_view keep = "");

// "mailto:" + the encoded recipients joined by "," + "?Subject=" + subject + "&Body=" + the body
// followed by three line breaks and the report text. When that would exceed `maxLength`
// characters the encoded body is cut (never inside an escape) and ends with a note.
std::string BuildMailtoUrl(const std::vector<std::string>& recipients, std::string_view subject, std::string_view body,
                           std::string_view reportText, size_t maxLength);

// Longest command line CreateProcess takes, without its terminating zero.
constexpr size_t kMaxCommandLine = 32767 - 1;

// The mail program's command line: the handler's `command` with every "%1" replaced by the
// mailto link, whose body is cut so that the whole line stays within kMaxCommandLine.
std::string MailtoCommandLine(std::string_view command, const std::vector<std::string>& recipients,
                              std::string_view subject, std::string_view body, std::string_view reportText);

} // namespace scryer
