// The locator's package exchange over a connection: "ORLS" and a 1000 string out, a 1000 string
// back, with the package protocol's rules for lost connections and time-outs.
#pragma once

#include "holm/server/common/orvConn.h"

#include <string>

namespace orv {

// Longest locator answer accepted; a peer announcing more is a protocol fault, not an allocation.
constexpr int32_t MaxLocatorText = 64 * 1024;

// "ORLS", int32 1000, int32 n, the text; all sent within 15000 ms.
void WriteLocatorRequest(TCustomConn& conn, const std::string& text);
// int32 1000, int32 n, n bytes, read within timeoutMs.
std::string ReadLocatorAnswer(TCustomConn& conn, int32_t timeoutMs = 30000);

} // namespace orv
