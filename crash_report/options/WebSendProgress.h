// What the sending dialog shows for each step of a web delivery.
#pragma once

#include "crash_report/options/DefaultTexts.h"

namespace scryer {

constexpr int kWebSendSteps = 10;
constexpr int kProgressUnchanged = -1;

struct WebSendStep {
    TextId text;   // customisable text shown as the status
    int position;  // progress bar position, or kProgressUnchanged
    bool follows;  // the position follows the transfer from 25 to 100
};

// Steps 0..9 (connect, connected, login, project, search, modify, send, sent, disconnecting,
// disconnected); a step outside the table gives nullptr.
const WebSendStep* WebSendProgressStep(int step);

} // namespace scryer
