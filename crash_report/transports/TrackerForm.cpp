/*
 * Builds each request of a page flow from values given by the caller, attached files, and values
 * scraped from the page bound at construction. Every scraping helper reads that page at the moment
 * it is called, so the bound response must already hold the page the form is answering. SetRequest
 * starts a fresh request that Request then hands to the connection.
 */
#include "crash_report/transports/TrackerForm.h"

#include "crash_report/transports/HtmlScraping.h"

namespace scryer {

// Replaces the whole request, so fields and files from the previous step never carry over.
void TrackerForm::SetRequest(const std::string& page, RequestMethod method) { request_ = FormRequest{page, method}; }

void TrackerForm::AddField(const std::string& name, const std::string& value)
{
    request_.fields.push_back({name, value});
}

void TrackerForm::AddFile(const std::string& name, const std::string& path) { request_.files.emplace_back(name, path); }

void TrackerForm::AddInputField(const std::string& name)
{
    // Both a missing input and a present one with an empty value are handled by InputValue;
    // nothing is added only when no value comes back.
    if (const auto v = InputValue(page_.body, name))
        AddField(name, *v);
}

// When no raw body was kept, the text area is read from the blanked body instead.
void TrackerForm::AddTextareaField(const std::string& name)
{
    // The text area comes from the body as received: its line breaks are part of the text.
    if (const auto v = TextareaValue(page_.rawBody.empty() ? page_.body : page_.rawBody, name))
        AddField(name, *v);
}

void TrackerForm::AddSelectedOptionField(const std::string& name)
{
    if (const auto v = SelectedOptionValue(page_.body, name))
        AddField(name, *v);
}

void TrackerForm::AddOptionField(const std::string& name, const std::string& optionText)
{
    // An option that is found but has an empty value is treated as missing, and the selected
    // option is used.
    const auto v = OptionValueByText(page_.body, name, optionText);
    if (v && !v->empty())
        AddField(name, *v);
    else
        AddSelectedOptionField(name);
}

bool TrackerForm::AddCountedField(const std::string& name)
{
    const auto value = InputValue(page_.body, name);
    if (!value)
        return false; // an empty title would wipe the tracker's summary
    // When no next value comes back, the field is left out and the caller is told.
    const auto next = NextCountedValue(*value);
    if (!next)
        return false;
    AddField(name, *next);
    return true;
}

void TrackerForm::AddTitleField(const std::string& name, const std::string& version, const std::string& className,
                                const std::string& identifier)
{
    AddField(name, TitleFieldValue(version, className, identifier));
}

void TrackerForm::AddSearchField(const std::string& name, const std::string& className, const std::string& identifier)
{
    AddField(name, SearchFieldValue(className, identifier));
}

} // namespace scryer
