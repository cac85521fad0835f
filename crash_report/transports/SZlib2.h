// zlib results and the whole-buffer inflate of compressed module data.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace scryer {

class EZLibError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A negative zlib result raises with zlib's text for it; others come back unchanged.
int CheckZlibResult(int code);

constexpr size_t kDecompressLimit = size_t(256) << 20;

// The output buffer's size while inflating `inputSize` bytes: with `current` 0 the first size, the
// input size rounded up to a multiple of 256 (at least 256); after it each size doubles, so a
// stream that inflates a thousandfold is copied a few times, not a thousand. Never past `limit`.
size_t DecompressCapacity(size_t inputSize, size_t current, size_t limit);

// Inflates one whole zlib stream. A stream that is cut short or damaged, or that would grow past
// `limit` bytes, raises EZLibError.
std::string DecompressBuffer(const void* input, size_t size, size_t limit = kDecompressLimit);

} // namespace scryer
