/*
 * Gives the error text and the last error code on non-Windows systems, through strerror and errno.
 */
#include "holm/server/common/runtime/orvSysErrors.h"

#include <cerrno>
#include <cstring>

namespace orv {

std::string SysErrorMessage(uint32_t code) { return std::strerror(static_cast<int>(code)); }

uint32_t platform::LastOSErrorCode() { return static_cast<uint32_t>(errno); }

} // namespace orv
