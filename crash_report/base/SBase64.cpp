/*
 * Encodes by packing each three input bytes into a 24-bit value and emitting four 6-bit alphabet
 * indices. Decodes the reverse way, through a 256-entry table built at compile time from the same
 * alphabet. The encoder fills its output with '=' first, so the padding is whatever the last
 * partial group leaves unwritten.
 */
#include "crash_report/base/SBase64.h"

#include <array>
#include <cstdint>

namespace scryer {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Entries for bytes outside the alphabet stay 0, so such characters, '=' included, decode as 'A'
// would.
constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return table;
}

constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

} // namespace

std::string Base64Encode(std::string_view text) { return Base64EncodeBuffer(text.data(), text.size()); }

std::string Base64EncodeBuffer(const void* buffer, size_t size)
{
    const auto* in = static_cast<const uint8_t*>(buffer);
    // Four characters for each started group of three: 5 bytes give (5+2)/3*4 = 8 characters.
    std::string out((size + 2) / 3 * 4, '=');
    char* o = out.data();
    size_t i = 0;
    for (; i + 3 <= size; i += 3, o += 4) {
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
    }
    // One leftover byte writes two characters and two leftover bytes write three; the rest keep
    // their '='. For "M" (0x4D), v>>18 is 19 and (v>>12)&63 is 16, giving "TQ==".
    if (size - i == 1) {
        uint32_t v = uint32_t(in[i]) << 16;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
    } else if (size - i == 2) {
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::string Base64Decode(std::string_view text)
{
    size_t n = text.size();
    if (n == 0 || n % 4 != 0)
        return std::string();
    // Padding decides the length: "TQ==" gives 3-2 = 1 byte, and "TWE=" gives 3-1 = 2.
    size_t length = n / 4 * 3;
    if (text[n - 2] == '=')
        length -= 2;
    else if (text[n - 1] == '=')
        length -= 1;
    std::string out(length, '.');
    size_t o = 0;
    // Each group yields up to three bytes, from bits 23-16, 15-8 and 7-0. The o < length checks
    // stop at the computed length, so a padded last group writes only its real bytes.
    for (size_t i = 0; i < n && o < length; i += 4) {
        uint32_t v = (uint32_t(kDecode[static_cast<unsigned char>(text[i])]) << 18) |
                     (uint32_t(kDecode[static_cast<unsigned char>(text[i + 1])]) << 12) |
                     (uint32_t(kDecode[static_cast<unsigned char>(text[i + 2])]) << 6) |
                     kDecode[static_cast<unsigned char>(text[i + 3])];
        // Inconsistent padding ("AB=C") shortens the output below what the groups hold.
        for (int k = 0; k < 3 && o < length; ++k)
            out[o++] = static_cast<char>(v >> (16 - 8 * k));
    }
    return out;
}

} // namespace scryer
