// UserEntry: one cached user of the UserTable, taken from and returned to the EntryPool.
#pragma once

#include <cstdint>

#include "filter/UserRecord.h"

namespace gatewick {

struct UserEntry {
    UserRecord record;
    int64_t timeStamp = 0;  // seconds since 1970-01-01 UTC of the last use
    UserEntry* usePrev = nullptr;  // towards the most recently used
    UserEntry* useNext = nullptr;  // towards the least recently used
    UserEntry* chainNext = nullptr;
    UserEntry* chainPrev = nullptr;
    UserEntry* nextFree = nullptr;  // while the entry lies in the pool
};

}  // namespace gatewick
