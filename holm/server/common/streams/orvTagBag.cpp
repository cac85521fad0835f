/*
 * Keeps name/value pairs in a vector sorted by their ASCII case-folded name, so every lookup and
 * insert is a binary search through Find. The const readers reach the same search through a
 * const_cast. Saving writes the count and then each pair in sorted order. Loading clears the bag
 * and re-adds each pair through Add, so names that differ only in case keep the first value read.
 */
#include "holm/server/common/streams/orvTagBag.h"

#include "holm/server/common/streams/orvFramedStream.h"

#include <algorithm>

namespace orv {

// --- TorvTagBag -----------------------------------------------------------------------------

namespace {

// Only A-Z are folded; bytes above 127 compare by raw value, so non-ASCII letters of different
// case stay distinct.
unsigned char FoldCase(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

int CompareNames(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = FoldCase(static_cast<unsigned char>(a[i]));
        unsigned char y = FoldCase(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Names equal up to the shorter length order the shorter first, e.g. "ab" before "ABC".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

std::vector<TorvTagBag::Tag>::iterator TorvTagBag::Find(std::string_view name, bool& found)
{
    auto it = std::lower_bound(tags_.begin(), tags_.end(), name,
                               [](const Tag& tag, std::string_view key) { return CompareNames(tag.name, key) < 0; });
    // lower_bound gives the first name not below the key, so equality must still be checked here.
    found = it != tags_.end() && CompareNames(it->name, name) == 0;
    return it;
}

bool TorvTagBag::Add(std::string_view name, std::string_view value)
{
    bool found;
    auto it = Find(name, found);
    if (found)
        return false;
    // Inserting at the lower bound keeps tags_ sorted, but later tags shift, so each Add is linear
    // in Count.
    tags_.insert(it, Tag{std::string(name), std::string(value)});
    return true;
}

bool TorvTagBag::Contains(std::string_view name) const
{
    bool found;
    const_cast<TorvTagBag*>(this)->Find(name, found);
    return found;
}

std::string TorvTagBag::Value(std::string_view name) const
{
    bool found;
    auto it = const_cast<TorvTagBag*>(this)->Find(name, found);
    return found ? it->value : std::string();
}

void TorvTagBag::SaveToStream(Stream& stream) const
{
    TorvStream out(&stream);
    out.WriteInteger(Count());
    for (const Tag& tag : tags_) {
        out.WriteString(tag.name);
        out.WriteString(tag.value);
    }
}

void TorvTagBag::LoadFromStream(Stream& stream)
{
    Clear();
    TorvStream in(&stream);
    // Untrusted count: every tag needs its bytes, so the loop ends with the data at the latest.
    uint32_t count = static_cast<uint32_t>(in.ReadInteger());
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = in.ReadString();
        std::string value = in.ReadString();
        // A duplicate name is dropped silently here, so the loaded Count can be below the stored
        // count.
        Add(name, value);
    }
}

} // namespace orv
