// Collection: the 1-based collection of the automation language, with optional text
// keys compared without regard to case. A wrong index or absent key raises 5; adding a
// key that exists raises 457.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/automation/KeyedHash.h"
#include "platform/automation/Object.h"

namespace platform {

class Collection : public Object {
public:
    static std::shared_ptr<Collection> create();

    std::string className() const override { return "Collection"; }
    const DispatchTable& dispatchTable() const override;

    // before/after are 1-based indexes or keys, at most one of them given.
    void Add(Variant item, const Variant& key = Variant::missing(), const Variant& before = Variant::missing(),
             const Variant& after = Variant::missing());
    // Index (number) or key (text).
    const Variant& Item(const Variant& indexOrKey) const;
    void Remove(const Variant& indexOrKey);
    int32_t Count() const { return static_cast<int32_t>(m_items.size() - m_holes); }

    struct Entry {
        Variant item;
        std::optional<std::string> key;
    };
    const std::vector<Entry>& entries() const;

private:
    // The place in m_items of an index or key.
    size_t place(const Variant& indexOrKey) const;
    // The place of the item at a 0-based position.
    size_t placeAt(size_t position) const;
    // Closes the holes that removed items left and numbers the places anew.
    void compact() const;

    // Items in their order; a removed item leaves a hole until enough of them are there to
    // close at once. m_counts counts the items that are no holes (a Fenwick tree over the
    // places), so a position is found among the holes in logarithmic time.
    mutable std::vector<Entry> m_items;
    mutable std::vector<bool> m_removed;
    mutable std::vector<int32_t> m_counts;
    mutable size_t m_holes = 0;
    // Folded key -> place.
    mutable std::unordered_map<std::string, size_t, KeyedHash, KeyedEqual> m_keys;
};

}  // namespace platform
