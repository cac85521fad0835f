// The mail-host (MX) query and the reading of its answer. The answer comes from the network, so
// every read is bounded by the message, compression pointers by a hop limit, and only an answer
// to our own query (same identifier, a response without error) counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scryer {

// Header (the identifier, recursion desired, one question), the domain as labels, type MX,
// class IN. A domain with an empty or over-long label gives "".
std::string BuildMxQuery(std::string_view domain, uint16_t id);

// The exchange name of the first MX record with a non-empty name, without a trailing ".";
// "" when the message is malformed, answers another query, reports an error or holds none.
std::string ParseMxAnswer(std::string_view message, uint16_t id);

} // namespace scryer
