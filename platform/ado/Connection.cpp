// The connection: opening through the broker and the per-thread reuse, statements and
// transactions.
#include "platform/ado/Connection.h"

#include <algorithm>

#include "platform/ado/ConnectionBroker.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Raise.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/dialect/Dialect.h"
#include "platform/automation/Conversions.h"

namespace platform::ado {

namespace {
const char* connectionSource = "ADODB.Connection";

[[noreturn]] void closedConnection()
{
    raise(hr::InvalidConnection, connectionSource,
          "The connection cannot be used to perform this operation. It is either closed or invalid in this context.");
}
}  // namespace

std::shared_ptr<Connection> Connection::create() { return std::make_shared<Connection>(); }

Connection::Connection() : m_errors(std::make_shared<Errors>()) {}

Connection::~Connection()
{
    if (m_provider)
        try {
            Close();
        } catch (...) {
        }
}

void Connection::setConnectionString(std::string_view text)
{
    if (m_provider)
        raise(hr::ObjectOpen, connectionSource, "Operation is not allowed when the object is open.");
    m_connectionString = std::string(text);
}

void Connection::setConnectionTimeout(int32_t seconds)
{
    if (m_provider)
        raise(hr::ObjectOpen, connectionSource, "Operation is not allowed when the object is open.");
    if (seconds < 0)
        raise(hr::InvalidArgument, connectionSource, "ConnectionTimeout cannot be negative.");
    m_connectionTimeout = seconds;
}

void Connection::setCommandTimeout(int32_t seconds)
{
    if (seconds < 0)
        raise(hr::InvalidArgument, connectionSource, "CommandTimeout cannot be negative.");
    m_commandTimeout = seconds;
    if (m_provider && !m_enlisted)
        m_provider->setCommandTimeout(seconds);
}

void Connection::setCursorLocation(CursorLocationEnum location)
{
    if (location != adUseClient && location != adUseServer && location != adUseNone)
        raise(hr::InvalidArgument, connectionSource, "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.");
    m_cursorLocation = location == adUseNone ? adUseServer : location;
}

void Connection::setIsolationLevel(IsolationLevelEnum level) { m_isolationLevel = level; }

std::string Connection::Provider() const
{
    if (m_connectionString.empty())
        return "SQLite";
    try {
        auto p = ConnectionString::parse(m_connectionString).provider();
        return p.empty() ? "SQLite" : p;
    } catch (const platform::Error&) {
        return {};
    }
}

ProviderConnection& Connection::provider() const
{
    if (!m_provider)
        closedConnection();
    return *m_provider;
}

std::unique_ptr<ProviderStatement> Connection::prepare(std::string_view text, bool withRowIdentity)
{
    auto& physical = provider();
    if (m_enlisted && dialect::isTransactionStatement(text))
        raise(hr::InvalidTransaction, connectionSource,
              "The connection is enlisted in a transaction of the object context; a statement cannot begin, "
              "commit or roll back a transaction on it.");
    return physical.prepare(text, withRowIdentity);
}

void Connection::Open(std::string_view connectionString, std::string_view, std::string_view, int32_t)
{
    if (m_provider)
        raise(hr::ObjectOpen, connectionSource, "Operation is not allowed when the object is open.");
    if (!connectionString.empty())
        m_connectionString = std::string(connectionString);
    try {
        auto cs = ConnectionString::parse(m_connectionString);
        std::shared_ptr<ProviderConnection> physical = enlistedConnection(cs, m_connectionTimeout);
        m_enlisted = physical != nullptr;
        if (!physical)
            physical = ConnectionPool::take(m_connectionString);
        if (!physical)
            physical = openProviderConnection(cs, m_connectionTimeout);
        if (!m_enlisted)
            physical->setCommandTimeout(m_commandTimeout);
        m_provider = std::move(physical);
        m_openedWith = m_connectionString;
        m_transactionLevel = 0;
    } catch (const platform::Error& e) {
        m_enlisted = false;
        record(e);
        throw;
    }
}

void Connection::Close()
{
    if (!m_provider)
        raise(hr::ObjectClosed, connectionSource, "Operation is not allowed when the object is closed.");
    auto recordsets = std::move(m_recordsets);
    m_recordsets.clear();
    for (auto& weak : recordsets)
        if (auto rs = std::static_pointer_cast<Recordset>(weak.lock()))
            rs->connectionClosing();
    auto physical = std::move(m_provider);
    m_provider.reset();
    m_transactionLevel = 0;
    if (m_enlisted) {
        m_enlisted = false;  // the broker ends the transaction and keeps the connection
        return;
    }
    ConnectionPool::give(m_openedWith, std::move(physical));
}

std::shared_ptr<Recordset> Connection::Execute(std::string_view commandText, int32_t* recordsAffected, int32_t options)
{
    if (!m_provider)
        closedConnection();
    int32_t type = options == -1 ? adCmdUnspecified : (options & ~(adAsyncExecute | adAsyncFetch | adExecuteNoRecords | 0x40));
    std::string text(commandText);
    if (type == adCmdTable || type == adCmdTableDirect)
        text = "SELECT * FROM " + text;
    std::unique_ptr<ProviderStatement> st;
    try {
        st = prepare(text, false);
    } catch (const platform::Error& e) {
        record(e);
        throw;
    }
    auto rs = Recordset::create();
    rs->setCursorLocation(m_cursorLocation);
    rs->setSource(text);
    int64_t affected = 0;
    rs->openStatement(std::static_pointer_cast<Connection>(shared_from_this()), std::move(st), &affected);
    if (recordsAffected)
        *recordsAffected = static_cast<int32_t>(affected);
    if (options != -1 && (options & adExecuteNoRecords))
        return nullptr;
    return rs;
}

int32_t Connection::BeginTrans()
{
    if (!m_provider)
        closedConnection();
    if (m_enlisted)
        raise(hr::InvalidTransaction, connectionSource,
              "The connection is enlisted in a transaction of the object context; it cannot begin its own.");
    if (m_transactionLevel > 0 || m_provider->inTransaction())
        raise(static_cast<int32_t>(0x8004D013), connectionSource, "Only one transaction can be active on this session.");
    try {
        m_provider->begin(m_isolationLevel);
    } catch (const platform::Error& e) {
        record(e);
        throw;
    }
    m_transactionLevel = 1;
    return m_transactionLevel;
}

void Connection::CommitTrans()
{
    if (!m_provider)
        closedConnection();
    if (m_enlisted || m_transactionLevel == 0)
        raise(hr::InvalidTransaction, connectionSource, "No transaction is active.");
    try {
        m_provider->commit();
    } catch (const platform::Error& e) {
        record(e);
        throw;
    }
    m_transactionLevel = 0;
}

void Connection::RollbackTrans()
{
    if (!m_provider)
        closedConnection();
    if (m_enlisted || m_transactionLevel == 0)
        raise(hr::InvalidTransaction, connectionSource, "No transaction is active.");
    m_transactionLevel = 0;
    try {
        if (m_provider->inTransaction())
            m_provider->rollback();
    } catch (const platform::Error& e) {
        record(e);
        throw;
    }
}

void Connection::record(const platform::Error& e)
{
    m_errors->record(e);
    if (!m_transactionEndedHandler || !m_provider)
        return;
    auto ended = m_provider->endedTransaction();
    if (ended && ended != m_endedTransactionHeard) {
        m_endedTransactionHeard = ended;
        m_transactionEndedHandler(*ended);
    }
}

void Connection::attach(const std::shared_ptr<Recordset>& recordset)
{
    std::erase_if(m_recordsets, [](const std::weak_ptr<Object>& w) { return w.expired(); });
    for (auto& w : m_recordsets)
        if (w.lock().get() == recordset.get())
            return;
    m_recordsets.push_back(recordset);
}

void Connection::detach(const Recordset* recordset)
{
    std::erase_if(m_recordsets, [recordset](const std::weak_ptr<Object>& w) {
        auto p = w.lock();
        return !p || p.get() == recordset;
    });
}

const DispatchTable& Connection::dispatchTable() const
{
    using E = DispatchTable::Entry<Connection>;
    using K = InvokeKind;
    auto last = [](Args& a) -> const Variant& { return a.required(a.count() - 1); };
    auto none = [](auto&& f) {
        return [f](Connection& c, Args& a) {
            f(c, a);
            return Variant();
        };
    };
    static const DispatchTable table = DispatchTable::of<Connection>({
        E{"ConnectionString", K::PropertyGet, 0, [](Connection& c, Args&) { return Variant(c.ConnectionString()); }, 0},
        E{"ConnectionString", K::PropertyPut, 1,
          none([last](Connection& c, Args& a) { c.setConnectionString(CStr(last(a))); }), 0},
        E{"CommandTimeout", K::PropertyGet, 0, [](Connection& c, Args&) { return Variant(c.CommandTimeout()); }},
        E{"CommandTimeout", K::PropertyPut, 1,
          none([last](Connection& c, Args& a) { c.setCommandTimeout(CLng(last(a))); })},
        E{"ConnectionTimeout", K::PropertyGet, 0, [](Connection& c, Args&) { return Variant(c.ConnectionTimeout()); }},
        E{"ConnectionTimeout", K::PropertyPut, 1,
          none([last](Connection& c, Args& a) { c.setConnectionTimeout(CLng(last(a))); })},
        E{"Version", K::PropertyGet, 0, [](Connection& c, Args&) { return Variant(c.Version()); }},
        E{"Close", K::Method, 0, none([](Connection& c, Args&) { c.Close(); })},
        E{"Execute", K::Method, 3,
          [](Connection& c, Args& a) {
              int32_t affected = 0;
              auto rs = c.Execute(CStr(a.required(0)), &affected, a.isMissing(2) ? -1 : CLng(a[2]));
              if (a.count() > 1 && !a.isMissing(1))
                  a.ref(1) = Variant(affected);
              return rs ? Variant(rs) : Variant::nothing();
          }},
        E{"BeginTrans", K::Method, 0, [](Connection& c, Args&) { return Variant(c.BeginTrans()); }},
        E{"CommitTrans", K::Method, 0, none([](Connection& c, Args&) { c.CommitTrans(); })},
        E{"RollbackTrans", K::Method, 0, none([](Connection& c, Args&) { c.RollbackTrans(); })},
        E{"Open", K::Method, 4, none([](Connection& c, Args& a) {
              c.Open(a.isMissing(0) ? std::string() : CStr(a[0]), a.isMissing(1) ? std::string() : CStr(a[1]),
                     a.isMissing(2) ? std::string() : CStr(a[2]), a.isMissing(3) ? -1 : CLng(a[3]));
          })},
        E{"Errors", K::PropertyGet, 0, [](Connection& c, Args&) { return Variant(c.GetErrors()); }},
        E{"IsolationLevel", K::PropertyGet, 0,
          [](Connection& c, Args&) { return Variant(int32_t(c.IsolationLevel())); }},
        E{"IsolationLevel", K::PropertyPut, 1, none([last](Connection& c, Args& a) {
              c.setIsolationLevel(static_cast<IsolationLevelEnum>(CLng(last(a))));
          })},
        E{"CursorLocation", K::PropertyGet, 0,
          [](Connection& c, Args&) { return Variant(int32_t(c.CursorLocation())); }},
        E{"CursorLocation", K::PropertyPut, 1, none([last](Connection& c, Args& a) {
              c.setCursorLocation(static_cast<CursorLocationEnum>(CLng(last(a))));
          })},
        E{"State", K::PropertyGet, 0, [](Connection& c, Args&) { return Variant(int32_t(c.State())); }},
        E{"Provider", K::PropertyGet, 0, [](Connection& c, Args&) { return Variant(c.Provider()); }},
    });
    return table;
}

}  // namespace platform::ado
