/*
 * Maps each web-delivery step index to the status text and progress position the sending dialog
 * shows.
 */
#include "crash_report/options/WebSendProgress.h"

namespace scryer {

namespace {

constexpr int kTransferStart = 25;

// Steps 5 and 6 start at kTransferStart with follows set, and the last three steps leave the bar
// where it is.
constexpr WebSendStep kSteps[kWebSendSteps] = {
    {TextId::ConnectingServer, 5, false},
    {TextId::ConnectedServer, 10, false},
    {TextId::LoggingIn, 15, false},
    {TextId::SelectProject, 20, false},
    {TextId::Searching, 25, false},
    {TextId::Modifying, kTransferStart, true},
    {TextId::SendingMessage, kTransferStart, true},
    {TextId::MessageSent, kProgressUnchanged, false},
    {TextId::Disconnecting, kProgressUnchanged, false},
    {TextId::Disconnected, kProgressUnchanged, false},
};

} // namespace

const WebSendStep* WebSendProgressStep(int step)
{
    return (step >= 0 && step < kWebSendSteps) ? &kSteps[step] : nullptr;
}

} // namespace scryer
