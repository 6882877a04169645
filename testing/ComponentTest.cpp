#include "testing/ComponentTest.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <libpq-fe.h>

#include "outside/qxmembership/MemberStore.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "testing/PostgresCluster.h"
#include "testing/RealPart.h"
#include "testing/SchemaTool.h"

namespace portalix::test {

namespace fs = std::filesystem;

namespace {

const char* const databases[] = {"catalog", "common"};

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the tests of one program share: a temporary folder holding the seeded template
// databases and the installation folder, removed when the program ends.
class Workspace {
public:
    static Workspace& instance()
    {
        static Workspace w;
        return w;
    }

    const fs::path& home() const { return m_home; }

    // The SQLite templates, made on first use; empty, or why they could not be made.
    std::string sqliteTemplates()
    {
        std::lock_guard lock(m_mutex);
        if (!m_sqliteDone) {
            m_sqliteDone = true;
            m_sqliteWhy = m_dir.empty() ? "cannot make a temporary folder" : std::string();
            for (const char* db : databases)
                if (m_sqliteWhy.empty())
                    m_sqliteWhy = seed(db, sqliteConnectionString(m_dir / "template", db));
        }
        return m_sqliteWhy;
    }

    // The PostgreSQL templates "catalog_seed" and "common_seed" on the private cluster.
    std::string postgresTemplates(PostgresCluster*& cluster)
    {
        std::lock_guard lock(m_mutex);
        std::string why;
        cluster = PostgresCluster::instance(why);
        if (!cluster)
            return "the PostgreSQL cluster did not start: " + why;
        if (!m_postgresDone) {
            m_postgresDone = true;
            for (const char* db : databases) {
                if (!m_postgresWhy.empty())
                    break;
                std::string name = std::string(db) + "_seed";
                if (!cluster->psql("DROP DATABASE IF EXISTS " + name) || !cluster->psql("CREATE DATABASE " + name))
                    m_postgresWhy = "cannot create the database " + name;
                else
                    m_postgresWhy = seed(db, cluster->connectionString(name));
            }
        }
        return m_postgresWhy;
    }

    // Replaces the databases "catalog" and "common" by copies of their templates, over
    // one connection kept for the purpose (a process per statement costs more than the copy).
    std::string copyPostgresTemplates(PostgresCluster& cluster)
    {
        std::lock_guard lock(m_mutex);
        if (!m_admin || PQstatus(m_admin) != CONNECTION_OK) {
            if (m_admin)
                PQfinish(m_admin);
            m_admin = PQconnectdb(cluster.libpqConnectionString().c_str());
            if (PQstatus(m_admin) != CONNECTION_OK)
                return std::string("cannot connect to the cluster: ") + PQerrorMessage(m_admin);
        }
        for (const char* db : databases) {
            std::string name(db);
            // FILE_COPY: for databases this small a copy of the files beats one WAL record per block.
            for (std::string sql : {"DROP DATABASE IF EXISTS " + name + " WITH (FORCE)",
                                    "CREATE DATABASE " + name + " TEMPLATE " + name + "_seed STRATEGY FILE_COPY"}) {
                PGresult* r = PQexec(m_admin, sql.c_str());
                bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
                PQclear(r);
                if (!ok)
                    return sql + " failed: " + PQerrorMessage(m_admin);
            }
        }
        return {};
    }

    static std::string sqliteConnectionString(const fs::path& folder, const std::string& db)
    {
        return "Provider=SQLite;Data Source=" + (folder / (db + ".db")).string();
    }

    fs::path templateFile(const std::string& db) const { return m_dir / "template" / (db + ".db"); }

private:
    Workspace()
    {
        std::string tmpl = (fs::temp_directory_path() / "portalix-components-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            return;
        m_dir = tmpl;
        m_home = m_dir / "home";
        fs::create_directories(m_dir / "template");
    }
    ~Workspace()
    {
        if (m_admin)
            PQfinish(m_admin);
        if (!m_dir.empty()) {
            std::error_code ec;
            fs::remove_all(m_dir, ec);
        }
    }

    // Makes the schema with portalix-db, loads the test data, and adds the users to the
    // common database; empty, or what failed with the tool's own words.
    std::string seed(const std::string& db, const std::string& connectionString)
    {
        fs::path log = m_dir / ("portalix-db-" + db + ".log");
        std::string data = std::string(PORTALIX_TEST_SEED_DIR) + "/" + db + ".sql";
        auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
        std::string tool = quoted(schemaToolProgram());
        std::string output = " >" + quoted(log.string()) + " 2>&1";
        if (std::system((tool + " create " + db + " " + quoted(connectionString) + output).c_str()) != 0)
            return "portalix-db create " + db + " failed: " + readFile(log);
        if (std::system((tool + " sql " + quoted(connectionString) + " <" + quoted(data) + output).c_str()) != 0)
            return "loading " + data + " failed: " + readFile(log);
        if (db == "common") {
            try {
                addUsers(connectionString);
            } catch (const platform::Error& e) {
                platform::ado::ConnectionPool::clear();
                return "cannot add the membership users: " + e.description();
            }
        }
        // Nothing may keep the template open: PostgreSQL copies only a database no one uses.
        platform::ado::ConnectionPool::clear();
        return {};
    }

    static void addUsers(const std::string& connectionString)
    {
        qxmembership::MemberStore store(connectionString);
        store.create({"abuyer", "",
                      {{"GIVENNAME", "Anna"}, {"SURNAME", "Keller"}, {"EMAIL", "anna.keller@helvetia.example"},
                       {"EMPLOYEENUMBER", "E100"}, {"BUSINESSPARTNERID", "4"}, {"ADMINOFFICE", "Bern Head Office"},
                       {"PUROFFICE", "Freiburg Purchasing"}, {"SPENDLIMIT", "5000"}, {"LOCALE", "2055"},
                       {"REQUISITIONERROLE", "1"}, {"BUYERROLE", "1"}, {"BUYERMANAGER", "mapprover"}},
                      {2}},
                     fixturePassword);
        store.create({"mapprover", "",
                      {{"GIVENNAME", "Marco"}, {"SURNAME", "Rossi"}, {"EMAIL", "marco.rossi@helvetia.example"},
                       {"EMPLOYEENUMBER", "E200"}, {"BUSINESSPARTNERID", "4"}, {"ADMINOFFICE", "Bern Head Office"},
                       {"APPROVERLIMIT", "20000"}, {"APPROVERROLE", "1"}, {"LOCALE", "2055"}},
                      {4}},
                     fixturePassword);
        store.create({"alpenblick", "",
                      {{"GIVENNAME", "Lena"}, {"SURNAME", "Huber"}, {"EMAIL", "orders@alpenblick.example"},
                       {"COMPANYNAME", "Alpenblick Büromaterial AG"}, {"BUSINESSPARTNERID", "1"},
                       {"EXTERNALROLE", "1"}, {"LOCALE", "2055"}},
                      {6}},
                     fixturePassword);
    }

    std::mutex m_mutex;
    fs::path m_dir;
    fs::path m_home;
    bool m_sqliteDone = false;
    std::string m_sqliteWhy;
    bool m_postgresDone = false;
    std::string m_postgresWhy;
    PGconn* m_admin = nullptr;
};

std::string postgresConnectionString(const std::string& db)
{
    std::string why;
    PostgresCluster* cluster = PostgresCluster::instance(why);
    return cluster ? cluster->connectionString(db) : std::string();
}

void writeConfiguration(const fs::path& home, const ComponentDatabases& dbs)
{
    std::ofstream(home / "config" / "QxServer.ini")
        << "[CONNECTIONS]\n"
        << "PellionConnection_ConnectionString=" << dbs.connectionString("catalog") << "\n"
        << "CorvbaseConnection_ConnectionString=" << dbs.connectionString("common") << "\n";
    std::ofstream(home / "config" / "server.ini") << "[CONNECTIONSTRINGS]\n"
                                                   << "Pellion=" << dbs.connectionString("catalog") << "\n";
}

}  // namespace

std::string ComponentDatabases::prepare(Provider provider)
{
    m_provider = provider;
    Workspace& w = Workspace::instance();
    if (w.home().empty())
        return "cannot make a temporary folder";
    // Connections this thread pooled belong to the databases about to be replaced.
    platform::ado::ConnectionPool::clear();
    if (provider == Provider::SQLite) {
        if (std::string why = w.sqliteTemplates(); !why.empty())
            return why;
    } else {
        PostgresCluster* cluster = nullptr;
        if (std::string why = w.postgresTemplates(cluster); !why.empty())
            return why;
        if (std::string why = w.copyPostgresTemplates(*cluster); !why.empty())
            return why;
    }
    std::error_code ec;
    fs::remove_all(w.home(), ec);
    fs::create_directories(w.home() / "config", ec);
    fs::create_directories(w.home() / "var", ec);
    if (ec)
        return "cannot make the installation folder " + w.home().string() + ": " + ec.message();
    if (provider == Provider::SQLite)
        for (const char* db : databases)
            if (!fs::copy_file(w.templateFile(db), w.home() / "var" / (std::string(db) + ".db"), ec))
                return "cannot copy the " + std::string(db) + " database: " + ec.message();
    ::setenv("PORTALIX_HOME", w.home().c_str(), 1);
    writeConfiguration(w.home(), *this);
    return {};
}

std::string ComponentDatabases::connectionString(const std::string& database) const
{
    if (m_provider == Provider::PostgreSQL)
        return postgresConnectionString(database);
    return Workspace::sqliteConnectionString(home() / "var", database);
}

std::filesystem::path ComponentDatabases::home() const { return Workspace::instance().home(); }

std::vector<std::string> ComponentDatabases::rows(const std::string& database, const std::string& sql,
                                                  const std::string& separator, const std::string& nullText) const
{
    auto c = platform::ado::Connection::create();
    c->Open(connectionString(database));
    auto rs = c->Execute(sql);
    std::vector<std::string> out;
    for (; !rs->AtEOF(); rs->MoveNext()) {
        std::string row;
        for (int i = 0; i < rs->GetFields()->Count(); ++i) {
            const auto& v = rs->GetFields()->Item(int32_t(i))->Value();
            row += (i ? separator : "") + (v.isNull() ? nullText : platform::CStr(v));
        }
        out.push_back(row);
    }
    rs->Close();
    c->Close();
    return out;
}

std::string ComponentDatabases::scalar(const std::string& database, const std::string& sql) const
{
    auto r = rows(database, sql);
    if (r.empty())
        return {};
    return r.front().substr(0, r.front().find('|'));
}

void ComponentDatabases::execute(const std::string& database, const std::string& sql) const
{
    auto c = platform::ado::Connection::create();
    c->Open(connectionString(database));
    c->Execute(sql);
    c->Close();
}

namespace {
std::string providerText(Provider p) { return p == Provider::SQLite ? "SQLite" : "PostgreSQL"; }
}  // namespace

void ComponentTest::SetUp()
{
    if (std::string why = dbs.prepare(Provider::SQLite); !why.empty())
        PORTALIX_REAL_PART_UNAVAILABLE("The seeded SQLite databases", why);
}

void ComponentTest::TearDown() { platform::ado::ConnectionPool::clear(); }

void ComponentProvidersTest::SetUp()
{
    if (std::string why = dbs.prepare(GetParam()); !why.empty())
        PORTALIX_REAL_PART_UNAVAILABLE("The seeded " + providerText(GetParam()) + " databases", why);
}

void ComponentProvidersTest::TearDown() { platform::ado::ConnectionPool::clear(); }

std::string providerName(const ::testing::TestParamInfo<Provider>& info) { return providerText(info.param); }

void PrintTo(Provider provider, std::ostream* os) { *os << providerText(provider); }

void onFreshThread(const std::function<void()>& body)
{
    std::exception_ptr failure;
    std::thread t([&] {
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    t.join();
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const platform::Error& e) {
        ADD_FAILURE() << "error " << std::hex << e.number() << ": " << e.description();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "exception: " << e.what();
    } catch (...) {
        ADD_FAILURE() << "an unknown exception";
    }
}

}  // namespace portalix::test
