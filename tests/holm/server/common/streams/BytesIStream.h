// A system stream (IComStream) over given bytes for tests: the system's own stream object under Windows (so the
// calls cross into a stream the framework did not build), a small memory-backed one natively. The
// caller owns the one reference it returns.
#pragma once

#include "holm/server/common/runtime/COM.h"

#include <string>

namespace orvtest {

orv::IComStream* NewBytesIStream(const std::string& bytes);

} // namespace orvtest
