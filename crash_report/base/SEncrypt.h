// The cipher of the password-protected module data: a TEA variant (additions in the mix, big-endian
// halves) in cipher-block chaining from eight 0xFF bytes; a tail shorter than a block is XOR-ed
// with the encipherment of the last chaining value. The key is kept by its user (one per module
// record, one in the log reader), never process-wide, so modules with different passwords and
// threads looking up lines at the same time do not race.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scryer {

using TeaKey = std::array<uint32_t, 4>;

// MD5 of the password, its four words read big-endian. An empty password is valid.
TeaKey DeriveKey(std::string_view password);

// A derived key with the password it came from: a repeated password is not derived again.
class TTeaKeyCache {
public:
    const TeaKey& SetTeaKey(std::string_view password);
    const TeaKey& Key() const { return key_; }

private:
    bool derived_ = false;
    std::string password_;
    TeaKey key_{};
};

// One 8-byte block in place.
void TeaEncipherBlock(const TeaKey& key, uint8_t block[8]);
void TeaDecipherBlock(const TeaKey& key, uint8_t block[8]);

// `length` bytes from `source` to `destination`, which may be the same buffer. Length 0 does nothing.
void TeaDecryptBuffer(const TeaKey& key, const void* source, void* destination, size_t length);
void TeaEncryptBuffer(const TeaKey& key, const void* source, void* destination, size_t length);

} // namespace scryer
