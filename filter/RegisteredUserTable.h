// RegisteredUserTable: every user stored since the filter was loaded, behind the cache.
//
// 101 buckets, each a chain kept in ascending key order with no key twice. Each operation
// takes the table's own lock; the UserTable calls it while holding its lock, never the
// other way round. The table owns its entries.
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
    KeyedEntry* m_buckets[bucketCount] = {};
    size_t m_count = 0;
};

}  // namespace gatewick
