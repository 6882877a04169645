// Lists whose removed entries leave holes until enough of them gather: a Remove costs a
// constant share instead of moving every later entry.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace platform {

// Moves the entries not removed to the front, in their order, drops the rest and marks
// none removed; answers each old place's new place.
template <class Entry>
std::vector<size_t> closeHoles(std::vector<Entry>& entries, std::vector<bool>& removed)
{
    std::vector<size_t> newPlace(entries.size());
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        newPlace[i] = kept;
        if (!removed[i]) {
            if (kept != i)
                entries[kept] = std::move(entries[i]);
            ++kept;
        }
    }
    entries.resize(kept);
    removed.assign(kept, false);
    return newPlace;
}

}  // namespace platform
