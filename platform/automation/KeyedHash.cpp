// SipHash-2-4 from libsodium, keyed once per process from the system's random source.
#include "platform/automation/KeyedHash.h"

#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

struct ProcessKey {
    unsigned char bytes[crypto_shorthash_KEYBYTES];
    ProcessKey()
    {
        // Only a missing random source makes this fail; a table keyed by a guessable key
        // would be open to the flooding it is there to stop.
        if (sodium_init() < 0)
            std::abort();
        randombytes_buf(bytes, sizeof bytes);
    }
};

const ProcessKey& processKey()
{
    static const ProcessKey key;
    return key;
}

}  // namespace

size_t KeyedHash::operator()(std::string_view bytes) const noexcept
{
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), processKey().bytes);
    uint64_t h;
    static_assert(sizeof h == sizeof out);
    std::memcpy(&h, out, sizeof h);
    return static_cast<size_t>(h);
}

}  // namespace platform
