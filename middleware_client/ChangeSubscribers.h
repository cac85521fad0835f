// Who hears of the records a command changed: subscribers register for a library and group
// ("LIBRARY.GROUP") and are called, after each completed command of that group, with the name,
// the key value of the record and the change code.
#pragma once

#include "holm/server/common/runtime/orvVariant.h"

#include <cstdint>
#include <functional>
#include <string>

namespace orv {

using ChangeSubscriber = std::function<void(const std::string& name, const Variant& key, int32_t changeCode)>;

// The change code of a definition kind: 0 → 3 (nothing to tell), 1 → 1, 2 → 0, 3 → 2; other
// kinds tell nothing either.
int32_t ChangeCodeOfKind(uint8_t definitionKind);
constexpr int32_t kNoChange = 3;

// Returns an id for Unsubscribe.
int32_t Subscribe(const std::string& name, ChangeSubscriber subscriber);
void Unsubscribe(int32_t id);
size_t SubscriberCount();
// Calls every subscriber of name, outside the table's lock; their exceptions are swallowed.
void NotifySubscribers(const std::string& name, const Variant& key, int32_t changeCode);
// Unit end: the table is emptied.
void ClearSubscribers();

} // namespace orv
