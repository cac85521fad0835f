// A strict check of the XML the log conversion writes: ASCII only; one root element; elements
// nested and closed by name; attributes quoted, unique per element, free of "<" and raw "&"; every
// character reference legal in XML 1.0. Aborts on the first violation.
#pragma once

#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace fuzzxml {

// Makes one forward pass over the text: at_ only grows, each method consumes exactly what it
// checks, and anything else aborts through Check.
class Checker {
public:
    explicit Checker(std::string_view text) : s_(text) {}

    void Document()
    {
        // char may be signed, so bytes above 127 are negative and also fail the range check.
        for (char c : s_)
            Check((c >= 32 && c < 127) || c == '\r' || c == '\n' || c == '\t');
        Blanks();
        Element();
        Blanks();
        // Only blanks may follow the root element.
        Check(at_ == s_.size());
    }

private:
    static void Check(bool ok)
    {
        if (!ok)
            std::abort();
    }

    bool More() const { return at_ < s_.size(); }
    char Peek() const { return More() ? s_[at_] : '\0'; }

    void Blanks()
    {
        while (More() && (Peek() == ' ' || Peek() == '\r' || Peek() == '\n' || Peek() == '\t'))
            ++at_;
    }

    std::string_view Name()
    {
        const size_t start = at_;
        // A name starts with an ASCII letter or '_' and may then also hold digits, '.' and '-'.
        // Colons are not allowed, so prefixed names abort.
        auto first = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
        Check(first(Peek()));
        while (More() && (first(Peek()) || (Peek() >= '0' && Peek() <= '9') || Peek() == '.' || Peek() == '-'))
            ++at_;
        return s_.substr(start, at_ - start);
    }

    void Reference()
    {
        Check(s_.substr(at_, 2) == "&#");
        at_ += 2;
        unsigned long code = 0;
        size_t digits = 0;
        // Eight digits at most keep code below 10^8, so it cannot overflow; a ninth digit then
        // fails the ';' check. Hex references (&#x) and named ones (&amp;) both abort.
        while (More() && Peek() >= '0' && Peek() <= '9' && digits < 8) {
            code = code * 10 + static_cast<unsigned long>(Peek() - '0');
            ++at_;
            ++digits;
        }
        Check(digits > 0 && Peek() == ';');
        ++at_;
        Check(code == 9 || code == 10 || code == 13 || (code >= 32 && code <= 0xD7FF) ||
              (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF));
    }

    void Element()
    {
        Check(Peek() == '<');
        ++at_;
        const std::string_view name = Name();
        std::set<std::string_view> attributes;
        for (;;) {
            const size_t before = at_;
            Blanks();
            if (Peek() == '/' || Peek() == '>')
                break;
            // Each attribute must be preceded by a blank, so <a b="1"c="2"> aborts.
            Check(at_ > before);
            // The set holds string_views into s_, so duplicate attribute names are compared by
            // their text.
            Check(attributes.insert(Name()).second);
            Check(Peek() == '=');
            ++at_;
            Check(Peek() == '"');
            ++at_;
            while (More() && Peek() != '"') {
                Check(Peek() != '<');
                if (Peek() == '&')
                    Reference();
                else
                    ++at_;
            }
            Check(Peek() == '"');
            ++at_;
        }
        if (Peek() == '/') {
            ++at_;
            Check(Peek() == '>');
            ++at_;
            return;
        }
        // Skips the '>'. Content then runs up to the matching close tag, with nested elements
        // checked recursively.
        ++at_;
        for (;;) {
            // Text that ends inside an open element aborts here.
            Check(More());
            if (s_.substr(at_, 2) == "</") {
                at_ += 2;
                // A close tag must name the element it closes; blanks are allowed before its '>'.
                Check(Name() == name);
                Blanks();
                Check(Peek() == '>');
                ++at_;
                return;
            }
            if (Peek() == '<')
                Element();
            else if (Peek() == '&')
                Reference();
            else
                ++at_;
        }
    }

    std::string_view s_;
    size_t at_ = 0;
};

inline void CheckWellFormed(std::string_view xml) { Checker(xml).Document(); }

} // namespace fuzzxml
