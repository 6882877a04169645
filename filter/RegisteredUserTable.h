// RegisteredUserTable: every user stored since the filter was loaded, behind the cache.
//
// Buckets of chains kept in ascending key order with no key twice. It holds every user
// logged in since the load, thousands of them, so it has more buckets than the cache's
// 101: a lookup among 10,000 users then walks a few entries, not fifty, under the locks.
// Each operation takes the table's own lock; the UserTable calls it while holding its
// lock, never the other way round. The table owns its entries.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "filter/BucketHash.h"
#include "filter/KeyedEntry.h"
#include "filter/UserRecord.h"

namespace gatewick {

class RegisteredUserTable {
public:
    RegisteredUserTable() = default;
    virtual ~RegisteredUserTable();
    RegisteredUserTable(const RegisteredUserTable&) = delete;
    RegisteredUserTable& operator=(const RegisteredUserTable&) = delete;

    // With user.GUID set: true and the stored record copied over user, or false.
    bool Get(UserRecord& user) const;
    // Overwrites the stored record of user.GUID; nothing when it is not registered.
    void Replace(const UserRecord& user);
    // Registers the user; a GUID already present leaves the table unchanged.
    void Add(const UserRecord& user);
    // Forgets the user; nothing when it is not registered.
    void Remove(const UserRecord& user);

    size_t count() const;

private:
    KeyedEntry* find(std::u16string_view key) const;

    mutable std::mutex m_mutex;
    static constexpr uint32_t buckets = 4099;  // prime
    static uint32_t bucketOf(std::u16string_view key) { return hashOf(key) % buckets; }
    KeyedEntry* m_buckets[buckets] = {};
    size_t m_count = 0;
};

}  // namespace gatewick
