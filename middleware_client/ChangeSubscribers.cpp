#include "middleware_client/ChangeSubscribers.h"

#include <map>
#include <mutex>
#include <vector>

namespace orv {

namespace {

struct Entry {
    std::string name;
    ChangeSubscriber subscriber;
};

// Made at the first use and never destroyed, so the unit end can still empty it whatever the
// order in which the process's objects go.
struct Table {
    std::mutex lock;
    std::map<int32_t, Entry> entries; // by id: subscribers of one name are called in their order
    int32_t nextId = 0;
};

Table& TheTable()
{
    static Table* const table = new Table;
    return *table;
}

} // namespace

int32_t ChangeCodeOfKind(uint8_t definitionKind)
{
    switch (definitionKind) {
    case 1: return 1;
    case 2: return 0;
    case 3: return 2;
    default: return kNoChange;
    }
}

int32_t Subscribe(const std::string& name, ChangeSubscriber subscriber)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    t.entries[t.nextId] = Entry{name, std::move(subscriber)};
    return t.nextId++;
}

void Unsubscribe(int32_t id)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    t.entries.erase(id);
}

size_t SubscriberCount()
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.entries.size();
}

void NotifySubscribers(const std::string& name, const Variant& key, int32_t changeCode)
{
    std::vector<ChangeSubscriber> called;
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> guard(t.lock);
        for (const auto& [id, entry] : t.entries)
            if (entry.name == name)
                called.push_back(entry.subscriber);
    }
    for (const ChangeSubscriber& subscriber : called) {
        try {
            subscriber(name, key, changeCode);
        } catch (...) {
        }
    }
}

void ClearSubscribers()
{
    std::map<int32_t, Entry> freed;
    {
        Table& t = TheTable();
        std::lock_guard<std::mutex> guard(t.lock);
        freed.swap(t.entries);
    }
}

} // namespace orv
