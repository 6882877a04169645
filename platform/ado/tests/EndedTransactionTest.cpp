// A transaction that SQLite ends by itself: a statement that fills the disk makes it roll the
// whole transaction back. The connection refuses every later statement with that error
// until its caller ends the transaction (a rollback then succeeds, a commit fails with it),
// so nothing written after the database's own rollback survives; the object context's
// transaction ends the same way. The disk is a tmpfs of the test's own.
#include "platform/ado/tests/AdoTestSupport.h"

#include <functional>
#include <string>
#include <vector>

#include "platform/ado/Command.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Parameter.h"
#include "platform/ado/Parameters.h"
#include "platform/automation/Conversions.h"
#include "platform/context/ObjectContext.h"
#include "testing/SmallFileSystem.h"

using namespace platform;
using namespace platform::ado;
using namespace platform::context;

namespace {

constexpr size_t kSmallDiskBytes = 1 << 20;
const std::string kDiskFull = "database or disk is full";

std::string g_fillerConnectionString;

// Rows of 50 KB until one fails, at most 300 (15 MB): the failure's text.
std::string fillDisk(Connection& cn)
{
    const std::string data(50 * 1024, 'x');
    for (int i = 0; i < 300; ++i) {
        std::string failure =
            adotest::raisedText([&] { cn.Execute("INSERT INTO FILLER (DATA) VALUES ('" + data + "')"); });
        if (!failure.empty())
            return failure;
    }
    return "<the disk never filled>";
}

// A row added through a recordset: its NOTE, left out, is read back after the insert.
void addFillerRow(const std::shared_ptr<Connection>& cn, const std::string& data)
{
    auto rs = Recordset::create();
    rs->setActiveConnection(cn);
    rs->Open(Variant("SELECT * FROM FILLER WHERE 0 = 1"), Variant::missing(), adOpenKeyset, adLockOptimistic, -1);
    rs->AddNew();
    rs->GetFields()->Item(std::string_view("DATA"))->setValue(Variant(data));
    rs->Update();
}

// What each kind of statement raises after the failure, one line each.
std::string statementsAfterTheEnd(const std::shared_ptr<Connection>& cn)
{
    const std::vector<std::function<void()>> statements = {
        [&] { cn->Execute("INSERT INTO FILLER (DATA) VALUES ('after')"); },
        [&] { cn->Execute("SELECT COUNT(*) FROM FILLER"); },
        [&] { cn->Execute("UPDATE FILLER SET DATA = 'changed'"); },
        [&] { addFillerRow(cn, "added"); },
        [&] {
            auto command = Command::create();
            command->setActiveConnection(cn);
            command->setCommandText("INSERT INTO FILLER (DATA) VALUES (?)");
            command->GetParameters()->Append(command->CreateParameter("DATA", adVarWChar, adParamInput, 10, "bound"));
            command->Execute();
        },
    };
    std::string raised;
    for (const auto& statement : statements)
        raised += adotest::raisedText(statement) + "\n";
    return raised;
}

std::string linesOf(const std::string& line, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += line + "\n";
    return out;
}

// Fills the disk in the object context's transaction, tries more statements, then votes as
// told. What it saw goes to g_fillerSaw, since a refused commit raises out of the call.
std::string g_fillerSaw;

class DiskFiller : public Object {
public:
    std::string className() const override { return "DiskFiller"; }
    const DispatchTable& dispatchTable() const override
    {
        using E = DispatchTable::Entry<DiskFiller>;
        static const DispatchTable t = DispatchTable::of<DiskFiller>({
            E{"FillAndVote", InvokeKind::Method, 1,
              [](DiskFiller&, Args& a) {
                  auto cn = Connection::create();
                  cn->Open(g_fillerConnectionString);
                  cn->Execute("INSERT INTO FILLER (DATA) VALUES ('before')");
                  g_fillerSaw = fillDisk(*cn) + "\n";
                  g_fillerSaw += statementsAfterTheEnd(cn);
                  if (a[0].asBool())
                      GetObjectContext()->SetComplete();
                  else
                      GetObjectContext()->SetAbort();
                  return Variant();
              }},
            E{"Write", InvokeKind::Method, 0,
              [](DiskFiller&, Args&) {
                  auto cn = Connection::create();
                  cn->Open(g_fillerConnectionString);
                  cn->Execute("INSERT INTO FILLER (DATA) VALUES ('next')");
                  GetObjectContext()->SetComplete();
                  return Variant();
              }},
        });
        return t;
    }
};

ClassRegistration fillerRegistration({"AdoTest.DiskFiller", "", TransactionAttribute::Required, ThreadingModel::Apartment,
                          [] { return std::make_shared<DiskFiller>(); }});

// The SQLite database on a disk of 1 MB.
class EndedTransactionTest : public adotest::Database {
protected:
    void SetUp() override
    {
        if (!m_disk.ok())
            PORTALIX_REAL_PART_UNAVAILABLE("a small file system", m_disk.why());
        m_path = (m_disk.folder() / "test.db").string();
        exec("CREATE TABLE FILLER (ID INTEGER PRIMARY KEY, DATA NTEXT, NOTE NVARCHAR(10) DEFAULT 'n')");
        g_fillerConnectionString = connectionString();
    }

    portalix::test::SmallFileSystem m_disk{kSmallDiskBytes};
};

INSTANTIATE_TEST_SUITE_P(Providers, EndedTransactionTest, ::testing::Values(std::string("SQLite")),
                         adotest::providerName);

TEST_P(EndedTransactionTest, AConnectionRefusesEveryStatementUntilItsCallerEndsTheTransaction)
{
    // The caller's transaction begun and ended by the Connection's methods, or by statements
    // as the loader does.
    const struct {
        const char* how;
        std::function<void(Connection&)> begin, commit, rollback;
    } ways[] = {
        {"methods", [](Connection& c) { c.BeginTrans(); }, [](Connection& c) { c.CommitTrans(); },
         [](Connection& c) { c.RollbackTrans(); }},
        {"statements", [](Connection& c) { c.Execute("BEGIN TRANSACTION"); },
         [](Connection& c) { c.Execute("COMMIT TRANSACTION"); }, [](Connection& c) { c.Execute("ROLLBACK TRANSACTION"); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        auto cn = open();
        way.begin(*cn);
        cn->Execute("INSERT INTO FILLER (DATA) VALUES ('before')");
        std::string ending = fillDisk(*cn);
        ASSERT_EQ(ending, kDiskFull);
        EXPECT_EQ(statementsAfterTheEnd(cn), linesOf(kDiskFull, 5));
        EXPECT_EQ(adotest::raisedText([&] { way.commit(*cn); }), kDiskFull);
        EXPECT_EQ(adotest::raisedText([&] { way.commit(*cn); }), kDiskFull);  // still not ended by its caller
        EXPECT_EQ(adotest::raisedText([&] { way.rollback(*cn); }), "");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM FILLER"), "0");
        // Ended, the connection works as before: in a transaction and outside one.
        way.begin(*cn);
        cn->Execute("INSERT INTO FILLER (DATA) VALUES ('again')");
        way.commit(*cn);
        cn->Execute("INSERT INTO FILLER (DATA) VALUES ('alone')");
        EXPECT_EQ(scalar("SELECT group_concat(DATA) FROM FILLER"), "again,alone");
        cn->Close();
        exec("DELETE FROM FILLER");
    }
}

TEST_P(EndedTransactionTest, ARowWritersOwnScopeEndedByTheDatabaseLeavesNoTransactionBehind)
{
    // Outside a transaction a batch of rows is written in a savepoint of the layer's own;
    // a batch larger than the page cache and the disk ends it on the full disk. That was no
    // transaction of the caller's: nothing is refused afterwards.
    auto cn = open();
    auto rs = Recordset::create();
    rs->setActiveConnection(cn);
    rs->Open(Variant("SELECT * FROM FILLER WHERE 0 = 1"), Variant::missing(), adOpenKeyset, adLockBatchOptimistic, -1);
    for (int i = 0; i < 100; ++i) {
        rs->AddNew();
        rs->GetFields()->Item(std::string_view("DATA"))->setValue(Variant(std::string(50 * 1024, 'x')));
    }
    EXPECT_EQ(adotest::raisedText([&] { rs->UpdateBatch(); }), kDiskFull);
    EXPECT_FALSE(cn->provider().inTransaction());
    EXPECT_EQ(adotest::raisedText([&] { cn->Execute("INSERT INTO FILLER (DATA) VALUES ('next')"); }), "");
    EXPECT_EQ(scalar("SELECT group_concat(DATA) FROM FILLER"), "next");
}

TEST_P(EndedTransactionTest, TheObjectContextsTransactionFailsToCommitAndRollsBackQuietly)
{
    for (bool vote : {true, false}) {
        SCOPED_TRACE(vote ? "complete" : "abort");
        g_fillerSaw.clear();
        auto root = CreateObject("AdoTest.DiskFiller");
        EXPECT_EQ(adotest::raisedText([&] { root->call("FillAndVote", vote); }), vote ? kDiskFull : "");
        EXPECT_EQ(g_fillerSaw, kDiskFull + "\n" + linesOf(kDiskFull, 5));
        root.reset();
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM FILLER"), "0");
        // The next transaction goes on with the same connection, and commits.
        CreateObject("AdoTest.DiskFiller")->call("Write");
        EXPECT_EQ(scalar("SELECT group_concat(DATA) FROM FILLER"), "next");
        exec("DELETE FROM FILLER");
    }
}

}  // namespace
