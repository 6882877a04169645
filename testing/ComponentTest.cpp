#include "testing/ComponentTest.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <libpq-fe.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The seeded databases depend on the schema tool, the libraries it loads, the test data
// and this fixture; a change to any of them makes templates under a new key.
std::string templateKey()
{
    std::uint64_t h = 14695981039346656037ull;
    auto add = [&](const std::string& text) {
        for (unsigned char c : text)
            h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;
    };
    for (const char* file : {"catalog.sql", "common.sql"})
        add(readFile(fs::path(PORTALIX_TEST_SEED_DIR) / file));
    add(readFile(fs::path(PORTALIX_TEST_SOURCE_DIR) / "ComponentTest.cpp"));
    std::vector<fs::path> built{schemaToolProgram()};
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(PORTALIX_BUILD_DIR) / "lib", ec))
        built.push_back(entry.path());
    std::sort(built.begin(), built.end());
    for (const auto& file : built) {
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0)
            add(file.string() + "|" + std::to_string(st.st_size) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
                std::to_string(st.st_mtim.tv_nsec));
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// An exclusive lock on a file, released when it goes out of scope (or the process ends).
class FileLock {
public:
    explicit FileLock(const fs::path& file) : m_fd(::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd;
};

// What the tests of one program share: the seeded templates and a temporary installation
// folder, removed when the program ends. The templates are made once per build, by
// whichever program needs them first, and shared by all: SQLite files in the build tree,
// PostgreSQL template databases on the cluster the programs of the build share. Each
// program copies them into databases of its own (named after its process on PostgreSQL),
// so programs running at the same time never meet.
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
            m_sqliteWhy = m_dir.empty() ? "cannot make a temporary folder" : makeSqliteTemplates();
        }
        return m_sqliteWhy;
    }

    // The PostgreSQL templates "catalog_seed_KEY" and "common_seed_KEY" on the shared cluster.
    std::string postgresTemplates(PostgresCluster*& cluster)
    {
        std::lock_guard lock(m_mutex);
        std::string why;
        cluster = sharedCluster(why);
        if (!cluster)
            return "the PostgreSQL cluster did not start: " + why;
        if (!m_postgresDone) {
            m_postgresDone = true;
            m_postgresWhy = makePostgresTemplates(*cluster);
        }
        return m_postgresWhy;
    }

    // Replaces this program's databases by copies of the templates, over one connection
    // kept for the purpose (a process per statement costs more than the copy).
    std::string copyPostgresTemplates(PostgresCluster& cluster)
    {
        std::lock_guard lock(m_mutex);
        if (std::string why = connectAdmin(cluster); !why.empty())
            return why;
        m_postgresMade = true;
        for (const char* db : databases) {
            std::string name = postgresName(db);
            // FILE_COPY: for databases this small a copy of the files beats one WAL record per block.
            for (std::string sql : {"DROP DATABASE IF EXISTS " + name + " WITH (FORCE)",
                                    "CREATE DATABASE " + name + " TEMPLATE " + seedName(db) + " STRATEGY FILE_COPY"})
                if (std::string why = admin(sql); !why.empty())
                    return why;
        }
        return {};
    }

    static std::string sqliteConnectionString(const fs::path& folder, const std::string& db)
    {
        return "Provider=SQLite;Data Source=" + (folder / (db + ".db")).string();
    }

    fs::path templateFile(const std::string& db) const { return m_sqliteTemplates / (db + ".db"); }

    // This program's database on the PostgreSQL cluster.
    static std::string postgresName(const std::string& db) { return db + "_" + std::to_string(::getpid()); }

    static PostgresCluster* sharedCluster(std::string& why) { return PostgresCluster::shared(PORTALIX_BUILD_DIR, why); }

private:
    Workspace()
    {
        std::string tmpl = (fs::temp_directory_path() / "portalix-components-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            return;
        m_dir = tmpl;
        m_home = m_dir / "home";
    }
    ~Workspace()
    {
        if (m_admin) {
            // The shared cluster runs on: this program's databases go with the program.
            if (m_postgresMade && PQstatus(m_admin) == CONNECTION_OK)
                for (const char* db : databases)
                    admin("DROP DATABASE IF EXISTS " + postgresName(db) + " WITH (FORCE)");
            PQfinish(m_admin);
        }
        if (!m_dir.empty()) {
            std::error_code ec;
            fs::remove_all(m_dir, ec);
        }
    }

    std::string makeSqliteTemplates()
    {
        fs::path cache = PORTALIX_TEST_CACHE_DIR;
        std::string key = templateKey();
        m_sqliteTemplates = cache / ("sqlite-" + key);
        std::error_code ec;
        // A folder under its final name is complete: it is made elsewhere and renamed.
        if (fs::exists(m_sqliteTemplates, ec))
            return {};
        fs::create_directories(cache, ec);
        FileLock lock(cache / "lock");
        if (!lock.locked())
            return "cannot lock " + (cache / "lock").string();
        if (fs::exists(m_sqliteTemplates, ec))
            return {};
        fs::path making = cache / ("making-" + std::to_string(::getpid()));
        fs::remove_all(making, ec);
        fs::create_directories(making, ec);
        if (ec)
            return "cannot make the folder " + making.string() + ": " + ec.message();
        for (const char* db : databases)
            if (std::string why = seed(db, sqliteConnectionString(making, db), making); !why.empty())
                return why;
        fs::rename(making, m_sqliteTemplates, ec);
        if (ec)
            return "cannot rename " + making.string() + ": " + ec.message();
        // Templates of earlier builds, and folders of programs that died making them.
        for (const auto& entry : fs::directory_iterator(cache, ec))
            if (entry.is_directory() && entry.path() != m_sqliteTemplates)
                fs::remove_all(entry.path(), ec);
        return {};
    }

    std::string makePostgresTemplates(PostgresCluster& cluster)
    {
        m_seedKey = templateKey();
        if (std::string why = connectAdmin(cluster); !why.empty())
            return why;
        FileLock lock(fs::path(cluster.sharedFolder()) / "seed");
        if (!lock.locked())
            return "cannot lock " + cluster.sharedFolder() + "/seed";
        dropDatabasesOfEndedPrograms();
        for (const char* db : databases) {
            std::string name = seedName(db);
            PGresult* r = PQexec(m_admin, ("SELECT 1 FROM pg_database WHERE datname = '" + name + "'").c_str());
            bool exists = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
            PQclear(r);
            if (exists)
                continue;
            // Made under another name and renamed when complete, as on SQLite.
            std::string making = name + "_making";
            for (std::string sql : {"DROP DATABASE IF EXISTS " + making + " WITH (FORCE)", "CREATE DATABASE " + making})
                if (std::string why = admin(sql); !why.empty())
                    return why;
            if (std::string why = seed(db, cluster.connectionString(making), m_dir); !why.empty())
                return why;
            if (std::string why = admin("ALTER DATABASE " + making + " RENAME TO " + name); !why.empty())
                return why;
        }
        return {};
    }

    // A program killed before its end leaves its databases behind; they go once it is gone
    // (the cluster is private to the tests of this machine, so its process ids are ours).
    void dropDatabasesOfEndedPrograms()
    {
        PGresult* r = PQexec(m_admin, "SELECT datname FROM pg_database WHERE datname ~ '^(catalog|common)_[0-9]+$'");
        std::vector<std::string> names;
        if (PQresultStatus(r) == PGRES_TUPLES_OK)
            for (int i = 0; i < PQntuples(r); ++i)
                names.emplace_back(PQgetvalue(r, i, 0));
        PQclear(r);
        for (const auto& name : names) {
            long long pid = std::strtoll(name.c_str() + name.find('_') + 1, nullptr, 10);
            if (pid > 0 && pid < (1ll << 30) && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                admin("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        }
    }

    std::string seedName(const std::string& db) const { return db + "_seed_" + m_seedKey; }

    std::string connectAdmin(PostgresCluster& cluster)
    {
        if (m_admin && PQstatus(m_admin) == CONNECTION_OK)
            return {};
        if (m_admin)
            PQfinish(m_admin);
        m_admin = PQconnectdb(cluster.libpqConnectionString().c_str());
        if (PQstatus(m_admin) != CONNECTION_OK)
            return std::string("cannot connect to the cluster: ") + PQerrorMessage(m_admin);
        // "does not exist, skipping" and the like are no news to a test's output.
        PQsetNoticeProcessor(m_admin, [](void*, const char*) {}, nullptr);
        return {};
    }

    // Runs a statement over the admin connection; empty, or why it failed.
    std::string admin(const std::string& sql)
    {
        PGresult* r = PQexec(m_admin, sql.c_str());
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return ok ? std::string() : sql + " failed: " + PQerrorMessage(m_admin);
    }

    // Makes the schema with portalix-db, loads the test data, and adds the users to the
    // common database; empty, or what failed with the tool's own words (logged in `logs`).
    std::string seed(const std::string& db, const std::string& connectionString, const fs::path& logs)
    {
        fs::path log = logs / ("portalix-db-" + db + ".log");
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
    fs::path m_sqliteTemplates;
    bool m_sqliteDone = false;
    std::string m_sqliteWhy;
    std::string m_seedKey;
    bool m_postgresDone = false;
    std::string m_postgresWhy;
    bool m_postgresMade = false;
    PGconn* m_admin = nullptr;
};

std::string postgresConnectionString(const std::string& db)
{
    std::string why;
    PostgresCluster* cluster = Workspace::sharedCluster(why);
    return cluster ? cluster->connectionString(Workspace::postgresName(db)) : std::string();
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
