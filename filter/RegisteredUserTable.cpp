// RegisteredUserTable: sorted bucket chains of heap entries under one lock.
#include "filter/RegisteredUserTable.h"

#include <memory>

#include "filter/RegisteredUserEntry.h"

namespace gatewick {

namespace {

// Each GUID byte is widened without sign extension, in the same way RegisteredUserEntry builds its
// key, so lookups compare like with like. For example, byte 0xE9 becomes U+00E9, not U+FFE9.
std::u16string wideKey(const UserRecord& user)
{
    auto guid = fieldText(user.GUID);
    std::u16string key;
    key.reserve(guid.size());
    for (char c : guid)
        key += static_cast<char16_t>(static_cast<unsigned char>(c));
    return key;
}

}  // namespace

// The entries were released from their unique_ptr in Add, so the table deletes every chain here.
RegisteredUserTable::~RegisteredUserTable()
{
    for (auto& head : m_buckets)
        while (head) {
            KeyedEntry* entry = head;
            head = entry->next;
            delete entry;
        }
}

KeyedEntry* RegisteredUserTable::find(std::u16string_view key) const
{
    // The caller must hold the lock. The walk stops at the first larger key, because chains are
    // kept in ascending order.
    for (KeyedEntry* e = m_buckets[bucketOf(key)]; e; e = e->next) {
        auto k = e->key();
        if (k == key)
            return e;
        if (k > key)
            break;  // chains are sorted
    }
    return nullptr;
}

bool RegisteredUserTable::Get(UserRecord& user) const
{
    // The key is built before the lock is taken, so its allocation does not happen under the lock.
    auto key = wideKey(user);
    std::lock_guard lock(m_mutex);
    auto* entry = static_cast<RegisteredUserEntry*>(find(key));
    if (!entry)
        return false;
    user = entry->record;
    return true;
}

void RegisteredUserTable::Replace(const UserRecord& user)
{
    auto key = wideKey(user);
    std::lock_guard lock(m_mutex);
    if (auto* entry = static_cast<RegisteredUserEntry*>(find(key)))
        entry->record = user;
}

void RegisteredUserTable::Add(const UserRecord& user)
{
    // The entry is built outside the lock. The key is a view into the entry's own buffer, so it
    // stays valid while the entry lives. If the GUID is already registered, the unique_ptr frees
    // the entry when the function returns.
    auto entry = std::make_unique<RegisteredUserEntry>(user);
    std::u16string_view key = entry->key();
    std::lock_guard lock(m_mutex);
    KeyedEntry** head = &m_buckets[bucketOf(key)];
    KeyedEntry* before = nullptr;  // the last entry with a smaller key
    KeyedEntry* after = *head;     // the first entry whose key is not smaller
    // This walk finds where the entry belongs so that the chain stays sorted.
    while (after && after->key() < key) {
        before = after;
        after = after->next;
    }
    if (after && after->key() == key)
        return;  // already registered; the new entry is discarded
    // Ownership passes to the table only once the entry is certain to be linked.
    KeyedEntry* e = entry.release();
    e->prev = before;
    e->next = after;
    if (after)
        after->prev = e;
    if (before)
        before->next = e;
    else
        *head = e;
    ++m_count;
}

void RegisteredUserTable::Remove(const UserRecord& user)
{
    auto key = wideKey(user);
    std::lock_guard lock(m_mutex);
    KeyedEntry* e = find(key);
    if (!e)
        return;
    // An entry with no predecessor is the head of its chain, so the bucket itself must point past
    // it. The bucket is recomputed from the same key.
    if (e->prev)
        e->prev->next = e->next;
    else
        m_buckets[bucketOf(std::u16string_view(key))] = e->next;
    if (e->next)
        e->next->prev = e->prev;
    --m_count;
    delete e;
}

size_t RegisteredUserTable::count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

}  // namespace gatewick
