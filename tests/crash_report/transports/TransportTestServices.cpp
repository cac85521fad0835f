#include "tests/crash_report/transports/TransportTestServices.h"

using namespace scryer;

std::string TestBase64(std::string_view data)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v =
            unsigned(uint8_t(data[i])) << 16 | unsigned(uint8_t(data[i + 1])) << 8 | uint8_t(data[i + 2]);
        out += {alphabet[v >> 18], alphabet[v >> 12 & 63], alphabet[v >> 6 & 63], alphabet[v & 63]};
    }
    if (i + 1 == data.size()) {
        const unsigned v = unsigned(uint8_t(data[i])) << 16;
        out += {alphabet[v >> 18], alphabet[v >> 12 & 63], '=', '='};
    } else if (i + 2 == data.size()) {
        const unsigned v = unsigned(uint8_t(data[i])) << 16 | unsigned(uint8_t(data[i + 1])) << 8;
        out += {alphabet[v >> 18], alphabet[v >> 12 & 63], alphabet[v >> 6 & 63], '='};
    }
    return out;
}

std::string TestSingleLine(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 32) {
            while (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 32)
                ++i;
            out += ' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

RecordedWarnings::RecordedWarnings()
{
    TransportServices& t = Transport();
    t.base64 = TestBase64;
    t.singleLine = TestSingleLine;
    t.senderName = [] { return std::string("Test Owner"); };
    t.mailDate = [] { return std::string("Sat, 12 Dec 2026 19:00:00 +0000"); };
    t.warning = [this](int code, const std::string& text) { list.emplace_back(code, text); };
}

RecordedWarnings::~RecordedWarnings()
{
    Transport().warning = [](int, const std::string&) {};
}
