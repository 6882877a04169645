#include <gtest/gtest.h>

#include <vector>

#include "platform/automation/ClassRegistry.h"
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
