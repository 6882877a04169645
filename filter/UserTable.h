// UserTable: the filter's memory of logged-in users.
//
// Two levels, both empty at every load: the RegisteredUserTable of every user stored
// since, and in front of it a cache of at most `capacity` recently used users with the
// time of their last use. A lookup of a registered user brings it into the cache; when
// the cache is full the least recently used user gives way (it stays registered).
//
// Locks: the table's own lock guards the cache and every cached entry; inside it the
// registered table's lock and the entry pool's lock are taken, never the other way round.
// Callers get copies of records, never entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "filter/BucketHash.h"
#include "filter/EntryPool.h"
#include "filter/RegisteredUserTable.h"
#include "filter/UserEntry.h"

namespace gatewick {

class UserTable {
public:
    static constexpr size_t capacity = 128;
    static constexpr size_t maxKeyLength = sizeof(UserRecord::GUID) - 1;

    UserTable();
    ~UserTable();
    UserTable(const UserTable&) = delete;
    UserTable& operator=(const UserTable&) = delete;

    // The user's record, or nullopt for an unknown user. A found user counts as used.
    std::optional<UserRecord> Lookup(std::string_view key);
    // Makes the record the user's registered data and, when the user was registered
    // already, its cached data too.
    void Store(const UserRecord& user);
    // Logs the user out: out of the cache and out of the registered table.
    void Remove(std::string_view key);
    // The cached user's time of last use, 0 when the user is not cached. Not a use.
    int64_t GetTimeStamp(std::string_view key);

    size_t cachedCount() const;
    size_t registeredCount() const;
    // Walks the cache's lists and chains; returns the first inconsistency found, or an
    // empty text. For diagnostics and tests.
    std::string checkConsistency() const;

private:
    UserEntry* find(std::string_view key) const;
    // Finds the key in the cache or brings a registered user into it; nullptr when the
    // user is not registered. Counts as a use. Called under the lock.
    UserEntry* findOrLoad(std::string_view key);
    void moveToFront(UserEntry* entry);
    void unlinkUse(UserEntry* entry);
    void linkChain(UserEntry* entry);
    void unlinkChain(UserEntry* entry);

    mutable std::mutex m_mutex;
    RegisteredUserTable m_registered;
    EntryPool& m_pool;
    UserEntry* m_buckets[bucketCount] = {};
    UserEntry* m_head = nullptr;  // most recently used
    UserEntry* m_tail = nullptr;  // least recently used
    size_t m_count = 0;
};

}  // namespace gatewick
