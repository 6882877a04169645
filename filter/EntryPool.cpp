// EntryPool: free list of cache entries, grown by segments.
#include "filter/EntryPool.h"

namespace gatewick {

EntryPool& EntryPool::instance()
{
    static EntryPool pool;
    return pool;
}

UserEntry* EntryPool::take()
{
    std::lock_guard lock(m_mutex);
    if (!m_free) {
        // Keep the segment before linking it, so a failed allocation leaves the list intact.
        m_segments.push_back(std::make_unique<UserEntry[]>(segment_size));
        UserEntry* segment = m_segments.back().get();
        for (size_t i = 0; i < segment_size; ++i) {
            segment[i].nextFree = m_free;
            m_free = &segment[i];
        }
    }
    UserEntry* entry = m_free;
    m_free = entry->nextFree;
    entry->usePrev = entry->useNext = entry->chainNext = entry->chainPrev = entry->nextFree = nullptr;
    return entry;
}

void EntryPool::give(UserEntry* entry)
{
    std::lock_guard lock(m_mutex);
    entry->nextFree = m_free;
    m_free = entry;
}

size_t EntryPool::segments() const
{
    std::lock_guard lock(m_mutex);
    return m_segments.size();
}

}  // namespace gatewick
