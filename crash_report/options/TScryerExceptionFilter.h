// One exception filter: which exceptions it picks and what it overrides for them.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

struct TScryerExceptionFilter {
    uint8_t Active = 1;
    std::string ExceptionClass; // the class or any ancestor of that name matches
    std::string MessageText;    // when not empty, shown instead of the exception's message
    uint8_t KindCondition = 0;  // 0 any, 1 handled only, 2 unhandled only
    uint8_t DialogChoice = 0;   // 0 none, 1 the options' DialogStyle, 2 message box, 3 send dialog, 4 detailed
    uint8_t HandlingChoice = 2; // 0 handled silently, 1 not handled, 2 handled as usual
    uint8_t Action = 0;         // 0 none, 1 terminate, 2 restart

    bool operator==(const TScryerExceptionFilter&) const = default;
};

} // namespace scryer
