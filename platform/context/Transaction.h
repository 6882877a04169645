// Transaction: one transaction of the object context, spanning every database connection
// opened inside it.
//
// Resources (a physical database connection with its database transaction open) enlist
// under a key, the connection string, so later opens of the same string share them. The
// transaction ends once: commit when nobody doomed it, rollback otherwise. There is no
// two-phase commit: with two databases enlisted, a failure while committing the second
// after the first committed is reported but cannot undo the first.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::context {

class TransactionResource {
public:
    virtual ~TransactionResource() = default;
    virtual void commit() = 0;
    virtual void rollback() = 0;
};

class Transaction {
public:
    enum class State { Active, Committed, Aborted };

    Transaction() = default;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // A transaction dropped while active rolls back.
    ~Transaction();

    // The resource enlisted under key, or the one `open` makes and enlists. Raises when
    // the transaction has ended.
    std::shared_ptr<TransactionResource> resource(const std::string& key,
                                                  const std::function<std::shared_ptr<TransactionResource>()>& open);
    std::shared_ptr<TransactionResource> find(const std::string& key) const;

    void doom() { m_doomed = true; }
    bool doomed() const { return m_doomed; }
    State state() const { return m_state; }

    // Commits every resource when not doomed, else rolls every resource back. A failing
    // commit rolls back its own resource and those not yet committed, and raises the failure.
    void complete();
    void abort();

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::shared_ptr<TransactionResource>>> m_resources;
    bool m_doomed = false;
    State m_state = State::Active;
};

}  // namespace platform::context
