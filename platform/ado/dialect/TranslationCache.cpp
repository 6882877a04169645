// TranslationCache: a mutex-guarded LRU map from statement text to translation.
#include "platform/ado/dialect/TranslationCache.h"

namespace platform::ado::dialect {

std::shared_ptr<const Translation> TranslationCache::find(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    auto it = m_index.find(key);
    if (it == m_index.end())
        return nullptr;
    m_order.splice(m_order.begin(), m_order, it->second);
    return it->second->second;
}

void TranslationCache::insert(const std::string& key, std::shared_ptr<const Translation> value)
{
    // A text this long (a list of thousands of values) is rarely sent twice, and keeping it
    // and its translation would hold memory in proportion: it is translated each time.
    constexpr size_t maxTranslatedTextKept = 64 * 1024;
    if (key.size() > maxTranslatedTextKept)
        return;
    std::lock_guard lock(m_mutex);
    if (m_index.count(key))
        return;
    m_order.emplace_front(key, std::move(value));
    m_index.emplace(m_order.front().first, m_order.begin());
    while (m_order.size() > m_capacity) {
        m_index.erase(m_order.back().first);
        m_order.pop_back();
    }
}

void TranslationCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_index.clear();
    m_order.clear();
}

}  // namespace platform::ado::dialect
