// The MX query bytes and the answer reader over hand-built messages, hostile ones included.
#include "crash_report/transports/DnsMx.h"

#include <gtest/gtest.h>

#include <string>

using namespace scryer;

namespace {

// Every hand-built message carries this id, and ParseMxAnswer is told to expect it; "wrong id"
// sends kId + 1.
constexpr uint16_t kId = 0x5A3C;

// Encodes a dotted name as length-prefixed labels with a closing zero byte, so "ab.c" gives
// \x02ab\x01c\x00. A trailing dot would add one more empty label.
std::string Name(const std::string& dotted)
{
    std::string out;
    size_t start = 0;
    while (start <= dotted.size()) {
        size_t dot = dotted.find('.', start);
        if (dot == std::string::npos)
            dot = dotted.size();
        out += char(dot - start);
        out += dotted.substr(start, dot - start);
        start = dot + 1;
    }
    return out + '\0';
}

// Two bytes, high byte first: Word(15) gives 0x00 0x0F.
std::string Word(unsigned v) { return {char(v >> 8), char(v & 0xFF)}; }

// Builds one answer record: owner name, type, class 1, a fixed TTL, then the data length and the
// data.
std::string Record(const std::string& owner, unsigned type, const std::string& data)
{
    return owner + Word(type) + Word(1) + std::string("\0\0\x0E\x10", 4) + Word(unsigned(data.size())) + data;
}

// The 12-byte header holds the id, flags, one question and count answers, followed by the question
// example.test. It ends at offset 30, so a first record's data starts at 42 (0x2A), and after a
// two-byte preference its name starts at 44 (0x2C).
std::string Message(const std::string& answers, unsigned count, unsigned id = kId, unsigned flags = 0x8180)
{
    return Word(id) + Word(flags) + Word(1) + Word(count) + Word(0) + Word(0) + Name("example.test") + Word(15) +
           Word(1) + answers;
}

const std::string kOwner("\xC0\x0C", 2); // the question's name at offset 12

TEST(DnsMx, QueryBytes)
{
    // The id leads, high byte first. A trailing dot adds no bytes, and an empty name, an empty
    // label or a 64-byte label all yield an empty query.
    const std::string q = BuildMxQuery("mail.example.test", 0x4142);
    EXPECT_EQ(q, std::string("\x41\x42\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12) + Name("mail.example.test") +
                     std::string("\x00\x0F\x00\x01", 4));
    EXPECT_EQ(BuildMxQuery("example.test.", 1).size(), BuildMxQuery("example.test", 1).size());
    EXPECT_EQ(BuildMxQuery("", 1), "");
    EXPECT_EQ(BuildMxQuery("a..b", 1), "");
    EXPECT_EQ(BuildMxQuery(std::string(64, 'a') + ".test", 1), "");
}

TEST(DnsMx, AnswerTable)
{
    const std::string mx = Record(kOwner, 15, Word(10) + Name("mail.example.test"));
    // \xC0\x2A leads to the first record's "alias" and on to the question's name. \xC0\x2C points
    // at itself, and \xC3\xFF points to offset 1023, past the end. An empty exchange is passed
    // over for the next record, and a count above the records still returns the host already read.
    const struct {
        const char* what;
        std::string message;
        const char* host;
    } cases[] = {
        {"plain", Message(mx, 1), "mail.example.test"},
        {"pointer into the question", Message(Record(kOwner, 15, Word(5) + std::string("\x02mx\xC0\x0C", 5)), 1),
         "mx.example.test"},
        // The second record's exchange points at the first record's exchange, which points again.
        {"chained pointers",
         Message(Record(kOwner, 5,
                        std::string("\x05"
                                    "alias\xC0\x0C",
                                    8)) +
                     Record(kOwner, 15, Word(1) + std::string("\x02mx\xC0\x2A", 5)),
                 2),
         "mx.alias.example.test"},
        {"pointer loop", Message(Record(kOwner, 15, Word(1) + std::string("\xC0\x2C", 2)), 1), ""},
        {"cname before mx", Message(Record(kOwner, 5, Name("cname.test")) + mx, 2), "mail.example.test"},
        {"record longer than the message", Message(Record(kOwner, 15, Word(10) + Name("m.test")).substr(0, 20), 1), ""},
        {"no answers", Message("", 0), ""},
        {"count beyond the records", Message(mx, 5), "mail.example.test"},
        {"wrong id", Message(mx, 1, kId + 1), ""},
        {"a query, not a response", Message(mx, 1, kId, 0x0100), ""},
        {"server failure", Message(mx, 1, kId, 0x8182), ""},
        {"label over 63", Message(Record(kOwner, 15, Word(1) + std::string("\x40") + std::string(64, 'a') + '\0'), 1),
         ""},
        {"empty exchange then a real one", Message(Record(kOwner, 15, Word(1) + std::string(1, '\0')) + mx, 2),
         "mail.example.test"},
        {"empty message", "", ""},
        {"header only", Message("", 1).substr(0, 12), ""},
        {"pointer past the end", Message(Record(kOwner, 15, Word(1) + std::string("\xC3\xFF", 2)), 1), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseMxAnswer(c.message, kId), c.host) << c.what;
}

} // namespace
