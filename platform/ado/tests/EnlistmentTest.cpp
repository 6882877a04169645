// Connections opened inside an object-context transaction share one physical connection
// per connection string and commit or roll back with the transaction: a refused write
// of a collaborator dooms what its caller wrote.
#include "platform/ado/tests/AdoTestSupport.h"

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

TEST_P(EnlistmentTest, OutsideATransactionEachConnectionCommitsAsItGoes)
{
    auto cn = open();
    EXPECT_FALSE(cn->enlisted());
    cn->Execute("INSERT INTO PRODUCT (NAME) VALUES ('direct')");
    EXPECT_EQ(scalar("SELECT count(*) FROM PRODUCT"), "1");
}

}  // namespace
