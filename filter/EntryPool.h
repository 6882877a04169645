// EntryPool: the process-wide free list of UserEntry, so that caching a user allocates
// nothing once the pool has grown to the working size.
//
// Grows by one segment of segment_size entries when it runs dry; segments are kept until
// the process ends. Guarded by its own lock, which is taken inside the user table's
// lock and never the other way round.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "filter/UserEntry.h"

namespace gatewick {

class EntryPool {
public:
    static constexpr size_t segment_size = 129;  // the cache's capacity plus one

    static EntryPool& instance();

    // An entry with its links cleared. Raises std::bad_alloc when a segment cannot be had.
    UserEntry* take();
    void give(UserEntry* entry);

    size_t segments() const;

private:
    mutable std::mutex m_mutex;
    UserEntry* m_free = nullptr;
    std::vector<std::unique_ptr<UserEntry[]>> m_segments;
};

}  // namespace gatewick
