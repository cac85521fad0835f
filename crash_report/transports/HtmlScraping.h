// Reading a tracker's web form on the raw page text, the way a browser would send it back: input
// values, text areas, drop-down lists and marked-up text. Tag and attribute names match
// case-insensitively; all scans are bounded by the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scryer {

using Terminators = std::vector<std::string_view>;
// The attribute terminators: a blank, ">" and "/>".
extern const Terminators kAttributeTerminators;

// Finds `start` at or after `pos`, then scans to the first terminator that lies outside quotes
// (or outside any tag). Returns the text in between, trimmed, with blanks around "=" removed in
// the attribute part of tags only, and entities decoded; `pos` moves to the stop. Start text not
// found: empty and `pos` unchanged.
std::string ExtractTagText(std::string_view page, std::string_view start, const Terminators& terminators, size_t& pos);

// One leading and one trailing double or single quote dropped.
std::string Unquote(std::string_view text);

// (found, value) lookups: nullopt when the named element is not on the page. Attributes are read
// as attributes: whole names, any case, values quoted or not, entities decoded.
// The first "<input " whose name matches and whose value is not empty; nullopt when every input of
// that name has an empty value (a browser's value would be empty too: nothing is sent back).
std::optional<std::string> InputValue(std::string_view page, std::string_view name);
// The text of the named "<textarea ", as written on the page (only entities decoded).
std::optional<std::string> TextareaValue(std::string_view page, std::string_view name);
// The value of the first option of the named list that carries the attribute "selected"; none:
// "". An option runs to its "</option>", the next "<option" or the end of the list.
std::optional<std::string> SelectedOptionValue(std::string_view page, std::string_view name);
// The value of the named list's option whose shown text equals `optionText`; none: "".
std::optional<std::string> OptionValueByText(std::string_view page, std::string_view name, std::string_view optionText);
// Lower-cased text after the `occurrence`-th (1-based) `marker`, up to a blank, a quote, "&",
// "<", ">" or a backslash; "" when there is no such occurrence.
std::string TextAfter(std::string_view page, std::string_view marker, int occurrence);

// A counted title "... - n]..." with n increased by one; nullopt when n is already 9999 or more.
// A value without " - " or with a non-numeric count comes back unchanged.
std::optional<std::string> NextCountedValue(std::string_view value);
std::string TitleFieldValue(std::string_view version, std::string_view className, std::string_view identifier);
std::string SearchFieldValue(std::string_view className, std::string_view identifier);

} // namespace scryer
