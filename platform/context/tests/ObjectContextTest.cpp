#include <gtest/gtest.h>

#include <vector>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/context/Intrinsics.h"
#include "platform/context/ObjectContext.h"
#include "platform/context/ObjectControl.h"

using namespace platform;
using namespace platform::context;

namespace {

// A resource that records how its transaction ended.
struct Journal : TransactionResource {
    std::vector<std::string>* log;
    std::string name;
    Journal(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void commit() override { log->push_back(name + " commit"); }
    void rollback() override { log->push_back(name + " rollback"); }
};

std::vector<std::string> g_log;

// A resource whose commit fails, as a database's does when a deferred constraint breaks.
struct RefusingJournal : Journal {
    using Journal::Journal;
    void commit() override
    {
        log->push_back(name + " refuses");
        throw Error(err::E_FAIL, "Test", "refused");
    }
};

void enlist(const std::string& key)
{
    auto tx = currentTransaction();
    ASSERT_TRUE(tx);
    tx->resource(key, [&] { return std::make_shared<Journal>(&g_log, key); });
}

// Writes into "db" and votes as told; creates a collaborator through its context.
class Writer : public Object, public ObjectControl {
public:
    int activations = 0, deactivations = 0, state = 0;
    ObjectPtr kept;  // survives deactivation, as a member the class does not reset
    std::string className() const override { return "Writer"; }
    void Activate() override { ++activations; }
    void Deactivate() override
    {
        ++deactivations;
        state = 0;
    }
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<Writer>;
        static const DispatchTable t = DispatchTable::of<Writer>({
            E{"Write", InvokeKind::Method, 2,
              [](Writer& w, Args& a) {
                  enlist(a[0].asString());
                  w.state = 1;
                  if (a[1].asBool())
                      GetObjectContext()->SetComplete();
                  else
                      GetObjectContext()->SetAbort();
                  return Variant();
              }},
            // Writes, lets a collaborator of the given class write and vote, then votes itself.
            E{"WriteBoth", InvokeKind::Method, 3,
              [](Writer&, Args& a) {
                  enlist("catalog");
                  ObjectPtr other = GetObjectContext()->CreateInstance(a[0].asString());
                  other->call("Write", "catalog", a[1]);
                  if (a.isMissing(2) || a[2].asBool())
                      GetObjectContext()->SetComplete();
                  else
                      GetObjectContext()->SetAbort();
                  return Variant();
              }},
            // Keeps a collaborator of the given class made on the first call, has it write
            // and votes as told; answers whether the collaborator was in a transaction.
            E{"WriteThroughKept", InvokeKind::Method, 2,
              [](Writer& w, Args& a) {
                  if (!w.kept)
                      w.kept = GetObjectContext()->CreateInstance(a[0].asString());
                  Variant inTransaction = w.kept->call("InTransaction");
                  w.kept->call("WriteIfInTransaction", "catalog");
                  if (a[1].asBool())
                      GetObjectContext()->SetComplete();
                  else
                      GetObjectContext()->SetAbort();
                  return inTransaction;
              }},
            E{"WriteIfInTransaction", InvokeKind::Method, 1,
              [](Writer&, Args& a) {
                  if (currentTransaction())
                      enlist(a[0].asString());
                  return Variant();
              }},
            E{"AbortThenComplete", InvokeKind::Method, 0,
              [](Writer&, Args&) {
                  enlist("common");
                  GetObjectContext()->SetAbort();
                  GetObjectContext()->SetComplete();
                  return Variant();
              }},
            E{"State", InvokeKind::PropertyGet, 0, [](Writer& w, Args&) { return Variant(w.state); }},
            E{"InTransaction", InvokeKind::Method, 0,
              [](Writer&, Args&) { return Variant(GetObjectContext()->IsInTransaction()); }},
            E{"Session", InvokeKind::Method, 0,
              [](Writer&, Args&) { return GetObjectContext()->Item("Session"); }},
        });
        return t;
    }
};

ClassInfo writerClass(const char* progId, TransactionAttribute tx)
{
    return ClassInfo{progId, "", tx, ThreadingModel::Apartment, [] { return std::make_shared<Writer>(); }};
}

ClassRegistration r1(writerClass("Test.Required", TransactionAttribute::Required));
ClassRegistration r2(writerClass("Test.RequiresNew", TransactionAttribute::RequiresNew));
ClassRegistration r3(writerClass("Test.Supported", TransactionAttribute::Supported));
ClassRegistration r4(writerClass("Test.NotSupported", TransactionAttribute::NotSupported));

class ObjectContextTest : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
};

}  // namespace

TEST_F(ObjectContextTest, AbortVoteOfACollaboratorRollsBackTheWholeTransaction)
{
    auto root = CreateObject("Test.Required");
    root->call("WriteBoth", "Test.Required", false);
    EXPECT_EQ(g_log, (std::vector<std::string>{"catalog rollback"}));
}

TEST_F(ObjectContextTest, CompleteVotesCommitOnceAtTheRootsEnd)
{
    auto root = CreateObject("Test.Required");
    root->call("WriteBoth", "Test.Supported", true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"catalog commit"}));
}

TEST_F(ObjectContextTest, RequiresNewIsIsolatedFromItsCallersTransaction)
{
    auto root = CreateObject("Test.Required");
    // The collaborator's own transaction commits on its vote; the caller's aborts after it.
    root->call("WriteBoth", "Test.RequiresNew", true, false);
    EXPECT_EQ(g_log, (std::vector<std::string>{"catalog commit", "catalog rollback"}));
}

TEST_F(ObjectContextTest, VoteEndsTheActivationAndResetsState)
{
    auto object = CreateObject("Test.Required");
    auto& writer = dynamic_cast<Writer&>(*object);
    object->call("Write", "common", true);
    EXPECT_EQ(writer.deactivations, 1);
    EXPECT_EQ(object->get("State").asLong(), 0);
    object->call("Write", "common", true);  // a fresh transaction for the next call
    EXPECT_EQ(g_log, (std::vector<std::string>{"common commit", "common commit"}));
    EXPECT_EQ(writer.activations, 2);
}

TEST_F(ObjectContextTest, TheLastVoteOfACallDecides)
{
    auto object = CreateObject("Test.Required");
    object->call("Write", "common", false);
    EXPECT_EQ(g_log, (std::vector<std::string>{"common rollback"}));
    g_log.clear();
    object->call("AbortThenComplete");
    EXPECT_EQ(g_log, (std::vector<std::string>{"common commit"}));
}

TEST_F(ObjectContextTest, RootReleasedWithoutVoteCommits)
{
    {
        auto object = CreateObject("Test.Required");
        object->call("InTransaction");
        auto tx = std::dynamic_pointer_cast<ObjectContext>(object->contextBinding())->transaction();
        tx->resource("x", [] { return std::make_shared<Journal>(&g_log, "x"); });
    }
    EXPECT_EQ(g_log, (std::vector<std::string>{"x commit"}));
}

TEST_F(ObjectContextTest, AKeptCollaboratorRunsInTheRootsTransactionOfEachCall)
{
    for (const char* attribute : {"Test.Required", "Test.Supported"}) {
        g_log.clear();
        auto root = CreateObject("Test.Required");
        EXPECT_TRUE(CBool(root->call("WriteThroughKept", attribute, false))) << attribute;
        EXPECT_TRUE(CBool(root->call("WriteThroughKept", attribute, false))) << attribute;
        EXPECT_TRUE(CBool(root->call("WriteThroughKept", attribute, true))) << attribute;
        EXPECT_EQ(g_log, (std::vector<std::string>{"catalog rollback", "catalog rollback", "catalog commit"}))
            << attribute;
    }
}

TEST_F(ObjectContextTest, BetweenTheRootsTransactionsACollaboratorSaysWhereItRuns)
{
    // Called on its own then: one that merely supports a transaction runs in none, one
    // that requires one runs in its own; neither claims the root's ended one.
    auto root = CreateObject("Test.Required");
    root->call("WriteThroughKept", "Test.Supported", true);
    ObjectPtr supported = dynamic_cast<Writer&>(*root).kept;
    EXPECT_FALSE(CBool(supported->call("InTransaction")));
    root->call("WriteThroughKept", "Test.Supported", true);  // and in the root's next one again
    EXPECT_EQ(g_log, (std::vector<std::string>{"catalog commit", "catalog commit"}));

    g_log.clear();
    auto other = CreateObject("Test.Required");
    other->call("WriteThroughKept", "Test.Required", true);
    ObjectPtr required = dynamic_cast<Writer&>(*other).kept;
    EXPECT_TRUE(CBool(required->call("InTransaction")));
    required->call("Write", "common", true);  // its own transaction, committed by its vote
    EXPECT_EQ(g_log, (std::vector<std::string>{"catalog commit", "common commit"}));
}

TEST_F(ObjectContextTest, ACommitThatFailsRollsBackItsOwnResourceAndThoseAfterIt)
{
    Transaction tx;
    tx.resource("a", [] { return std::make_shared<Journal>(&g_log, "a"); });
    tx.resource("b", [] { return std::make_shared<RefusingJournal>(&g_log, "b"); });
    tx.resource("c", [] { return std::make_shared<Journal>(&g_log, "c"); });
    EXPECT_THROW(tx.complete(), Error);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a commit", "b refuses", "b rollback", "c rollback"}));
    EXPECT_EQ(tx.state(), Transaction::State::Aborted);
}

TEST_F(ObjectContextTest, AttributesDecideTheTransaction)
{
    EXPECT_TRUE(CreateObject("Test.Required")->call("InTransaction").asBool());
    EXPECT_FALSE(CreateObject("Test.Supported")->call("InTransaction").asBool());
    EXPECT_FALSE(CreateObject("Test.NotSupported")->call("InTransaction").asBool());
}

TEST_F(ObjectContextTest, OutsideAContextThereIsNoObjectContext)
{
    EXPECT_EQ(GetObjectContext(), nullptr);
    EXPECT_EQ(currentTransaction(), nullptr);
}

TEST_F(ObjectContextTest, ItemAnswersTheRequestsIntrinsicObjects)
{
    auto object = CreateObject("Test.NotSupported");
    EXPECT_TRUE(object->call("Session").isObject());
    EXPECT_EQ(object->call("Session").asObject(), nullptr);
    auto session = CreateObject("Test.NotSupported");
    RequestScope scope(Intrinsics{{}, {}, {}, Variant(session), {}});
    EXPECT_EQ(object->call("Session").asObject(), session);
}
