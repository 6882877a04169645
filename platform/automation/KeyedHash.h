// KeyedHash: the hash of hash tables whose keys come from outside (dictionary keys, form
// field names). A fixed hash function lets anyone who knows it choose keys that all fall
// into one bucket, and every look-up then walks all of them; this one is SipHash-2-4 under
// a key drawn at random once per process, so nobody can tell which keys collide.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct KeyedHash {
    using is_transparent = void;  // looks up by string_view without making a string
    size_t operator()(std::string_view bytes) const noexcept;
    size_t operator()(const std::string& bytes) const noexcept { return (*this)(std::string_view(bytes)); }
    size_t operator()(const char* bytes) const noexcept { return (*this)(std::string_view(bytes)); }
};

// Equality to go with KeyedHash's look-ups by string_view.
struct KeyedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

}  // namespace platform
