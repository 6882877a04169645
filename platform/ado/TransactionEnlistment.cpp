// Enlists connections in the object context's transaction: installs the connection
// broker when the library loads. Inside a transaction, the first Open of a connection
// string opens a physical connection, begins a database transaction on it and enlists it
// under the string; every later Open of the same string in that transaction shares it.
// The transaction's end commits or rolls it back. Outside a transaction Open proceeds as
// usual and each connection commits as it goes.
#include "platform/ado/ConnectionBroker.h"
#include "platform/context/ObjectContext.h"
#include "platform/context/Transaction.h"

namespace platform::ado {

namespace {

class EnlistedConnection : public context::TransactionResource {
public:
    explicit EnlistedConnection(std::shared_ptr<ProviderConnection> physical) : m_physical(std::move(physical)) {}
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
    std::shared_ptr<ProviderConnection> m_physical;
};

std::shared_ptr<ProviderConnection> enlist(const ConnectionString& cs, int32_t connectionTimeout)
{
    auto transaction = context::currentTransaction();
    if (!transaction)
        return nullptr;
    auto resource = transaction->resource(cs.text(), [&] {
        auto physical = openProviderConnection(cs, connectionTimeout);
        physical->begin(adXactReadCommitted);
        return std::make_shared<EnlistedConnection>(std::move(physical));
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
