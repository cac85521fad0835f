// Name/value texts kept sorted by name.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <string>
#include <string_view>
#include <vector>

namespace orv {

// --- TorvTagBag -----------------------------------------------------------------------------

// Name/value texts kept sorted by name, compared case-insensitively (ASCII); adding a name that is
// already present keeps the first value.
class TorvTagBag {
public:
    struct Tag {
        std::string name;
        std::string value;
    };

    void Clear() { tags_.clear(); }
    void Assign(const TorvTagBag& other) { tags_ = other.tags_; }
    // False when the name was present (its value stays).
    bool Add(std::string_view name, std::string_view value);
    bool Contains(std::string_view name) const;
    std::string Value(std::string_view name) const; // "" when absent
    int32_t Count() const { return static_cast<int32_t>(tags_.size()); }
    const Tag& operator[](int32_t index) const { return tags_.at(static_cast<size_t>(index)); }

    // int32 count, then per tag its name and value as int32 length + bytes.
    void SaveToStream(Stream& stream) const;
    void LoadFromStream(Stream& stream); // clears first

private:
    std::vector<Tag>::iterator Find(std::string_view name, bool& found);
    std::vector<Tag> tags_;
};

} // namespace orv
