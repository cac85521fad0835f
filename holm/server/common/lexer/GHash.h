// THashList: a chained hash table from text keys to values, filled, searched and cleared as a
// whole (no removal of single keys). The first item of each chain lives in the bucket array, so a
// table with few collisions allocates nothing per key. Ownership follows the value type: a table
// of std::unique_ptr<T> frees its objects, a table of int32_t frees nothing.
#pragma once

#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Jenkins one-at-a-time over the key's bytes; the case-insensitive variant upper-cases ASCII
// letters and adds the final avalanche.
uint32_t HashKey(std::string_view key, bool caseInsensitive);
// |signed(h) rem buckets|.
uint32_t HashBucket(uint32_t hash, uint32_t bucketCount);
// The smallest prime not below capacity x 1.2 rounded to the nearest integer (ties to even).
uint32_t HashBucketCount(int32_t capacity);
bool HashIsPrime(uint32_t n);
// ASCII-letter case-insensitive equality.
bool SameTextAscii(std::string_view a, std::string_view b);

template <class V = int32_t> class THashList {
public:
    explicit THashList(int32_t capacity = 0, bool caseInsensitive = false) : caseInsensitive_(caseInsensitive)
    {
        SetCapacity(capacity);
    }
    THashList(const THashList&) = delete;
    THashList& operator=(const THashList&) = delete;
    ~THashList() { Clear(); }

    // Empties the table and sizes it for about capacity keys.
    void SetCapacity(int32_t capacity)
    {
        Clear();
        buckets_ = std::vector<Item>(HashBucketCount(capacity));
    }

    // Adds key; a key already present raises "Duplicated item: " + key (table unchanged), or is
    // ignored silently when IgnoreDuplicates is set.
    void Add(std::string_view key, V value)
    {
        Item* item = &buckets_[BucketOf(key)];
        if (item->used) {
            for (;;) {
                if (Same(item->key, key)) {
                    if (ignoreDuplicates_)
                        return;
                    throw Exception("Duplicated item: " + std::string(key));
                }
                if (!item->next)
                    break;
                item = item->next.get();
            }
            item->next = std::make_unique<Item>();
            item = item->next.get();
            ++collisions_;
        }
        item->used = true;
        item->key.assign(key);
        item->value = std::move(value);
        ++count_;
    }

    // The value stored under key, or nullptr.
    V* Find(std::string_view key)
    {
        if (buckets_.empty())
            return nullptr;
        Item* item = &buckets_[BucketOf(key)];
        if (!item->used)
            return nullptr;
        for (; item; item = item->next.get())
            if (Same(item->key, key))
                return &item->value;
        return nullptr;
    }
    const V* Find(std::string_view key) const { return const_cast<THashList*>(this)->Find(key); }

    bool Find(std::string_view key, V& value) const
    {
        const V* found = Find(key);
        if (found)
            value = *found;
        return found != nullptr;
    }

    // Hands every stored value to OnFree (real items only), then drops them all.
    void Clear()
    {
        for (Item& bucket : buckets_) {
            if (bucket.used && onFree_)
                for (Item* item = &bucket; item; item = item->next.get())
                    onFree_(item->value);
            // Unlink iteratively so a long chain cannot exhaust the stack.
            std::unique_ptr<Item> next = std::move(bucket.next);
            while (next)
                next = std::move(next->next);
            bucket = Item();
        }
        count_ = 0;
        collisions_ = 0;
    }

    int32_t Count() const { return count_; }
    uint32_t BucketCount() const { return static_cast<uint32_t>(buckets_.size()); }
    int32_t Collisions() const { return collisions_; }
    bool CaseInsensitive() const { return caseInsensitive_; }
    void SetIgnoreDuplicates(bool ignore) { ignoreDuplicates_ = ignore; }
    void SetOnFree(std::function<void(V&)> onFree) { onFree_ = std::move(onFree); }

private:
    struct Item {
        bool used = false;
        std::string key;
        V value{};
        std::unique_ptr<Item> next;
    };

    uint32_t BucketOf(std::string_view key) const { return HashBucket(HashKey(key, caseInsensitive_), BucketCount()); }
    bool Same(std::string_view a, std::string_view b) const { return caseInsensitive_ ? SameTextAscii(a, b) : a == b; }

    std::vector<Item> buckets_;
    int32_t count_ = 0;
    int32_t collisions_ = 0;
    bool caseInsensitive_;
    bool ignoreDuplicates_ = false;
    std::function<void(V&)> onFree_;
};

} // namespace orv
