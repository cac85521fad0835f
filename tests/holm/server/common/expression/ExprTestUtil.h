// Shared by the expression tests.
#pragma once

#include "holm/server/common/runtime/orvSysUtils.h"

#include <string>

namespace orvtest {

// A table row: an expression and the message it raises.
struct MessageCase {
    const char* text;
    const char* message;
};

// The message of the framework exception that action raises, or "(no error)".
template <class Action> std::string RaisedMessage(Action&& action)
{
    try {
        action();
    } catch (const orv::Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

} // namespace orvtest
