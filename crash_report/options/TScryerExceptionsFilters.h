// The ordered filter list of an options object; every change tells the owner.
#pragma once

#include "crash_report/options/TScryerExceptionFilter.h"

#include <vector>

namespace scryer {

class TScryerModuleOptions;

class TScryerExceptionsFilters {
public:
    explicit TScryerExceptionsFilters(TScryerModuleOptions* owner) : owner_(owner) {}
    TScryerExceptionsFilters(const TScryerExceptionsFilters&) = delete;
    TScryerExceptionsFilters& operator=(const TScryerExceptionsFilters&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    const TScryerExceptionFilter& Item(int index) const { return items_.at(index); }
    const std::vector<TScryerExceptionFilter>& Items() const { return items_; }

    int Add(const TScryerExceptionFilter& filter);
    void SetItem(int index, const TScryerExceptionFilter& filter);
    void Delete(int index);
    void Clear();
    // Copies of the other list's records, in order.
    void Assign(const TScryerExceptionsFilters& source);
    void Replace(std::vector<TScryerExceptionFilter> items);

private:
    void Changed();

    TScryerModuleOptions* owner_;
    std::vector<TScryerExceptionFilter> items_;
};

} // namespace scryer
