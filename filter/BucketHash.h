// BucketHash: the bucket of a key in the user tables' 101-bucket hash tables.
//
// Short keys (at most 8 characters) use every character; longer keys every (n / 8)-th,
// so that hashing a GUID costs the same as hashing a short key.
#pragma once

#include <cstdint>
#include <string_view>

namespace gatewick {

constexpr uint32_t bucketCount = 101;

inline uint32_t characterValue(char c) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))); }
inline uint32_t characterValue(char16_t c) { return c; }

template <class Char>
uint32_t hashOf(std::basic_string_view<Char> key)
{
    uint32_t h = 0;
    size_t n = key.size();
    size_t step = n <= 8 ? 1 : n / 8;
    for (size_t i = 0; i < n; i += step)
        h = h * 11 + characterValue(key[i]);
    return h;
}

template <class Char>
uint32_t bucketOf(std::basic_string_view<Char> key)
{
    return hashOf(key) % bucketCount;
}

}  // namespace gatewick
