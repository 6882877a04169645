// Dictionary: the scripting dictionary. Keys keep insertion order; CompareMode Binary
// matches keys exactly, Text ignores case. Reading an absent key through Item adds it
// with an Empty value, as scripts rely on. Keys may be any scalar Variant; the number 1
// and the text "1" are different keys.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/automation/Conversions.h"
#include "platform/automation/KeyedHash.h"
#include "platform/automation/Object.h"
#include "platform/automation/SafeArray.h"

namespace platform {

class Dictionary : public Object {
public:
    static std::shared_ptr<Dictionary> create(CompareMode mode = CompareMode::Binary);

    std::string className() const override { return "Dictionary"; }
    const DispatchTable& dispatchTable() const override;

    // Raises 457 when the key exists.
    void Add(const Variant& key, const Variant& item);
    bool Exists(const Variant& key) const;
    // Adds the key with Empty when absent (so the returned reference stays valid).
    Variant& Item(const Variant& key);
    // Reads without adding: nullptr when absent.
    const Variant* find(const Variant& key) const;
    void setItem(const Variant& key, Variant item);
    // Renames a key; raises 32811 when absent and 457 when the new key exists.
    void Key(const Variant& oldKey, const Variant& newKey);
    void Remove(const Variant& key);  // raises 32811 when absent
    void RemoveAll();
    int32_t Count() const { return static_cast<int32_t>(m_entries.size() - m_holes); }
    SafeArray Keys() const;
    SafeArray Items() const;
    CompareMode compareMode() const { return m_mode; }
    // Raises 5 once the dictionary holds entries.
    void setCompareMode(CompareMode mode);

    struct Entry {
        Variant key;
        Variant item;
    };
    // Entries in insertion order.
    const std::vector<Entry>& entries() const;

private:
    std::string hashKey(const Variant& key) const;
    // Closes the holes that removed entries left.
    void compact() const;

    CompareMode m_mode = CompareMode::Binary;
    // A removed entry leaves a hole until enough of them are there to close at once, so a
    // Remove shifts nothing and renumbers nothing.
    mutable std::vector<Entry> m_entries;
    mutable std::vector<bool> m_removed;
    mutable size_t m_holes = 0;
    mutable std::unordered_map<std::string, size_t, KeyedHash, KeyedEqual> m_index;
};

}  // namespace platform
