// CredentialCache: remembers for a short time that an account's password matched its
// stored hash, so that a page binding its user on every request does not pay the slow
// password hash each time. An entry keeps the stored hash it was checked against and an
// HMAC-SHA256 of the password under a random key of the process, never the password: a
// changed hash, a different password or an expired entry is not recalled, and the caller
// then checks in full. Bounded in size; safe to share between threads.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qxmembership {

class CredentialCache {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    static constexpr size_t DefaultCapacity = 10000;
    static constexpr std::chrono::seconds DefaultTimeToLive{300};

    // A time to live of zero remembers nothing.
    explicit CredentialCache(std::chrono::seconds timeToLive, size_t capacity = DefaultCapacity, Now now = &Clock::now);

    // True when this password was checked against this stored hash for the key within the
    // time to live. An entry that no longer fits (other hash, expired) is dropped.
    bool recalls(std::string_view key, std::string_view storedHash, std::string_view password);
    // After a successful full check.
    void remember(std::string_view key, std::string_view storedHash, std::string_view password);
    // After a failed check, or when the member is gone.
    void forget(std::string_view key);

    size_t size() const;
    std::chrono::seconds timeToLive() const { return m_timeToLive; }

private:
    using Digest = std::array<unsigned char, 32>;
    struct Entry {
        std::string storedHash;
        Digest digest;
        Clock::time_point expires;
    };

    Digest digest(std::string_view key, std::string_view storedHash, std::string_view password) const;
    void makeRoom(Clock::time_point now);

    const std::chrono::seconds m_timeToLive;
    const size_t m_capacity;
    const Now m_now;
    std::array<unsigned char, 32> m_secret{};
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
};

}  // namespace qxmembership
