// Connections opened inside an object-context transaction share one physical connection
// per connection string and commit or roll back with the transaction: a refused write
// of a collaborator dooms what its caller wrote, and nothing on the connection ends the
// transaction from the side.
#include "platform/ado/tests/AdoTestSupport.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/ado/Command.h"
#include "platform/automation/Conversions.h"
#include "platform/context/ObjectContext.h"

using namespace platform;
using namespace platform::ado;
using namespace platform::context;

namespace {

std::string g_connectionString;

// Writes one product row through a connection of its own, then votes.
class ProductWriter : public Object {
public:
    std::string className() const override { return "ProductWriter"; }
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<ProductWriter>;
        static const DispatchTable t = DispatchTable::of<ProductWriter>({
            E{"Write", InvokeKind::Method, 2,
              [](ProductWriter&, Args& a) {
                  auto cn = Connection::create();
                  cn->Open(g_connectionString);
                  cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('" + a[0].asString() + "')");
                  cn->Close();
                  if (a[1].asBool())
                      GetObjectContext()->SetComplete();
                  else
                      GetObjectContext()->SetAbort();
                  return Variant();
              }},
            // A refused statement inside the transaction, then a write that must still count.
            E{"WriteAfterFailure", InvokeKind::Method, 0,
              [](ProductWriter&, Args&) {
                  auto cn = Connection::create();
                  cn->Open(g_connectionString);
                  cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('before')");
                  try {
                      cn->Execute("INSERT INTO NO_SUCH_TABLE (NAME) VALUES ('x')");
                  } catch (const Error&) {
                  }
                  cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('after')");
                  GetObjectContext()->SetComplete();
                  return Variant();
              }},
            // Writes and leaves the vote to the transaction's root; answers IsInTransaction.
            E{"WriteWithoutVote", InvokeKind::Method, 1,
              [](ProductWriter&, Args& a) {
                  auto cn = Connection::create();
                  cn->Open(g_connectionString);
                  cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('" + a[0].asString() + "')");
                  cn->Close();
                  return Variant(GetObjectContext()->IsInTransaction());
              }},
            // Writes a row and votes as told; answers the identity of the last row inserted on
            // the physical connection before the write, and of the row it wrote.
            E{"WriteAndTell", InvokeKind::Method, 2,
              [](ProductWriter&, Args& a) {
                  auto cn = Connection::create();
                  cn->Open(g_connectionString);
                  int64_t before = cn->provider().lastInsertIdentity();
                  cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('" + a[0].asString() + "')");
                  int64_t written = cn->provider().lastInsertIdentity();
                  cn->Close();
                  if (a[1].asBool())
                      GetObjectContext()->SetComplete();
                  else
                      GetObjectContext()->SetAbort();
                  return Variant(std::to_string(before) + "," + std::to_string(written));
              }},
            // Writes, has a collaborator write and vote, then reads what both wrote.
            E{"WriteBoth", InvokeKind::Method, 1,
              [](ProductWriter&, Args& a) {
                  auto cn = Connection::create();
                  cn->Open(g_connectionString);
                  cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('root')");
                  ObjectPtr other = GetObjectContext()->CreateInstance("AdoTest.ProductWriter");
                  other->call("Write", "collaborator", a[0]);
                  auto rs = cn->Execute("SELECT count(*) FROM PRODUCT");
                  int32_t seen = CLng(rs->GetFields()->Item(int32_t(0))->Value());
                  cn->Close();
                  GetObjectContext()->SetComplete();
                  return Variant(seen);
              }},
        });
        return t;
    }
};

ClassRegistration writer({"AdoTest.ProductWriter", "", TransactionAttribute::Required, ThreadingModel::Apartment,
                          [] { return std::make_shared<ProductWriter>(); }});

// A root that keeps what it opens across its calls: a collaborator made on its first
// call, a connection.
class Keeper : public Object {
public:
    ObjectPtr child;
    std::shared_ptr<Connection> kept;

    std::string className() const override { return "Keeper"; }
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<Keeper>;
        static const DispatchTable t = DispatchTable::of<Keeper>({
            // Has the kept collaborator write (voting as told: -1 not at all), then votes abort.
            E{"WriteThroughKeptChild", InvokeKind::Method, 2,
              [](Keeper& k, Args& a) {
                  if (!k.child)
                      k.child = GetObjectContext()->CreateInstance("AdoTest.ProductWriter");
                  Variant inTransaction = CLng(a[1]) < 0 ? k.child->call("WriteWithoutVote", a[0])
                                                         : (k.child->call("Write", a[0], CLng(a[1]) != 0), Variant(true));
                  GetObjectContext()->SetAbort();
                  return inTransaction;
              }},
            // Runs each statement on an enlisted connection, a recordset and a command over
            // it; answers the error numbers, then votes abort.
            E{"TryStatements", InvokeKind::Method, 1,
              [](Keeper&, Args& a) {
                  auto cn = Connection::create();
                  cn->Open(g_connectionString);
                  cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('before')");
                  std::string numbers;
                  auto tried = [&](const std::function<void()>& f) {
                      int32_t number = 0;
                      try {
                          f();
                      } catch (const Error& e) {
                          number = e.number();
                      }
                      char buf[16];
                      std::snprintf(buf, sizeof buf, "%08X ", static_cast<uint32_t>(number));
                      numbers += buf;
                  };
                  const std::string text = a[0].asString();
                  tried([&] { cn->Execute(text); });
                  tried([&] { Recordset::create()->Open(Variant(text), Variant(ObjectPtr(cn))); });
                  tried([&] {
                      auto command = Command::create();
                      command->setActiveConnection(cn);
                      command->setCommandText(text);
                      command->Execute();
                  });
                  cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('after')");
                  GetObjectContext()->SetAbort();
                  return Variant(numbers);
              }},
            // Writes a child row whose parent is missing, which its deferred constraint finds
            // only at the commit, on a connection the object keeps.
            E{"BreakOnCommit", InvokeKind::Method, 0,
              [](Keeper& k, Args&) {
                  k.kept = Connection::create();
                  k.kept->Open(g_connectionString);
                  k.kept->Execute("INSERT INTO CHILD (ID, PARENTID) VALUES (1, 99)");
                  GetObjectContext()->SetComplete();
                  return Variant();
              }},
            E{"WriteOnKeptConnection", InvokeKind::Method, 1,
              [](Keeper& k, Args& a) {
                  k.kept->Execute("INSERT INTO PRODUCT (NAME) VALUES ('" + a[0].asString() + "')");
                  GetObjectContext()->SetComplete();
                  return Variant();
              }},
        });
        return t;
    }
};

ClassRegistration keeper({"AdoTest.Keeper", "", TransactionAttribute::Required, ThreadingModel::Apartment,
                          [] { return std::make_shared<Keeper>(); }});

class EnlistmentTest : public adotest::Database {
protected:
    void SetUp() override
    {
        Database::SetUp();
        g_connectionString = connectionString();
    }
};

INSTANTIATE_TEST_SUITE_P(Providers, EnlistmentTest, adotest::providers, adotest::providerName);

TEST_P(EnlistmentTest, ACollaboratorsAbortRollsBackEveryWriteOfTheTransaction)
{
    auto root = CreateObject("AdoTest.ProductWriter");
    EXPECT_EQ(CLng(root->call("WriteBoth", false)), 2);  // both rows visible inside the transaction
    root.reset();
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "0");
}

TEST_P(EnlistmentTest, CompleteVotesCommitEveryWriteOfTheTransaction)
{
    auto root = CreateObject("AdoTest.ProductWriter");
    EXPECT_EQ(CLng(root->call("WriteBoth", true)), 2);
    root.reset();
    EXPECT_EQ(scalar("SELECT group_concat(NAME) FROM (SELECT NAME FROM PRODUCT ORDER BY NAME) AS s"),
              "collaborator,root");
}

TEST_P(EnlistmentTest, AFailingStatementLeavesTheTransactionUsable)
{
    CreateObject("AdoTest.ProductWriter")->call("WriteAfterFailure");
    EXPECT_EQ(scalar("SELECT group_concat(NAME) FROM (SELECT NAME FROM PRODUCT ORDER BY NAME) AS s"),
              "after,before");
}

TEST_P(EnlistmentTest, TransactionStatementsOnAnEnlistedConnectionAreRefusedBeforeTheyRun)
{
    const char* statements[] = {
        "COMMIT TRANSACTION",
        "commit",
        "COMMIT WORK;",
        "/* the end */ COMMIT TRAN",
        "ROLLBACK TRANSACTION",
        "rollback work",
        "BEGIN TRANSACTION",
        "BEGIN TRAN named",
        "SAVE TRANSACTION point",
    };
    for (const char* statement : statements) {
        auto root = CreateObject("AdoTest.Keeper");
        // Execute, Recordset.Open and Command.Execute each refuse it as BeginTrans is refused.
        EXPECT_EQ(CStr(root->call("TryStatements", statement)), "8004D00E 8004D00E 8004D00E ") << statement;
        root.reset();
        EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "0") << statement;
    }
    // Outside a transaction the same statements are the connection's own.
    auto cn = open();
    cn->Execute("BEGIN TRANSACTION");
    cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('own')");
    cn->Execute("ROLLBACK TRANSACTION");
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "0");
}

TEST_P(EnlistmentTest, AKeptCollaboratorWritesInTheRootsTransactionOfEachCall)
{
    // The collaborator's vote: none, commit, abort. The root votes abort in every call.
    for (int32_t vote : {-1, 1, 0}) {
        auto root = CreateObject("AdoTest.Keeper");
        for (int call = 1; call <= 3; ++call) {
            std::string name = "call" + std::to_string(call);
            EXPECT_TRUE(CBool(root->call("WriteThroughKeptChild", name, vote))) << name << ", vote " << vote;
            EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "0") << name << ", vote " << vote;
        }
    }
}

TEST_P(EnlistmentTest, ACommitThatFailsLeavesNoTransactionOpenOnAKeptConnection)
{
    exec("CREATE TABLE PARENT (ID INT PRIMARY KEY)");
    exec("CREATE TABLE CHILD (ID INT PRIMARY KEY, PARENTID INT REFERENCES PARENT (ID) DEFERRABLE INITIALLY DEFERRED)");
    auto root = CreateObject("AdoTest.Keeper");
    EXPECT_EQ(adotest::raisedNumber([&] { root->call("BreakOnCommit"); }), hr::IntegrityViolation);
    // The next write on the kept connection is not swallowed by the failed transaction, and
    // another writer is not locked out.
    root->call("WriteOnKeptConnection", "after");
    exec("INSERT INTO PRODUCT (NAME) VALUES ('other')");
    root.reset();
    EXPECT_EQ(scalar("SELECT group_concat(NAME) FROM (SELECT NAME FROM PRODUCT ORDER BY NAME) AS s"), "after,other");
    EXPECT_EQ(scalar("SELECT count(*) FROM CHILD"), "0");
}

// A transaction ends and leaves its connection to the next one on the thread, which goes
// on with what the connection knows instead of connecting and learning the database anew;
// what the first one did ends with it, committed or rolled back.
TEST_P(EnlistmentTest, ATransactionGoesOnWithTheConnectionTheLastOneLeft)
{
    std::vector<std::string> told;
    for (bool vote : {false, true, true})
        told.push_back(CStr(CreateObject("AdoTest.ProductWriter")
                                ->call("WriteAndTell", "call" + std::to_string(told.size()), vote)));
    for (size_t i = 1; i < told.size(); ++i) {
        const std::string last = told[i - 1].substr(told[i - 1].find(',') + 1);
        EXPECT_NE(last, "0");
        EXPECT_EQ(told[i].substr(0, told[i].find(',')), last) << told[i - 1] << " then " << told[i];
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "2");
}

TEST_P(EnlistmentTest, OutsideATransactionEachConnectionCommitsAsItGoes)
{
    auto cn = open();
    EXPECT_FALSE(cn->enlisted());
    cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('direct')");
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "1");
}

}  // namespace
