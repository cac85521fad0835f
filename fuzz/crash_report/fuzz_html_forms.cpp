// Hostile tracker pages through every scraper. The first line of the input is the field name
// (and option text), the rest is the page.
#include "crash_report/transports/HtmlEntities.h"
#include "crash_report/transports/HtmlScraping.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string name = newline == std::string::npos ? std::string() : input.substr(0, newline);
    const std::string page = newline == std::string::npos ? input : input.substr(newline + 1);

    using namespace scryer;
    if (DecodeHTMLEntities(page).size() > page.size())
        std::abort();
    size_t pos = 0;
    ExtractTagText(page, "<", kAttributeTerminators, pos);
    if (pos > page.size())
        std::abort();
    // Found means a value to send back: an empty one is never found.
    if (const auto value = InputValue(page, name); value && value->empty())
        std::abort();
    TextareaValue(page, name);
    SelectedOptionValue(page, name);
    OptionValueByText(page, name, name);
    TextAfter(page, name, 2);
    if (const auto value = InputValue(page, name))
        NextCountedValue(*value);
    return 0;
}
