#include "outside/qxmembership/CredentialCache.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace qxmembership {

CredentialCache::CredentialCache(std::chrono::seconds timeToLive, size_t capacity, Now now)
    : m_timeToLive(std::max(timeToLive, std::chrono::seconds(0))), m_capacity(std::max<size_t>(capacity, 1)), m_now(std::move(now))
{
    if (RAND_bytes(m_secret.data(), static_cast<int>(m_secret.size())) != 1)
        throw std::runtime_error("No random source for the credential cache's key.");
}

CredentialCache::Digest CredentialCache::digest(std::string_view key, std::string_view storedHash, std::string_view password) const
{
    // Key and hash go in with their lengths, so no two inputs share a message.
    std::string message;
    message.reserve(key.size() + storedHash.size() + password.size() + 16);
    for (std::string_view part : {key, storedHash, password}) {
        message += std::to_string(part.size());
        message += ':';
        message += part;
    }
    Digest out{};
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), m_secret.data(), static_cast<int>(m_secret.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), out.data(), &length) ||
        length != out.size())
        throw std::runtime_error("The credential digest could not be computed.");
    OPENSSL_cleanse(message.data(), message.size());
    return out;
}

bool CredentialCache::recalls(std::string_view key, std::string_view storedHash, std::string_view password)
{
    if (m_timeToLive.count() == 0)
        return false;
    Digest d = digest(key, storedHash, password);
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(std::string(key));
    if (it == m_entries.end())
        return false;
    const Entry& e = it->second;
    if (e.storedHash != storedHash || m_now() >= e.expires) {
        m_entries.erase(it);
        return false;
    }
    // A different password is not dropped here: the caller checks it in full and forgets
    // the entry when that fails.
    return CRYPTO_memcmp(d.data(), e.digest.data(), d.size()) == 0;
}

void CredentialCache::remember(std::string_view key, std::string_view storedHash, std::string_view password)
{
    if (m_timeToLive.count() == 0)
        return;
    Digest d = digest(key, storedHash, password);
    std::lock_guard lock(m_mutex);
    auto now = m_now();
    auto it = m_entries.find(std::string(key));
    if (it == m_entries.end()) {
        makeRoom(now);
        it = m_entries.emplace(std::string(key), Entry{}).first;
    }
    it->second = Entry{std::string(storedHash), d, now + m_timeToLive};
}

void CredentialCache::forget(std::string_view key)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(std::string(key));
}

size_t CredentialCache::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

// Called with the lock held, before a new entry goes in: expired entries go first, then,
// when still full, the one closest to expiry.
void CredentialCache::makeRoom(Clock::time_point now)
{
    if (m_entries.size() < m_capacity)
        return;
    std::erase_if(m_entries, [now](const auto& kv) { return now >= kv.second.expires; });
    while (m_entries.size() >= m_capacity)
        m_entries.erase(std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
            return a.second.expires < b.second.expires;
        }));
}

}  // namespace qxmembership
