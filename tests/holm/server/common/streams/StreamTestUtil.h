// Small streams and helpers shared by the stream tests.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace orvtest {

inline std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// "03000000 616263" -> bytes (blanks ignored).
inline std::string Unhex(std::string_view hex)
{
    std::string out;
    int high = -1;
    for (char c : hex) {
        if (c == ' ')
            continue;
        int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high << 4 | v);
            high = -1;
        }
    }
    return out;
}

// A memory stream that counts the calls reaching it and reports the kind it is told to.
class CountingStream : public orv::MemoryStream {
public:
    explicit CountingStream(orv::StreamKind kind = orv::StreamKind::File, std::string_view bytes = {})
        : MemoryStream(bytes), kind_(kind)
    {
    }
    int32_t Read(void* buffer, int32_t count) override
    {
        ++reads;
        return MemoryStream::Read(buffer, count);
    }
    int32_t Write(const void* buffer, int32_t count) override
    {
        ++writes;
        return MemoryStream::Write(buffer, count);
    }
    orv::StreamKind Kind() const override { return kind_; }

    int reads = 0;
    int writes = 0;

private:
    orv::StreamKind kind_;
};

// Hands out at most `step` bytes per Read, as a network stream may.
class TrickleStream : public orv::MemoryStream {
public:
    TrickleStream(std::string_view bytes, int32_t step) : MemoryStream(bytes), step_(step) {}
    int32_t Read(void* buffer, int32_t count) override { return MemoryStream::Read(buffer, std::min(count, step_)); }
    orv::StreamKind Kind() const override { return orv::StreamKind::Other; }

private:
    int32_t step_;
};

// Runs f and returns the message of the exception of type E it raises ("" when none).
template <class E, class F> std::string MessageOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    return "";
}

// By the file's entry, not by opening it, so a file held open without read sharing still counts.
inline bool FileExists(const std::string& name)
{
    std::error_code error;
    return std::filesystem::exists(name, error);
}

} // namespace orvtest
