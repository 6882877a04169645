// RunCache: answers of the look-ups an upload repeats for every article, kept for the run.
// The loader holds its tables locked for the whole run, so an answer changes only through
// the run's own writes: the feature system and the group tree are written before the
// articles and their handlers forget what was kept when they write; units and
// manufacturers are only added, so a code or name once found stays found. Names and codes
// are kept byte for byte: another spelling that the database's comparison takes as the
// same asks the database again.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace feldrix {

struct RunCache {
    std::map<std::pair<int32_t, std::string>, int32_t> propertyGroups;  // (supplier, name): id or -1
    std::map<std::pair<int32_t, std::string>, int32_t> properties;      // (group, name): id or -1
    std::unordered_map<int32_t, int32_t> storedSequences;  // property: highest SEQUENCEID before the run's own
    std::unordered_map<std::string, std::string> manufacturers;  // name: key
    std::unordered_set<std::string> units;                       // codes UNIT holds
    std::map<std::pair<int32_t, std::string>, int32_t> categories;  // (catalog, group id): category or -1

    void ForgetFeatures()
    {
        propertyGroups.clear();
        properties.clear();
        storedSequences.clear();
    }
    void ForgetCategories() { categories.clear(); }
    void Forget()
    {
        ForgetFeatures();
        ForgetCategories();
        manufacturers.clear();
        units.clear();
    }
};

inline RunCache g_runCache;

}  // namespace feldrix
