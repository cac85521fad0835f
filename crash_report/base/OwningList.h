// An ordered list that owns its records: deleting an item, clearing and destroying free them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace scryer {

template <class T> class OwningList {
public:
    OwningList() = default;
    OwningList(OwningList&&) noexcept = default;
    OwningList& operator=(OwningList&&) noexcept = default;

    size_t Count() const { return items_.size(); }
    T* Items(size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }
    T* Add(std::unique_ptr<T> item)
    {
        items_.push_back(std::move(item));
        return items_.back().get();
    }
    T* Insert(size_t index, std::unique_ptr<T> item)
    {
        if (index > items_.size())
            index = items_.size();
        return items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item))->get();
    }
    // Stable, by a less-than of the records.
    template <class Less> void Sort(Less less)
    {
        std::stable_sort(items_.begin(), items_.end(),
                         [&](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) { return less(*a, *b); });
    }
    void Delete(size_t index)
    {
        if (index < items_.size())
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // Takes the item out of the list; the caller owns it.
    std::unique_ptr<T> Extract(size_t index)
    {
        if (index >= items_.size())
            return nullptr;
        std::unique_ptr<T> item = std::move(items_[index]);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        return item;
    }
    void Clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

// The owning list the debug-information readers keep their records in.
template <class T> using TObjectListEx = OwningList<T>;

} // namespace scryer
