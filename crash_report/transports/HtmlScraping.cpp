/*
 * Pulls form values out of raw HTML page text without a parser. RawTagText finds a start string
 * case-insensitively, and ScanTag copies up to the first terminator outside quotes while tracking
 * whether it is inside a tag. Attribute walks that copied text name by name and reads each value
 * back through ExtractTagText with the unquoted-value terminators. The lookups for inputs, text
 * areas, lists and options build on these, and entities are decoded only once, where a value is
 * finally taken. A few string helpers build title and search values and raise the count in a
 * counted title.
 */
#include "crash_report/transports/HtmlScraping.h"

#include "crash_report/transports/HtmlEntities.h"

#include <algorithm>
#include <cstdio>

namespace scryer {

const Terminators kAttributeTerminators = {" ", ">", "/>"};

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = Lower(c);
    return out;
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view what)
{
    // Returns false for an empty `what`, and also when fewer than what.size() bytes remain after
    // `at`. The subtraction runs only once `at` <= size, so it cannot wrap.
    if (what.empty() || at > text.size() || text.size() - at < what.size())
        return false;
    for (size_t i = 0; i < what.size(); ++i)
        if (Lower(text[at + i]) != Lower(what[i]))
            return false;
    return true;
}

size_t FindNoCase(std::string_view text, std::string_view what, size_t from = 0)
{
    // Because StartsWithNoCase rejects an empty `what`, searching for "" always gives npos.
    for (size_t i = from; i + what.size() <= text.size(); ++i)
        if (StartsWithNoCase(text, i, what))
            return i;
    return std::string_view::npos;
}

bool SameNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, 0, b); }

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// What ends an unquoted attribute value: ">", "/>" and, as pages break tags over lines and indent
// them, every blank (IsBlank), not only the space.
Terminators AttributeValueEnd()
{
    // Built once: the 33 one-byte strings for bytes 0 through 32. The views in kAttributeValueEnd
    // point into this static string, so it must outlive them.
    static const std::string blanks = [] {
        std::string all;
        for (int c = 0; c <= ' '; ++c)
            all += char(c);
        return all;
    }();
    Terminators end = {">", "/>"};
    for (size_t i = 0; i < blanks.size(); ++i)
        end.push_back(std::string_view(blanks).substr(i, 1));
    return end;
}

const Terminators kAttributeValueEnd = AttributeValueEnd();

std::string_view TrimView(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The tag scan: the raw text from `begin` to the stop, with blanks around "=" removed where they
// stand in a tag outside quotes. `stop` receives the stop position.
std::string ScanTag(std::string_view page, size_t begin, const Terminators& terminators, size_t& stop)
{
    bool inTag = true, inDouble = false, inSingle = false;
    std::string text;
    size_t i = begin;
    for (; i < page.size(); ++i) {
        const bool quoted = inDouble || inSingle;
        // Terminators count only outside quotes while inside a tag, and always once the scan has
        // left the tag. So the ">" in value="a>b" does not stop the scan. `quoted` is taken before
        // this byte toggles anything.
        if (!quoted || !inTag) {
            bool atEnd = false;
            for (std::string_view t : terminators)
                if (StartsWithNoCase(page, i, t)) {
                    atEnd = true;
                    break;
                }
            if (atEnd)
                break;
        }
        const char c = page[i];
        if (inTag) {
            if (c == '"' && !inSingle)
                inDouble = !inDouble;
            else if (c == '\'' && !inDouble)
                inSingle = !inSingle;
            else if (c == '>' && !quoted)
                inTag = false;
            else if (!quoted && c == '=') {
                // Spaces already copied before "=" are removed and spaces after it are skipped, so
                // `name = "x"` is copied as `name="x"`. Only the space character is removed, not
                // tabs or line ends.
                while (!text.empty() && text.back() == ' ')
                    text.pop_back();
                text += c;
                while (i + 1 < page.size() && page[i + 1] == ' ')
                    ++i;
                continue;
            }
        } else if (c == '<') {
            inTag = true;
        }
        text += c;
    }
    // `stop` is the terminator's own position, not past it; at the page end it equals page.size().
    stop = i;
    return text;
}

// Raw (undecoded) tag text, so entities are decoded once, where the final value is taken.
std::optional<std::string> RawTagText(std::string_view page, std::string_view start, const Terminators& terminators,
                                      size_t& pos)
{
    // The search starts at `pos` itself. `pos` moves only when the start text is found.
    const size_t at = FindNoCase(page, start, pos);
    if (at == std::string_view::npos)
        return std::nullopt;
    size_t stop = 0;
    std::string text = ScanTag(page, at + start.size(), terminators, stop);
    pos = stop;
    return std::string(TrimView(text));
}

// Where a start tag's text ends: its ">" outside quotes (npos: it runs to the end).
size_t StartTagEnd(std::string_view tag)
{
    char quote = 0;
    for (size_t i = 0; i < tag.size(); ++i) {
        const char c = tag[i];
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i;
    }
    return std::string_view::npos;
}

// The value of the attribute `wanted` (whole name, any case) among the attributes that open
// `tag` (the text after the tag's name, up to its ">"), unquoted and decoded; nullopt when the
// tag has no such attribute, "" when it has no value.
std::optional<std::string> Attribute(std::string_view tag, std::string_view wanted)
{
    // Cutting at the start tag's ">" keeps attribute-like text in the content, such as an option's
    // label, from being read as the tag's own attributes.
    tag = tag.substr(0, StartTagEnd(tag));
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < tag.size() && IsBlank(tag[i]))
            ++i;
    };
    while (i < tag.size()) {
        skipBlanks();
        // A lone "/", as in "/>", is neither a name nor a value.
        if (i < tag.size() && tag[i] == '/') {
            ++i;
            continue;
        }
        const size_t nameStart = i;
        while (i < tag.size() && !IsBlank(tag[i]) && tag[i] != '=' && tag[i] != '/')
            ++i;
        const std::string_view name = tag.substr(nameStart, i - nameStart);
        skipBlanks();
        std::string value;
        if (i < tag.size() && tag[i] == '=')
            value = Unquote(ExtractTagText(tag, "=", kAttributeValueEnd, i));
        // The first attribute with the wanted name wins. A name without "=" gives "" rather than
        // nullopt, so a bare "selected" still counts.
        if (!name.empty() && SameNoCase(name, wanted))
            return value;
    }
    return std::nullopt;
}

bool NameIs(std::string_view tag, std::string_view name)
{
    const auto value = Attribute(tag, "name");
    return value && SameNoCase(*value, name);
}

// Each element `open` .. one of `terminators`, in page order.
template <typename F>
void ForEachTag(std::string_view page, std::string_view open, const Terminators& terminators, F&& onTag)
{
    // Each round resumes where the previous scan stopped, which lies past the found start text.
    // The loop ends when no further `open` is found or when onTag returns true.
    size_t pos = 0;
    while (pos < page.size()) {
        const auto tag = RawTagText(page, open, terminators, pos);
        if (!tag || onTag(*tag))
            return;
    }
}

const Terminators kSelectEnd = {"</select>"};

std::optional<std::string> SelectText(std::string_view page, std::string_view name)
{
    std::optional<std::string> found;
    // Keeps the text up to "</select>" of the first list whose name matches; later lists of the
    // same name are ignored.
    ForEachTag(page, "<select ", kSelectEnd, [&](const std::string& tag) {
        if (NameIs(tag, name))
            found = tag;
        return found.has_value();
    });
    return found;
}

// An option of a list: its start tag's attributes and the text it shows.
struct OptionText {
    std::string_view tag;   // after "<option", up to the end of the option
    std::string_view label; // after the start tag's ">"
};

// Each option of a list's text: an "<option" runs to its "</option>", the next "<option" or the
// end of the list, whichever comes first.
template <typename F> void ForEachOption(std::string_view select, F&& onOption)
{
    size_t at = FindNoCase(select, "<option");
    while (at != std::string_view::npos) {
        // 7 is the length of "<option".
        const size_t begin = at + 7;
        const size_t next = FindNoCase(select, "<option", begin);
        const size_t close = FindNoCase(select, "</option>", begin);
        // A missing next "<option" or "</option>" gives npos, which std::min never picks over a
        // real position. For "<option value=1>One<option value=2>Two", the first option is "
        // value=1>One".
        const size_t end = std::min(std::min(next, close), select.size());
        // "<optionfoo" is another element.
        if (begin < select.size() && (IsBlank(select[begin]) || select[begin] == '>')) {
            const std::string_view option = select.substr(begin, end - begin);
            const size_t tagEnd = StartTagEnd(option);
            // An option with no ">" outside quotes has no label.
            const std::string_view label =
                tagEnd == std::string_view::npos ? std::string_view() : option.substr(tagEnd + 1);
            if (onOption(OptionText{option, label}))
                return;
        }
        // The loop ends once no further "<option" follows.
        at = next;
    }
}

} // namespace

std::string ExtractTagText(std::string_view page, std::string_view start, const Terminators& terminators, size_t& pos)
{
    const auto raw = RawTagText(page, start, terminators, pos);
    // Trimming happens before decoding, so an "&nbsp;" at either edge stays as a space.
    return raw ? DecodeHTMLEntities(*raw) : std::string();
}

std::string Unquote(std::string_view text)
{
    // Each end is handled on its own, and the two quotes need not match: `"a'` gives `a`.
    if (!text.empty() && (text.front() == '"' || text.front() == '\''))
        text.remove_prefix(1);
    if (!text.empty() && (text.back() == '"' || text.back() == '\''))
        text.remove_suffix(1);
    return std::string(text);
}

std::optional<std::string> InputValue(std::string_view page, std::string_view name)
{
    static const Terminators inputEnd = {">", "/>"};
    std::optional<std::string> found;
    ForEachTag(page, "<input ", inputEnd, [&](const std::string& tag) {
        // An input with this name whose value is missing or empty is passed over, and the search
        // goes on to later inputs.
        if (!NameIs(tag, name))
            return false;
        std::string value = Attribute(tag, "value").value_or("");
        if (!value.empty())
            found = std::move(value);
        return found.has_value();
    });
    return found;
}

std::optional<std::string> TextareaValue(std::string_view page, std::string_view name)
{
    static const Terminators areaEnd = {"</textarea>", "/>"};
    size_t pos = 0;
    for (;;) {
        const size_t at = FindNoCase(page, "<textarea ", pos);
        if (at == std::string_view::npos)
            return std::nullopt;
        // 10 is the length of "<textarea ".
        const size_t begin = at + 10;
        size_t stop = 0;
        // This copy has spaces around "=" removed and serves only to read the name.
        const std::string tag = ScanTag(page, begin, areaEnd, stop);
        pos = stop;
        if (!NameIs(tag, name))
            continue;
        // The content comes from the page itself: the attribute clean-up must not touch it.
        const std::string_view raw = page.substr(begin, stop - begin);
        // The content starts after the start tag's first ">" outside quotes. A text area without
        // one gives "".
        const size_t close = StartTagEnd(raw);
        const std::string_view content = close == std::string_view::npos ? std::string_view() : raw.substr(close + 1);
        return DecodeHTMLEntities(TrimView(content));
    }
}

std::optional<std::string> SelectedOptionValue(std::string_view page, std::string_view name)
{
    const auto select = SelectText(page, name);
    if (!select)
        return std::nullopt;
    std::string value;
    ForEachOption(*select, [&](const OptionText& option) {
        // "selected" is tested for presence only, so both selected="" and a bare selected count.
        // The value is "" when the option has no value attribute.
        if (!Attribute(option.tag, "selected"))
            return false;
        value = Attribute(option.tag, "value").value_or("");
        return true;
    });
    // A named list with no selected option gives "" rather than nullopt.
    return value;
}

std::optional<std::string> OptionValueByText(std::string_view page, std::string_view name, std::string_view optionText)
{
    const auto select = SelectText(page, name);
    if (!select)
        return std::nullopt;
    std::string value;
    ForEachOption(*select, [&](const OptionText& option) {
        // After decoding, whatever still starts with "&" is dropped up to the next blank before
        // the shown text is compared.
        const std::string decoded = DecodeHTMLEntities(option.label);
        std::string shown;
        for (size_t i = 0; i < decoded.size(); ++i) {
            if (decoded[i] == '&') {
                // The space that ends such a run is kept, and a run reaching the end of the text
                // drops the rest. For example, "&#x41; Build" shows as " Build", which trims to
                // "Build".
                while (i < decoded.size() && decoded[i] != ' ')
                    ++i;
                if (i == decoded.size())
                    break;
            }
            shown += decoded[i];
        }
        // Shown text and `optionText` are compared trimmed and case-insensitively.
        if (!SameNoCase(TrimView(shown), optionText))
            return false;
        value = Attribute(option.tag, "value").value_or("");
        return true;
    });
    return value;
}

std::string TextAfter(std::string_view page, std::string_view marker, int occurrence)
{
    if (marker.empty())
        return "";
    // Both are lowered with ASCII rules, so the match ignores case and the returned text is
    // lower-case.
    const std::string text = LowerText(page), mark = LowerText(marker);
    size_t at = std::string::npos, from = 0;
    // An occurrence below 1 counts as 1. Each round searches past the end of the previous match,
    // so matches never overlap. For "id=a id=b>" with marker "id=" and occurrence 2, from ends at
    // 8 and "b" is returned.
    for (int n = 0; n < (occurrence < 1 ? 1 : occurrence); ++n) {
        at = text.find(mark, from);
        if (at == std::string::npos)
            return "";
        from = at + mark.size();
    }
    // With no stop character, the rest of the page is returned.
    const size_t end = text.find_first_of(" \"&'<>\\", from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::optional<std::string> NextCountedValue(std::string_view value)
{
    // Only the first " - " is considered. In "[v1.2 - 3]: X", it is found at 5, the digits run
    // from 8 to the "]" at 9, and the result is "[v1.2 - 4]: X".
    const size_t dash = value.find(" - ");
    if (dash == std::string_view::npos)
        return std::string(value);
    const size_t begin = dash + 3;
    size_t end = value.find(']', begin);
    // With no "]" after the count, the digits run to the end of the value.
    if (end == std::string_view::npos)
        end = value.size();
    const std::string_view digits = value.substr(begin, end - begin);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::string(value);
    unsigned count = 0;
    for (char c : digits)
        count = count >= 9999 ? count : count * 10 + unsigned(c - '0');
    if (count >= 9999)
        return std::nullopt;
    return std::string(value.substr(0, begin)) + std::to_string(count + 1) + std::string(value.substr(end));
}

std::string TitleFieldValue(std::string_view version, std::string_view className, std::string_view identifier)
{
    // The count starts at 1, in the form NextCountedValue raises: "[v2.0 - 1]: Cls (id)".
    return "[v" + std::string(version) + " - 1]: " + std::string(className) + " (" + std::string(identifier) + ")";
}

std::string SearchFieldValue(std::string_view className, std::string_view identifier)
{
    // The class and identifier part of a title without the version and count prefix, so one search
    // matches every count.
    return std::string(className) + " (" + std::string(identifier) + ")";
}

} // namespace scryer
