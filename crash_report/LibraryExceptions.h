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
