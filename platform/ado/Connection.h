// Connection: an open session with a database, named by a connection string
// ("Provider=SQLite;Data Source=PATH").
//
// Open first asks the connection broker for an enlisted physical connection (inside a
// transaction of the object context), then this thread's idle connections of the same
// string, and opens a new one only when neither has one. Close ends the recordsets still
// reading from it and hands the physical connection back (rolling back a transaction
// left open) unless the broker owns it. Provider failures are recorded in Errors and
// raised with the provider's number and message.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/AdoEnums.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/Provider.h"
#include "platform/automation/Object.h"

namespace platform::ado {

class Recordset;

class Connection : public Object {
public:
    static std::shared_ptr<Connection> create();
    Connection();
    ~Connection() override;
    std::string className() const override { return "Connection"; }
    const DispatchTable& dispatchTable() const override;

    // A missing or empty connection string uses the ConnectionString property.
    void Open(std::string_view connectionString = {}, std::string_view userId = {}, std::string_view password = {},
              int32_t options = -1);
    void Close();
    // Runs a statement; rows come back in a forward-only recordset, other statements give
    // a closed one (none with adExecuteNoRecords). recordsAffected: rows changed.
    std::shared_ptr<Recordset> Execute(std::string_view commandText, int32_t* recordsAffected = nullptr,
                                       int32_t options = -1);
    int32_t BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    ObjectStateEnum State() const { return m_provider ? adStateOpen : adStateClosed; }
    const std::shared_ptr<Errors>& GetErrors() const { return m_errors; }  // Errors
    const std::string& ConnectionString() const { return m_connectionString; }
    void setConnectionString(std::string_view text);
    int32_t ConnectionTimeout() const { return m_connectionTimeout; }
    void setConnectionTimeout(int32_t seconds);
    int32_t CommandTimeout() const { return m_commandTimeout; }
    void setCommandTimeout(int32_t seconds);
    CursorLocationEnum CursorLocation() const { return m_cursorLocation; }
    void setCursorLocation(CursorLocationEnum location);
    IsolationLevelEnum IsolationLevel() const { return m_isolationLevel; }
    void setIsolationLevel(IsolationLevelEnum level);
    std::string Provider() const;
    std::string Version() const { return "2.8"; }

    // Used by Recordset and Command.
    ProviderConnection& provider() const;
    // The provider's statement of a caller's text. On a connection enlisted in a
    // transaction of the object context a transaction statement is refused, as BeginTrans
    // is, before anything runs: the transaction is its owner's to end.
    std::unique_ptr<ProviderStatement> prepare(std::string_view text, bool withRowIdentity);
    // True when the physical connection belongs to the broker's transaction.
    bool enlisted() const { return m_enlisted; }
    // Records a failure in Errors before it travels on.
    void record(const platform::Error& e);
    // Hears the error with which the database ended the open transaction by itself (a full
    // disk, an I/O error), once for each transaction so ended: when the failure it causes
    // is recorded, before that failure reaches the caller's handler.
    void setTransactionEndedHandler(std::function<void(const platform::Error&)> handler)
    {
        m_transactionEndedHandler = std::move(handler);
    }
    void attach(const std::shared_ptr<Recordset>& recordset);
    void detach(const Recordset* recordset);

private:
    std::shared_ptr<ProviderConnection> m_provider;
    std::shared_ptr<Errors> m_errors;
    std::string m_connectionString;
    std::string m_openedWith;
    bool m_enlisted = false;
    int32_t m_transactionLevel = 0;
    int32_t m_connectionTimeout = 15;
    int32_t m_commandTimeout = 30;
    CursorLocationEnum m_cursorLocation = adUseServer;
    IsolationLevelEnum m_isolationLevel = adXactReadCommitted;
    std::vector<std::weak_ptr<Object>> m_recordsets;
    std::function<void(const platform::Error&)> m_transactionEndedHandler;
    std::shared_ptr<const platform::Error> m_endedTransactionHeard;
};

}  // namespace platform::ado
