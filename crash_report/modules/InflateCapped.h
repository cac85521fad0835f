// zlib inflation of untrusted bytes with a ceiling on the output, so a small block cannot claim
// gigabytes.
#pragma once

#include "crash_report/base/ByteView.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scryer {

// The whole zlib stream (with `raw`, a bare deflate stream) at the start of `input`, inflated into
// `output`. False when the stream is damaged, ends early, or inflates to more than `limit` bytes.
bool InflateCapped(ByteView input, size_t limit, std::vector<uint8_t>& output, bool raw = false);

} // namespace scryer
