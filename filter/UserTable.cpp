// UserTable: the LRU cache of users over the registered-user table.
#include "filter/UserTable.h"

#include <cstring>
#include <ctime>

namespace gatewick {

namespace {

std::string_view guidOf(const UserEntry* e) { return fieldText(e->record.GUID); }

}  // namespace

UserTable::UserTable() : m_pool(EntryPool::instance()) {}

UserTable::~UserTable()
{
    while (m_head) {
        UserEntry* e = m_head;
        m_head = e->useNext;
        m_pool.give(e);
    }
}

UserEntry* UserTable::find(std::string_view key) const
{
    if (key.size() > maxKeyLength)
        return nullptr;
    for (UserEntry* e = m_buckets[bucketOf(key)]; e; e = e->chainNext) {
        int order = guidOf(e).compare(key);
        if (order == 0)
            return e;
        if (order > 0)
            break;  // chains are sorted
    }
    return nullptr;
}

UserEntry* UserTable::findOrLoad(std::string_view key)
{
    if (UserEntry* e = find(key)) {
        moveToFront(e);
        e->timeStamp = std::time(nullptr);
        return e;
    }
    if (key.size() > maxKeyLength)
        return nullptr;
    UserEntry* e = m_pool.take();
    setField(e->record.GUID, key);
    if (!m_registered.Get(e->record)) {
        m_pool.give(e);
        return nullptr;
    }
    e->timeStamp = std::time(nullptr);
    if (m_count >= capacity) {
        UserEntry* oldest = m_tail;
        unlinkUse(oldest);
        unlinkChain(oldest);
        m_pool.give(oldest);
    }
    e->useNext = m_head;
    if (m_head)
        m_head->usePrev = e;
    m_head = e;
    if (!m_tail)
        m_tail = e;
    ++m_count;
    linkChain(e);
    return e;
}

std::optional<UserRecord> UserTable::Lookup(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    if (UserEntry* e = findOrLoad(key))
        return e->record;
    return std::nullopt;
}

void UserTable::Store(const UserRecord& user)
{
    std::lock_guard lock(m_mutex);
    if (UserEntry* e = findOrLoad(fieldText(user.GUID))) {
        m_registered.Replace(user);
        e->record = user;
    } else {
        m_registered.Add(user);
    }
}

void UserTable::Remove(std::string_view key)
{
    if (key.size() > maxKeyLength)
        return;
    std::lock_guard lock(m_mutex);
    if (UserEntry* e = find(key)) {
        unlinkUse(e);
        unlinkChain(e);
        m_pool.give(e);
    }
    // Also when the user has been pushed out of the cache: a logout must not leave the
    // user registered, or the next request with the old cookie would bring it back.
    UserRecord user;
    setField(user.GUID, key);
    m_registered.Remove(user);
}

int64_t UserTable::GetTimeStamp(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    const UserEntry* e = find(key);
    return e ? e->timeStamp : 0;
}

size_t UserTable::cachedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

size_t UserTable::registeredCount() const { return m_registered.count(); }

void UserTable::moveToFront(UserEntry* e)
{
    if (e == m_head)
        return;
    unlinkUse(e);
    e->useNext = m_head;
    if (m_head)
        m_head->usePrev = e;
    m_head = e;
    if (!m_tail)
        m_tail = e;
    ++m_count;
}

void UserTable::unlinkUse(UserEntry* e)
{
    if (e->usePrev)
        e->usePrev->useNext = e->useNext;
    else
        m_head = e->useNext;
    if (e->useNext)
        e->useNext->usePrev = e->usePrev;
    else
        m_tail = e->usePrev;
    e->usePrev = e->useNext = nullptr;
    --m_count;
}

void UserTable::linkChain(UserEntry* e)
{
    std::string_view key = guidOf(e);
    UserEntry** head = &m_buckets[bucketOf(key)];
    UserEntry* before = nullptr;
    UserEntry* after = *head;
    while (after && guidOf(after) < key) {
        before = after;
        after = after->chainNext;
    }
    // The caller has made sure the key is not cached yet.
    e->chainPrev = before;
    e->chainNext = after;
    if (after)
        after->chainPrev = e;
    if (before)
        before->chainNext = e;
    else
        *head = e;
}

void UserTable::unlinkChain(UserEntry* e)
{
    if (e->chainPrev)
        e->chainPrev->chainNext = e->chainNext;
    else
        m_buckets[bucketOf(guidOf(e))] = e->chainNext;
    if (e->chainNext)
        e->chainNext->chainPrev = e->chainPrev;
    e->chainPrev = e->chainNext = nullptr;
}

std::string UserTable::checkConsistency() const
{
    std::lock_guard lock(m_mutex);
    size_t forward = 0;
    const UserEntry* last = nullptr;
    for (const UserEntry* e = m_head; e; e = e->useNext) {
        if (e->usePrev != last)
            return "use list: broken back link";
        if (++forward > capacity)
            return "use list: more entries than the capacity";
        last = e;
    }
    if (last != m_tail)
        return "use list: tail is not the last entry";
    if (forward != m_count)
        return "use list: count differs from the entries";
    size_t chained = 0;
    for (uint32_t b = 0; b < bucketCount; ++b) {
        const UserEntry* prev = nullptr;
        for (const UserEntry* e = m_buckets[b]; e; e = e->chainNext) {
            if (e->chainPrev != prev)
                return "bucket chain: broken back link";
            if (bucketOf(guidOf(e)) != b)
                return "bucket chain: entry in the wrong bucket";
            if (prev && !(guidOf(prev) < guidOf(e)))
                return "bucket chain: not in ascending order";
            UserRecord registered = e->record;
            if (!m_registered.Get(registered))
                return "cache: a cached user is not registered";
            ++chained;
            prev = e;
        }
    }
    if (chained != m_count)
        return "bucket chains: count differs from the use list";
    return {};
}

}  // namespace gatewick
