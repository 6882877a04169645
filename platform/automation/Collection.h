// Collection: the 1-based collection of the automation language, with optional text
// keys compared without regard to case. A wrong index or absent key raises 5; adding a
// key that exists raises 457.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }

    struct Entry {
        Variant item;
        std::optional<std::string> key;
    };
    const std::vector<Entry>& entries() const { return m_items; }

private:
    size_t position(const Variant& indexOrKey) const;
    // Position of a key (case folded) or npos.
    size_t keyPosition(const std::string& folded) const;

    std::vector<Entry> m_items;
    std::vector<std::string> m_folded;  // folded key per item, "" for none
};

}  // namespace platform
