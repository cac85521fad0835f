/*
 * Each Round drains at most a fixed number of queued messages inside a guard and sorts each one
 * with ClassifyPumpMessage. A quit request is held back with its code, refused input beeps, and
 * the rest is translated and dispatched.
 */
#include "crash_report/engine/MessagePump.h"

#include "crash_report/base/SehGuard.h"
#include "crash_report/engine/ProcessingRules.h"

#include <windows.h>

namespace scryer {

void WaitingPump::Round()
{
    if (!enabled_)
        return;
    const GuardResult result = Guarded([this] {
        MSG message;
        for (int i = 0; i < kPumpMessagesPerRound && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
            switch (ClassifyPumpMessage(message.message)) {
            case PumpAction::Drop:
                quitSeen_ = true;
                quitCode_ = int(message.wParam);
                break;
            case PumpAction::Beep: MessageBeep(0); break;
            case PumpAction::Dispatch:
                TranslateMessage(&message);
                DispatchMessageA(&message);
                break;
            }
        }
    });
    // Any guard result other than completion makes every later Round return at once.
    if (result != GuardResult::Completed)
        enabled_ = false;
}

void WaitingPump::RepostQuit()
{
    // Only the last quit code taken is posted, and the flag clears so a second call posts nothing.
    if (quitSeen_)
        PostQuitMessage(quitCode_);
    quitSeen_ = false;
}

bool ThreadHasMessageQueue() { return IsGUIThread(FALSE) != FALSE; }

} // namespace scryer
