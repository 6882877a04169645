// The tool's database: one platform::ado::Connection. Statements go through
// Connection.Execute exactly as a component sends them, so the dialect translation and
// the comparison rules of the provider apply to what an administrator types.
#include <algorithm>
#include <cctype>

#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "tools/portalix-db/Database.h"

namespace portalixdb {

namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Names come from our own schema files, but keep them to what a name may hold so that
// the text built from them can never be more than a name.
bool plainName(const std::string& name)
{
    // An empty name is refused. Otherwise only letters, digits and '_' pass: "item_2" is accepted,
    // "a;b" or "a'b" are refused.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// This implements Database over one open Connection. The provider name, kept in lower case,
// chooses the catalog queries that differ between SQLite and PostgreSQL.
class AdoDatabase : public Database {
public:
    explicit AdoDatabase(const std::string& connectionString)
        : m_connection(platform::ado::Connection::create())
    {
        m_connection->Open(connectionString);
        // Lower case lets the comparisons below ignore how the provider spells its own name.
        m_provider = lower(m_connection->Provider());
    }

    // The connection is closed only if it is still open. Every exception is swallowed, because one
    // escaping a destructor would end the program.
    ~AdoDatabase() override
    {
        try {
            if (m_connection->State() == platform::ado::adStateOpen)
                m_connection->Close();
        } catch (...) {
            // Closing rolls back what is open; nothing more can be done here.
        }
    }

    // A statement that returns no open recordset reports only its affected count, which stays -1
    // if the provider does not set it. Otherwise the sink gets the column names once and then one
    // call per row, in recordset order.
    void execute(const std::string& sql, ResultSink& sink) override
    {
        int32_t affected = -1;
        std::shared_ptr<platform::ado::Recordset> rs = m_connection->Execute(sql, &affected);
        if (!rs || rs->State() != platform::ado::adStateOpen) {
            sink.rowsAffected(affected);
            return;
        }
        const std::shared_ptr<platform::ado::Fields>& fields = rs->GetFields();
        int32_t count = fields->Count();
        std::vector<std::string> names;
        names.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            names.push_back(fields->Item(i)->Name());
        sink.columns(names);
        // One vector of values is reused for every row, so the sink must copy values it wants to
        // keep.
        std::vector<platform::Variant> values(static_cast<size_t>(count));
        while (!rs->AtEOF()) {
            for (int32_t i = 0; i < count; ++i)
                values[static_cast<size_t>(i)] = fields->Item(i)->Value();
            sink.row(values);
            rs->MoveNext();
        }
        rs->Close();
    }

    // Gives the column names of a table, or nullopt when the table cannot be queried. A name that
    // fails plainName throws instead of giving nullopt.
    std::optional<std::vector<std::string>> tableColumns(const std::string& table) override
    {
        if (!plainName(table))
            throw platform::Error(platform::err::E_INVALIDARG, "portalix-db", "not a table name: " + table);
        std::shared_ptr<platform::ado::Recordset> rs;
        try {
            // WHERE 0=1 returns no rows but still describes the columns.
            rs = m_connection->Execute("SELECT * FROM " + table + " WHERE 0=1");
        } catch (const platform::Error&) {
            return std::nullopt;
        }
        std::vector<std::string> names;
        const std::shared_ptr<platform::ado::Fields>& fields = rs->GetFields();
        for (int32_t i = 0; i < fields->Count(); ++i)
            names.push_back(fields->Item(i)->Name());
        rs->Close();
        return names;
    }

    // Lowering both sides makes the comparison case-insensitive. Only SQLite and PostgreSQL are
    // known; any other provider throws. Because plainName excludes quotes, the name cannot end the
    // string literal early.
    bool indexExists(const std::string& index) override
    {
        if (!plainName(index))
            throw platform::Error(platform::err::E_INVALIDARG, "portalix-db", "not an index name: " + index);
        std::string sql;
        if (m_provider == "sqlite")
            sql = "SELECT name FROM sqlite_master WHERE type = 'index' AND LOWER(name) = '" + lower(index) + "'";
        else if (m_provider == "postgresql")
            sql = "SELECT indexname FROM pg_indexes WHERE LOWER(indexname) = '" + lower(index) + "'";
        else
            throw platform::Error(platform::err::E_FAIL, "portalix-db",
                                  "cannot look up indexes on provider " + m_connection->Provider());
        std::shared_ptr<platform::ado::Recordset> rs = m_connection->Execute(sql);
        bool found = !rs->AtEOF();
        rs->Close();
        return found;
    }

    // For PostgreSQL, the answer is whether the event trigger named portalix_definitions exists.
    bool announcesDefinitionChanges() override
    {
        if (m_provider != "postgresql")
            return true;  // SQLite prepares a statement anew after any connection changed the schema
        std::shared_ptr<platform::ado::Recordset> rs =
            m_connection->Execute("SELECT COUNT(*) FROM pg_event_trigger WHERE evtname = 'portalix_definitions'");
        // COUNT(*) comes back as a variant; CLng turns it into an integer.
        bool found = platform::CLng(rs->GetFields()->Item(int32_t(0))->Value()) > 0;
        rs->Close();
        return found;
    }

    // The transaction calls go straight to the connection.
    void beginTransaction() override { m_connection->BeginTrans(); }
    void commitTransaction() override { m_connection->CommitTrans(); }
    void rollbackTransaction() override { m_connection->RollbackTrans(); }

private:
    std::shared_ptr<platform::ado::Connection> m_connection;
    std::string m_provider;
};

}  // namespace

// When createIfMissing is set and the provider is SQLite without its own Create setting,
// "Create=True" is appended. Trailing spaces and semicolons are cut first, so that no empty
// segment is left: "Provider=SQLite;Data Source=a.db; " becomes "Provider=SQLite;Data
// Source=a.db;Create=True". Other providers get the string unchanged.
std::unique_ptr<Database> openDatabase(const std::string& connectionString, bool createIfMissing)
{
    std::string text = connectionString;
    if (createIfMissing) {
        platform::ado::ConnectionString cs = platform::ado::ConnectionString::parse(connectionString);
        if (lower(cs.provider()) == "sqlite" && !cs.get("Create")) {
            while (!text.empty() && (text.back() == ' ' || text.back() == ';'))
                text.pop_back();
            text += ";Create=True";
        }
    }
    return std::make_unique<AdoDatabase>(text);
}

}  // namespace portalixdb
