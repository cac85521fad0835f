// Which exception filter of an options object applies to an exception.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

class TScryerModuleOptions;

// What a filter is matched against.
struct FilterSubject {
    // An object: its class and ancestors (ClassNameChain). A text-only exception (known by its
    // class names alone): those names.
    std::vector<std::string> classNames;
    bool textOnly = false;
    bool handled = false; // the program reports the exception as handled
};

// Index of the first active filter that matches, -1 when none. A text-only exception matches
// when one of its names equals the filter's class exactly (case-sensitive, kind ignored); an
// object when the kind holds (0 any, 1 handled, 2 unhandled, others never) and its class or an
// ancestor has the filter's class name (case-insensitive, trimmed). The difference is deliberate:
// a text-only exception's names are foreign texts taken as they came, while class names of
// objects are identifiers whose case nobody should have to match.
int FindMatchingFilter(const TScryerModuleOptions& options, const FilterSubject& subject);

// The dialog style a filter's choice stands for (0 none, 1 the options' style, 2..4 styles
// 1..3); a choice above 4 counts as 1.
uint8_t FilterDialogStyle(uint8_t choice, uint8_t optionsDialogStyle);
// Handling above 2 counts as 2 (as usual), an action above 2 as 0 (none).
uint8_t FilterHandling(uint8_t choice);
uint8_t FilterAction(uint8_t action);

} // namespace scryer
