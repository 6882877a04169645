// Enlists connections in the object context's transaction: installs the connection
// broker when the library loads. Inside a transaction, the first Open of a connection
// string takes an idle physical connection of the string from the pool (or opens one),
// begins a database transaction on it and enlists it under the string; every later Open of
// the same string in that transaction shares it. The transaction's end commits or rolls it
// back and leaves it in the pool, so the next transaction goes on with what the connection
// knows (its prepared statements, the tables' descriptions) instead of opening and
// learning the database anew. Outside a transaction Open proceeds as usual and each
// connection commits as it goes.
#include "platform/ado/ConnectionBroker.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/context/ObjectContext.h"
#include "platform/context/Transaction.h"

namespace platform::ado {

namespace {

class EnlistedConnection : public context::TransactionResource {
public:
    EnlistedConnection(std::string key, std::shared_ptr<ProviderConnection> physical)
        : m_key(std::move(key)), m_physical(std::move(physical))
    {
    }
    // The transaction has ended (committed or rolled back) when it lets its resources go:
    // the pool takes the connection back once no Connection object holds it any more, and
    // ends whatever is still open on it first.
    ~EnlistedConnection() override
    {
        try {
            ConnectionPool::give(m_key, std::move(m_physical));
        } catch (...) {
        }
    }
    void commit() override
    {
        if (m_physical->inTransaction())
            m_physical->commit();
    }
    void rollback() override
    {
        if (m_physical->inTransaction())
            m_physical->rollback();
    }
    const std::shared_ptr<ProviderConnection>& physical() const { return m_physical; }

private:
    std::string m_key;
    std::shared_ptr<ProviderConnection> m_physical;
};

std::shared_ptr<ProviderConnection> enlist(const ConnectionString& cs, int32_t connectionTimeout)
{
    auto transaction = context::currentTransaction();
    if (!transaction)
        return nullptr;
    auto resource = transaction->resource(cs.text(), [&] {
        auto physical = ConnectionPool::take(cs.text());
        if (!physical)
            physical = openProviderConnection(cs, connectionTimeout);
        physical->begin(adXactReadCommitted);
        return std::make_shared<EnlistedConnection>(cs.text(), std::move(physical));
    });
    auto enlisted = std::dynamic_pointer_cast<EnlistedConnection>(resource);
    return enlisted ? enlisted->physical() : nullptr;
}

const bool installed = [] {
    setConnectionBroker(enlist);
    return true;
}();

}  // namespace

}  // namespace platform::ado
