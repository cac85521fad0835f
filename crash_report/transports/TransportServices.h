// What the transports take from the rest of the library: text helpers, the library warning,
// sender and date texts, file-name decoration and the delivery progress. The library core sets
// these at start; until then they are plain stand-ins.
#pragma once

#include "crash_report/options/DefaultTexts.h"
#include "crash_report/options/OptionBits.h"

#include <functional>
#include <string>
#include <string_view>

namespace scryer {

struct TransportServices {
    std::function<std::string(std::string_view)> expandEnvironment; // environment variables in a text
    std::function<std::string(std::string_view)> singleLine;        // control-character runs to one blank
    std::function<std::string(std::string_view)> base64;
    std::function<void(int code, const std::string& text)> warning;  // the library warning
    std::function<std::string()> senderName;                         // registered owner, else logon name
    std::function<std::string()> mailDate;                           // the date header of now
    std::function<std::string(const std::string&)> decorateFileName; // stored name of a report file
    std::function<void()> pumpMessages;                              // the delivery thread's pump
    std::function<void(int percent)> progress;                       // the progress bar, when shown
    std::function<void(TextId text, int step, int steps)> status;    // status line with its step prefix
    std::function<SendOptionSet()> sendOptions;                      // SendOptions of the current options
    std::function<std::string()> reportText;                         // the full report text
    std::function<void*()> mainWindow; // the program's main window when called on its main thread
};

TransportServices& Transport();

} // namespace scryer
