/*
 * Supplies the out-of-line defaults that the field table in ScryerOptionFields.h names: the SMTP
 * sender address, the HTML report template, and the copy of DefaultTexts that every
 * ScryerOptionValues starts with.
 */
#include "crash_report/options/ScryerOptionFields.h"

namespace scryer {

const char* const kDefaultSmtpSender = "crashreport@localhost";

// The default for HtmlTemplate uses CRLF line ends and holds one <%HTML_TAG%> marker inside a
// single fixed-font table cell.
const char* const kDefaultHtmlTemplate = "<html>\r\n"
                                         "  <head>\r\n"
                                         "  </head>\r\n"
                                         "  <body TopMargin=10 LeftMargin=10>\r\n"
                                         "    <table width=\"100%\" border=\"0\">\r\n"
                                         "      <tr>\r\n"
                                         "        <td nowrap>\r\n"
                                         "          <font face=\"Lucida Console, Courier\" size=\"2\">\r\n"
                                         "            <%HTML_TAG%>\r\n"
                                         "          </font>\r\n"
                                         "        </td>\r\n"
                                         "      </tr>\r\n"
                                         "    </table>\r\n"
                                         "  </body>\r\n"
                                         "</html>";

// Runs once for each default-constructed ScryerOptionValues, so every construction repeats this
// copy of kTextCount strings.
std::array<std::string, kTextCount> ScryerOptionValues::DefaultTextArray()
{
    std::array<std::string, kTextCount> texts;
    // DefaultTexts needs at least kTextCount entries. Each entry is converted into its own
    // std::string.
    for (int i = 0; i < kTextCount; ++i)
        texts[i] = DefaultTexts[i];
    return texts;
}

} // namespace scryer
