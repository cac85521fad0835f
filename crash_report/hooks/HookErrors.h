// Failures of code hooking.
#pragma once

#include "holm/server/common/runtime/orvSysErrors.h"

#include <string>

namespace scryer {

class RIvurError : public orv::Exception {
public:
    using Exception::Exception;
};

// "Cannot hook a null procedure (\"name\")."
class EProcNull : public RIvurError {
public:
    explicit EProcNull(const std::string& name) : RIvurError("Cannot hook a null procedure (\"" + name + "\").") {}
};

// "Cannot hook the procedure \"name\"."
class EHookingError : public RIvurError {
public:
    explicit EHookingError(const std::string& name) : RIvurError("Cannot hook the procedure \"" + name + "\".") {}
};

// "Cannot hook the module \"file\" located into the shared-area." (systems with a shared area
// above 2 GB only; never raised on the systems this library runs on).
class ESharedArea : public RIvurError {
public:
    explicit ESharedArea(const std::string& file)
        : RIvurError("Cannot hook the module \"" + file + "\" located into the shared-area.")
    {
    }
};

} // namespace scryer
