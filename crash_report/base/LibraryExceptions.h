// Exceptions the library raises about itself.
#pragma once

#include "holm/server/common/runtime/orvSysErrors.h"

namespace scryer {

// The silent abort: ends what the library was doing without a report.
class EAbort : public orv::Exception {
public:
    using Exception::Exception;
};
// Passes through the library's guarded steps unchanged.
class EIgnoreException : public orv::Exception {
public:
    using Exception::Exception;
};

} // namespace scryer

namespace scryer {

// A broken precondition of the library's public entry points; the message says what to do.
class EAssertionFailed : public orv::Exception {
public:
    using Exception::Exception;
    static constexpr const char* Source() { return "ScryerLog"; }
};

} // namespace scryer

namespace scryer {

// What the leak tracker reports at the module's end.
class EMemoryLeak : public orv::Exception {
public:
    using Exception::Exception;
};
class EMemoryOverrun : public orv::Exception {
public:
    using Exception::Exception;
};
class EMultiFree : public orv::Exception {
public:
    using Exception::Exception;
};

} // namespace scryer
