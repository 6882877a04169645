// The catalog authorisation queries on a generated tree of 1,000 and of 10,000 nodes
// with 1,000 users, on SQLite with the real catalog schema. Each query is timed against
// the plain look-up it cannot do without: one connection opened, one node row read by
// its key, the connection closed (BM_PlainNodeLookup). The queries open their own
// connections and walk the tree a statement per ancestor, so their cost is counted in
// such look-ups; it should grow with the depth of the tree (the walks) or the size of
// the answer, never with the size of the tree.
//
// The tree has nine top-level nodes and ten children per node (node i's parent is
// i / 10): the walks start on the last full level, the fourth of the 10,000-node tree
// and the third of the 1,000-node one. Users: every tenth has the whole catalog
// (every twentieth view-only); the others a folder on the second level and, view-only,
// one of its children; USERNODE holds the expansion of every grant.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>
#include <vector>

#include "components/pellion/CatalogConnection.h"
#include "components/pellion/catalog/Catalog.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/SafeArray.h"

namespace ado = platform::ado;

namespace {

constexpr int kUsers = 1000;

int parentOf(int node) { return node < 10 ? 0 : node / 10; }
int depthOf(int node) { return node < 10 ? 1 : depthOf(parentOf(node)) + 1; }
std::string user(int k) { return "user" + std::to_string(k); }

class Batch {
public:
    Batch(std::shared_ptr<ado::Connection> cn, std::string head) : m_cn(std::move(cn)), m_head(std::move(head)) {}
    ~Batch() { flush(); }
    void add(const std::string& values)
    {
        m_sql += (m_count++ == 0 ? m_head + " VALUES (" : ", (") + values + ")";
        if (m_count == 500)
            flush();
    }
    void flush()
    {
        if (m_count)
            m_cn->Execute(m_sql);
        m_sql.clear();
        m_count = 0;
    }

private:
    std::shared_ptr<ado::Connection> m_cn;
    std::string m_head, m_sql;
    int m_count = 0;
};

struct Tree {
    std::filesystem::path dir;
    std::string connectionString;
    int nodes = 0;
    std::vector<int> deepNodes;  // nodes on the lowest level, for the walks

    explicit Tree(int nodeCount) : nodes(nodeCount)
    {
        dir = std::filesystem::temp_directory_path() /
              ("catalog-bench-" + std::to_string(::getpid()) + "-" + std::to_string(nodeCount));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "catalog.db").close();
        connectionString = "Provider=SQLite;Data Source=" + (dir / "catalog.db").string();
        std::string create = std::string("'") + PORTALIX_DB_BIN + "' create catalog '" + connectionString + "' >/dev/null";
        if (std::system(create.c_str()) != 0)
            throw std::runtime_error("portalix-db could not create the catalog database");

        auto cn = ado::Connection::create();
        cn->Open(connectionString);
        cn->BeginTrans();
        cn->Execute("INSERT INTO CATALOG (CATALOGNAME, ACTIVE, APPROVALCATALOG) VALUES (N'Generated', 1, 0)");
        std::map<int, std::vector<int>> children;
        {
            Batch batch(cn, "INSERT INTO CATALOGNODE (CATALOGID, PARENTNODEID, NODENAME, SEQUENCE, NODETYPE)");
            for (int node = 1; node <= nodes; ++node) {
                int parent = parentOf(node);
                if (parent)
                    children[parent].push_back(node);
                batch.add("1, " + (parent ? std::to_string(parent) : std::string("NULL")) + ", N'Node " +
                          std::to_string(node) + "', " + std::to_string(node % 10) + ", 0");
            }
        }
        int bottom = depthOf(nodes - 1);  // the last full level
        for (int node = 1; node <= nodes; ++node)
            if (depthOf(node) == bottom)
                deepNodes.push_back(node);

        auto subtree = [&](int top) {
            std::vector<int> out{top};
            for (size_t i = 0; i < out.size(); ++i)
                for (int child : children[out[i]])
                    out.push_back(child);
            return out;
        };
        Batch grants(cn, "INSERT INTO CATALOGNODEBYUSER (CATALOGID, USERID, ISPROFILE, NODEID, PARENTNODEID, LEVEL, VIEWONLY)");
        Batch userNodes(cn, "INSERT INTO USERNODE (CATALOGID, USERID, NODEID)");
        for (int k = 0; k < kUsers; ++k) {
            std::string u = "N'" + user(k) + "'";
            std::vector<int> visible;
            if (k % 10 == 0) {
                grants.add("1, " + u + ", 0, NULL, NULL, 0, " + (k % 20 == 0 ? "1" : "0"));
                for (int node = 1; node <= nodes; ++node)
                    visible.push_back(node);
            } else {
                int folder = 10 + (k * 7) % 90;  // second level
                int child = children[folder].empty() ? folder : children[folder][k % children[folder].size()];
                grants.add("1, " + u + ", 0, " + std::to_string(folder) + ", " + std::to_string(parentOf(folder)) +
                           ", 2, 0");
                if (child != folder)
                    grants.add("1, " + u + ", 0, " + std::to_string(child) + ", " + std::to_string(folder) + ", 3, 1");
                visible = subtree(folder);
            }
            for (int node : visible)
                userNodes.add("1, " + u + ", " + std::to_string(node));
        }
        grants.flush();
        userNodes.flush();
        cn->CommitTrans();
        cn->Close();
    }
    ~Tree() { std::filesystem::remove_all(dir); }
};

Tree& tree(int nodes)
{
    static std::map<int, std::unique_ptr<Tree>> trees;
    auto& t = trees[nodes];
    if (!t)
        t = std::make_unique<Tree>(nodes);
    pellion::catalogConnectionVariable() = t->connectionString;
    return *t;
}

// The user and deep node of the i-th call: a user with a folder grant walks the whole
// path to the top; one in ten has the catalog.
std::pair<std::string, int> callOf(const Tree& t, size_t i)
{
    int k = static_cast<int>(i % kUsers);
    return {user(k), t.deepNodes[(i * 7919) % t.deepNodes.size()]};
}

void BM_PlainNodeLookup(benchmark::State& state)
{
    Tree& t = tree(static_cast<int>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        auto cn = ado::Connection::create();
        cn->Open(pellion::CatalogConnectionString(), "", "");
        auto rs = ado::Recordset::create();
        rs->Open(platform::Variant("SELECT CATALOGID, PARENTNODEID FROM CATALOGNODE WHERE NODEID = " +
                                   std::to_string(callOf(t, i++).second) + " "),
                 platform::Variant(cn), ado::adOpenForwardOnly, ado::adLockReadOnly, ado::adCmdText);
        benchmark::DoNotOptimize(rs->GetFields()->Item(0)->Value());
        cn->Close();
    }
}

template <class Body>
void run(benchmark::State& state, Body body)
{
    Tree& t = tree(static_cast<int>(state.range(0)));
    pellion::Catalog catalog;
    size_t i = 0;
    for (auto _ : state) {
        auto [u, node] = callOf(t, i++);
        body(catalog, u, node);
    }
}

void BM_IsAuthorizedCatalogNode(benchmark::State& state)
{
    run(state, [](pellion::Catalog& c, const std::string& u, int node) {
        benchmark::DoNotOptimize(c.IsAuthorizedCatalogNode(u, node));
    });
}
void BM_IsViewOnlyCatalogNodeEx(benchmark::State& state)
{
    run(state, [](pellion::Catalog& c, const std::string& u, int node) {
        benchmark::DoNotOptimize(c.IsViewOnlyCatalogNodeEx(u, node));
    });
}
void BM_IsOrderCatalogNodeEx(benchmark::State& state)
{
    run(state, [](pellion::Catalog& c, const std::string& u, int node) {
        benchmark::DoNotOptimize(c.IsOrderCatalogNodeEx(u, node));
    });
}
void BM_GetTopAuthorizedLevel(benchmark::State& state)
{
    run(state, [](pellion::Catalog& c, const std::string& u, int) { benchmark::DoNotOptimize(c.GetTopAuthorizedLevel(1, u)); });
}
void BM_GetUserTopLevelCatalogNodes(benchmark::State& state)
{
    run(state, [](pellion::Catalog& c, const std::string& u, int) {
        benchmark::DoNotOptimize(c.GetUserTopLevelCatalogNodes(u, 1));
    });
}
void BM_GetUserCatalogNodesByLevel0(benchmark::State& state)
{
    // The catalog's top-level nodes for a user with the whole catalog.
    run(state, [](pellion::Catalog& c, const std::string&, int) {
        benchmark::DoNotOptimize(c.GetUserCatalogNodesByLevel(user(0), 1, 0));
    });
}
void BM_GetAllUserAuthorizedCatalogNodes(benchmark::State& state)
{
    // Users with a folder grant: 11 nodes of the 1,000-node tree, 111 of the 10,000.
    run(state, [](pellion::Catalog& c, const std::string& u, int) {
        benchmark::DoNotOptimize(c.GetAllUserAuthorizedCatalogNodes(u == user(0) ? user(1) : u));
    });
}

// The rebuild of one user's USERNODE rows through TCatalog (its own transaction, as a
// page calls it): user0 holds the whole catalog, user1 a second-level folder (11 nodes
// of the 1,000, 111 of the 10,000). Against it: the same rows deleted and inserted
// back in one statement each.
void BM_PopulateUserNodes(benchmark::State& state)
{
    tree(static_cast<int>(state.range(0)));
    platform::ObjectPtr writer = platform::CreateObject("Pellion.TCatalog");
    std::string who = user(static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(writer->call("PopulateUserNodes", who));
}

// True the first time a user's rows are asked for in a tree.
bool rowsSaved(const Tree& t, const std::string& who)
{
    static std::set<std::pair<const Tree*, std::string>> done;
    return done.insert({&t, who}).second;
}

void BM_SameRowsInOneStatement(benchmark::State& state)
{
    Tree& t = tree(static_cast<int>(state.range(0)));
    std::string who = user(static_cast<int>(state.range(1)));
    auto cn = ado::Connection::create();
    cn->Open(t.connectionString);
    // The user's rows kept aside once, so the statement is short and the same each time.
    std::string saved = "USERNODE_SAVED_" + who;
    if (rowsSaved(t, who)) {
        cn->Execute("CREATE TABLE " + saved + " (CATALOGID INT, USERID NVARCHAR(50), NODEID INT)");
        cn->Execute("INSERT INTO " + saved + " (CATALOGID, USERID, NODEID) SELECT CATALOGID, USERID, NODEID FROM "
                    "USERNODE WHERE USERID = N'" + who + "'");
    }
    std::string insert = "INSERT INTO USERNODE (CATALOGID, USERID, NODEID) SELECT CATALOGID, USERID, NODEID FROM " + saved;
    for (auto _ : state) {
        cn->BeginTrans();
        cn->Execute("DELETE FROM USERNODE WHERE USERID=N'" + who + "' ");
        cn->Execute(insert);
        cn->CommitTrans();
    }
    cn->Close();
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    auto us = benchmark::kMicrosecond;
    struct Named {
        const char* name;
        void (*fn)(benchmark::State&);
    };
    const Named all[] = {
        {"BM_PlainNodeLookup", BM_PlainNodeLookup},
        {"BM_IsAuthorizedCatalogNode", BM_IsAuthorizedCatalogNode},
        {"BM_IsViewOnlyCatalogNodeEx", BM_IsViewOnlyCatalogNodeEx},
        {"BM_IsOrderCatalogNodeEx", BM_IsOrderCatalogNodeEx},
        {"BM_GetTopAuthorizedLevel", BM_GetTopAuthorizedLevel},
        {"BM_GetUserTopLevelCatalogNodes", BM_GetUserTopLevelCatalogNodes},
        {"BM_GetUserCatalogNodesByLevel0", BM_GetUserCatalogNodesByLevel0},
        {"BM_GetAllUserAuthorizedCatalogNodes", BM_GetAllUserAuthorizedCatalogNodes},
    };
    // Each query on both sizes one after the other, so a drift of the machine's speed
    // hits both alike; each tree is built once, on first use.
    for (const auto& b : all)
        for (int nodes : {1000, 10000})
            benchmark::RegisterBenchmark(b.name, b.fn)->Arg(nodes)->Unit(us)->UseRealTime();
    for (int who : {0, 1})
        for (int nodes : {1000, 10000}) {
            benchmark::RegisterBenchmark("BM_PopulateUserNodes", BM_PopulateUserNodes)
                ->Args({nodes, who})->Unit(us)->UseRealTime();
            benchmark::RegisterBenchmark("BM_SameRowsInOneStatement", BM_SameRowsInOneStatement)
                ->Args({nodes, who})->Unit(us)->UseRealTime();
        }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
