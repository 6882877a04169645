// TranslationCache: translations by statement text, least recently used dropped first.
//
// Statements carry their values as literals, so the number of distinct texts grows without
// end in a long-running process; the cache keeps a bounded number of them, none longer than
// 64 KiB. Safe to use from several threads.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/ado/dialect/Dialect.h"

namespace platform::ado::dialect {

class TranslationCache {
public:
    explicit TranslationCache(size_t capacity) : m_capacity(capacity) {}

    std::shared_ptr<const Translation> find(const std::string& key);
    void insert(const std::string& key, std::shared_ptr<const Translation> value);
    void clear();

private:
    using Entry = std::pair<std::string, std::shared_ptr<const Translation>>;
    size_t m_capacity;
    std::mutex m_mutex;
    std::list<Entry> m_order;  // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> m_index;
};

}  // namespace platform::ado::dialect
