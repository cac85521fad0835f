// What the delivery peers received: an entry of an uploaded or mailed zip archive, the one mail
// of the SMTP sink, and the log copy a delivery writes.
#pragma once

#include "tests/crash_report/report/log/TestFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace scryer::delivered {

inline uint32_t Le(const std::string& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + i]);
    return v;
}

// An entry of a zip archive, through its central directory; none when it is not there or damaged.
// An empty `wanted` takes the first entry whose name ends in `suffix`.
inline std::optional<std::string> ZipEntry(const std::string& zip, const std::string& wanted,
                                           const std::string& suffix = "")
{
    const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > zip.size())
        return std::nullopt;
    size_t at = Le(zip, end + 16, 4);
    for (uint32_t n = Le(zip, end + 10, 2); n > 0 && at + 46 <= zip.size(); --n) {
        const uint32_t method = Le(zip, at + 10, 2), packed = Le(zip, at + 20, 4), size = Le(zip, at + 24, 4);
        const uint32_t nameLength = Le(zip, at + 28, 2), local = Le(zip, at + 42, 4);
        const std::string name = zip.substr(at + 46, nameLength);
        at += 46 + nameLength + Le(zip, at + 30, 2) + Le(zip, at + 32, 2);
        const bool match = wanted.empty() ? name.size() >= suffix.size() &&
                                                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0
                                          : name == wanted;
        if (!match)
            continue;
        if (local + 30 > zip.size())
            return std::nullopt;
        const size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
        if (data + packed > zip.size())
            return std::nullopt;
        if (method == 0)
            return zip.substr(data, packed);
        std::string out(size, '\0');
        z_stream s{};
        if (inflateInit2(&s, -MAX_WBITS) != Z_OK)
            return std::nullopt;
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
        s.avail_in = packed;
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = size;
        const int result = inflate(&s, Z_FINISH);
        inflateEnd(&s);
        if (result != Z_STREAM_END)
            return std::nullopt;
        return out;
    }
    return std::nullopt;
}

inline std::string OnlyMail(const std::string& folder)
{
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".eml") {
            EXPECT_TRUE(found.empty()) << "more than one mail";
            found = fixture::ReadFile(entry.path().string());
        }
    return found;
}

// The text part of a mail, its quoted-printable undone (soft breaks dropped, "=XX" to its byte).
inline std::string MailText(const std::string& mail)
{
    const std::string head = "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    const size_t start = mail.find(head);
    if (start == std::string::npos)
        return "";
    const size_t end = mail.find("\r\n--=_xcjvnxkbhvfkxzhfdbvzldjhfv", start);
    const std::string encoded = mail.substr(start + head.size(), end - start - head.size());
    std::string text;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '=' || i + 2 >= encoded.size()) {
            text += encoded[i];
        } else if (encoded.compare(i, 3, "=\r\n") == 0) {
            i += 2;
        } else {
            text += char(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
    }
    return text;
}

// The log copy: the text followed by three line breaks, unless it ends in them already.
inline std::string LogCopy(const std::string& text)
{
    const std::string end = "\r\n\r\n\r\n";
    return text.size() >= 6 && text.compare(text.size() - 6, 6, end) == 0 ? text : text + end;
}

} // namespace scryer::delivered
