// KeyedEntry: an entry of a hash table whose buckets are chains sorted by a wide key.
#pragma once

#include <string_view>

namespace gatewick {

class KeyedEntry {
public:
    virtual ~KeyedEntry() = default;
    virtual std::u16string_view key() const = 0;

    KeyedEntry* next = nullptr;
    KeyedEntry* prev = nullptr;
};

}  // namespace gatewick
