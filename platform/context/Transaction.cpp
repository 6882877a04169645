#include "platform/context/Transaction.h"

#include "platform/automation/Error.h"

namespace platform::context {

Transaction::~Transaction()
{
    if (m_state == State::Active) {
        try {
            abort();
        } catch (...) {
            // A destructor cannot report; the database drops the open transaction itself.
        }
    }
}

std::shared_ptr<TransactionResource> Transaction::find(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [k, r] : m_resources)
        if (k == key)
            return r;
    return nullptr;
}

std::shared_ptr<TransactionResource> Transaction::resource(
    const std::string& key, const std::function<std::shared_ptr<TransactionResource>()>& open)
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::Active)
        throw Error(err::E_FAIL, "Portalix", "The transaction has already ended.");
    for (const auto& [k, r] : m_resources)
        if (k == key)
            return r;
    auto r = open();
    if (r)
        m_resources.emplace_back(key, r);
    return r;
}

void Transaction::complete()
{
    std::unique_lock lock(m_mutex);
    if (m_state != State::Active)
        return;
    if (m_doomed) {
        lock.unlock();
        abort();
        return;
    }
    auto resources = std::move(m_resources);
    m_resources.clear();
    m_state = State::Committed;
    lock.unlock();
    for (size_t i = 0; i < resources.size(); ++i) {
        try {
            resources[i].second->commit();
        } catch (...) {
            m_state = State::Aborted;
            // The failing one too: a database that refused the commit (a deferred
            // constraint on SQLite) may keep its transaction open, and what a later
            // statement on the same connection did would end with it.
            for (size_t j = i; j < resources.size(); ++j) {
                try {
                    resources[j].second->rollback();
                } catch (...) {
                }
            }
            throw;
        }
    }
}

void Transaction::abort()
{
    std::unique_lock lock(m_mutex);
    if (m_state != State::Active)
        return;
    auto resources = std::move(m_resources);
    m_resources.clear();
    m_state = State::Aborted;
    lock.unlock();
    for (auto& [key, r] : resources) {
        try {
            r->rollback();
        } catch (...) {
            // Keep rolling back the others; the database drops the rest on close.
        }
    }
}

}  // namespace platform::context
