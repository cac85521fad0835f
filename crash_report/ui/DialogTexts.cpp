/*
 * Returns the dialog's own text at the id's index, falls back on DefaultTexts when the list is too
 * short, and gives an empty string for an index outside kTextCount or a null default.
 */
#include "crash_report/ui/DialogTexts.h"

#include "crash_report/options/DefaultTexts.h"

namespace scryer {

std::string DialogText(const std::vector<std::string>& texts, TextId id)
{
    const int index = TextIndex(id);
    if (index >= 0 && size_t(index) < texts.size())
        return texts[size_t(index)];
    return index >= 0 && index < kTextCount && DefaultTexts[index] ? DefaultTexts[index] : "";
}

} // namespace scryer
