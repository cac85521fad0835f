/*
 * Edits the ordered vector of filters and, after each successful edit, notifies the owning options
 * object, which may then republish.
 */
#include "crash_report/options/TScryerExceptionsFilters.h"

#include "crash_report/options/TScryerModuleOptions.h"

#include <stdexcept>

namespace scryer {

int TScryerExceptionsFilters::Add(const TScryerExceptionFilter& filter)
{
    items_.push_back(filter);
    Changed();
    // The new filter always goes last, so its index is Count() - 1.
    return Count() - 1;
}

void TScryerExceptionsFilters::SetItem(int index, const TScryerExceptionFilter& filter)
{
    // at() throws std::out_of_range on a bad index before Changed runs, so nothing is published.
    items_.at(index) = filter;
    Changed();
}

void TScryerExceptionsFilters::Delete(int index)
{
    // Checked by hand because erase with an iterator outside the vector has no bounds check.
    if (index < 0 || index >= Count())
        throw std::out_of_range("filter index out of range");
    items_.erase(items_.begin() + index);
    Changed();
}

void TScryerExceptionsFilters::Clear()
{
    items_.clear();
    Changed();
}

void TScryerExceptionsFilters::Assign(const TScryerExceptionsFilters& source)
{
    // Self-assignment does nothing and calls no Changed.
    if (&source != this)
        Replace(source.items_);
}

void TScryerExceptionsFilters::Replace(std::vector<TScryerExceptionFilter> items)
{
    items_ = std::move(items);
    Changed();
}

void TScryerExceptionsFilters::Changed()
{
    // With no owner, edits notify no one.
    if (owner_)
        owner_->Changed();
}

} // namespace scryer
