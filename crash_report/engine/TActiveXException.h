// An exception that arrives as text (CallScryerLog): its message and the class names the caller
// gives, with the call stack handed over beside it.
#pragma once

#include "holm/server/common/runtime/orvSysErrors.h"

#include <string>

namespace scryer {

class TActiveXException : public orv::Exception {
public:
    TActiveXException(std::string message, std::string classNames)
        : Exception(std::move(message)), classNames_(std::move(classNames))
    {
    }
    const std::string& ClassNames() const { return classNames_; }

private:
    std::string classNames_;
};

} // namespace scryer
