/*
 * Builds a DNS query for a domain's MX records and takes the first usable mail host from the
 * reply. Reader walks the message with bounds checks, clearing ok on any overrun instead of
 * failing outright; callers test ok after a run of reads. SkipName passes over names, compressed
 * or not, while DecodeName follows compression pointers with a hop limit and rejects anything that
 * could not be a host name.
 */
#include "crash_report/transports/DnsMx.h"

namespace scryer {

namespace {

constexpr uint16_t kTypeMx = 15;
constexpr int kMaxPointerHops = 16;
constexpr size_t kMaxNameLength = 255;

struct Reader {
    std::string_view bytes;
    size_t pos = 0;
    bool ok = true;

    uint8_t Byte()
    {
        if (pos >= bytes.size()) {
            ok = false;
            return 0;
        }
        return uint8_t(bytes[pos++]);
    }
    uint16_t Word()
    {
        // Read in its own statement so the high byte is taken first; operand order inside one
        // expression is unspecified.
        const uint16_t high = Byte();
        return uint16_t(high << 8 | Byte());
    }
    void Skip(size_t n)
    {
        // Compared against what remains, so pos + n cannot overflow.
        if (bytes.size() - pos < n) {
            ok = false;
            pos = bytes.size();
        } else {
            pos += n;
        }
    }
};

// Moves past a name (labels ending in 0, or in a pointer).
void SkipName(Reader& r)
{
    for (;;) {
        const uint8_t length = r.Byte();
        if (!r.ok || length == 0)
            return;
        // A pointer takes two bytes and ends the name.
        if (length >= 0xC0) {
            r.Byte();
            return;
        }
        // Label lengths 64 to 191 are reserved kinds, treated as malformed.
        if (length > 63) {
            r.ok = false;
            return;
        }
        r.Skip(length);
    }
}

// The name at `at`, labels joined with "."; "" for anything malformed.
std::string DecodeName(std::string_view message, size_t at)
{
    std::string name;
    int hops = 0;
    for (;;) {
        if (at >= message.size())
            return "";
        const uint8_t length = uint8_t(message[at]);
        if (length == 0)
            return name;
        if (length >= 0xC0) {
            // The hop limit stops pointer loops: two pointers aiming at each other give "" after
            // 16 hops.
            if (at + 1 >= message.size() || ++hops > kMaxPointerHops)
                return "";
            // A pointer's 14-bit offset: the low 6 bits of this byte, then the next; 0xC0 0x0C
            // points at offset 12, just past the header.
            at = size_t(length - 0xC0) << 8 | uint8_t(message[at + 1]);
            continue;
        }
        // Written as the remaining length so the sum cannot overflow.
        if (length > 63 || message.size() - at - 1 < length)
            return "";
        const std::string_view label = message.substr(at + 1, length);
        // A host name's label holds neither dots nor blanks; anything else cannot be connected to.
        for (char c : label)
            if (c == '.' || static_cast<unsigned char>(c) <= ' ')
                return "";
        if (!name.empty())
            name += '.';
        name.append(label);
        if (name.size() > kMaxNameLength)
            return "";
        at += 1 + length;
    }
}

} // namespace

std::string BuildMxQuery(std::string_view domain, uint16_t id)
{
    // Header: the id, the recursion-desired flag, one question, and zero answer, authority and
    // additional counts.
    std::string query = {char(id >> 8), char(id & 0xFF), 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // A trailing dot is dropped so fully qualified names are accepted.
    if (!domain.empty() && domain.back() == '.')
        domain.remove_suffix(1);
    if (domain.empty() || domain.size() > kMaxNameLength)
        return "";
    size_t start = 0;
    for (;;) {
        const size_t dot = domain.find('.', start);
        const std::string_view label =
            domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // An empty label, from a leading or doubled dot, fails the whole query.
        if (label.empty() || label.size() > 63)
            return "";
        query += char(label.size());
        query.append(label);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // The root's zero length, then type 15 (MX) and class 1 (IN).
    query += std::string("\0\0\x0F\0\x01", 5);
    return query;
}

std::string ParseMxAnswer(std::string_view message, uint16_t id)
{
    Reader r{message};
    const uint16_t answerId = r.Word(), flags = r.Word(), questions = r.Word(), answers = r.Word();
    r.Skip(4); // authority and additional counts
    // Requires a response with the matching id and a result code of zero.
    if (!r.ok || answerId != id || !(flags & 0x8000) || (flags & 0x000F) != 0)
        return "";
    for (uint16_t q = 0; q < questions && r.ok; ++q) {
        SkipName(r);
        r.Skip(4);
    }
    for (uint16_t a = 0; a < answers && r.ok; ++a) {
        SkipName(r);
        const uint16_t type = r.Word();
        r.Skip(6); // class and TTL
        const uint16_t length = r.Word();
        const size_t data = r.pos;
        r.Skip(length);
        if (!r.ok)
            return "";
        // MX data is a 2-byte preference and then a name; the preference is ignored, so the first
        // usable answer wins.
        if (type != kTypeMx || length < 3)
            continue;
        // Decoded against the whole message so pointers into earlier parts resolve.
        std::string host = DecodeName(message, data + 2);
        if (!host.empty() && host.back() == '.')
            host.pop_back();
        if (!host.empty())
            return host;
    }
    return "";
}

} // namespace scryer
