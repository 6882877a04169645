// Rows added through a recordset on SQLite: the fields of the columns left out hold what
// the table stored (Null, constant defaults, generated values, what a trigger wrote),
// whether the layer knew them from the schema or read the row back, also after the
// schema changed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

using namespace platform;
using namespace platform::ado;

namespace {

class RowWriterTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "portalix-rowwriter-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        m_cn = Connection::create();
        m_cn->Open("Provider=SQLite;Data Source=" + m_dir + "/t.db;Create=True");
        m_cn->Execute("CREATE TABLE T (ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, NAME NVARCHAR(20) NULL, "
                      "FLAG BIT NULL DEFAULT (0), ON_ BIT NULL DEFAULT (1), COUNT_ INT NULL DEFAULT (-5), "
                      "WHEN_ DATETIME NULL DEFAULT (GETDATE()), CODE NVARCHAR(5) NULL DEFAULT ('x'), R FLOAT NULL DEFAULT (2))");
    }
    void TearDown() override
    {
        m_cn->Close();
        ConnectionPool::clear();
        std::filesystem::remove_all(m_dir);
    }

    // Adds a row naming only NAME; the fields as the recordset holds them afterwards, and
    // as a fresh read finds them.
    std::pair<std::string, std::string> add(const std::string& name)
    {
        auto rs = Recordset::create();
        rs->setActiveConnection(m_cn);
        rs->Open(Variant("SELECT * FROM T WHERE 0=1"), Variant::missing(), adOpenKeyset, adLockOptimistic, -1);
        rs->AddNew();
        rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant(name));
        rs->Update();
        std::string held = fields(*rs);
        int32_t id = CLng(rs->GetFields()->Item(std::string_view("ID"))->Value());
        rs->Close();
        auto again = m_cn->Execute("SELECT * FROM T WHERE ID = " + std::to_string(id));
        return {held, fields(*again)};
    }

    static std::string fields(Recordset& rs)
    {
        std::string out;
        for (int i = 0; i < rs.GetFields()->Count(); ++i) {
            Variant v = rs.GetFields()->Item(int32_t(i))->Value();
            out += (i ? "|" : "") + (v.isNull() ? std::string("Null") : CStr(v) + ":" + std::to_string(int(v.type())));
        }
        return out;
    }

    std::string m_dir;
    std::shared_ptr<Connection> m_cn;
};

}  // namespace

TEST_F(RowWriterTest, LeftOutColumnsHoldWhatTheTableStored)
{
    auto [held, read] = add("first");
    EXPECT_EQ(held, read);
    EXPECT_NE(held.find("|False:"), std::string::npos) << held;
    EXPECT_NE(held.find("|-5:"), std::string::npos) << held;
    EXPECT_EQ(held.find("Null"), std::string::npos) << "the date and text defaults were not read: " << held;

    // Without defaults the columns are Null, and the key is the new row's.
    m_cn->Execute("CREATE TABLE U (ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, NAME NVARCHAR(20) NULL, N INT NULL, "
                  "B BIT NULL DEFAULT (0))");
    for (int round = 1; round <= 2; ++round) {
        auto rs = Recordset::create();
        rs->setActiveConnection(m_cn);
        rs->Open(Variant("SELECT * FROM U WHERE 0=1"), Variant::missing(), adOpenKeyset, adLockOptimistic, -1);
        rs->AddNew();
        rs->GetFields()->Item(std::string_view("NAME"))->setValue(Variant("u"));
        rs->Update();
        EXPECT_EQ(fields(*rs), fields(*m_cn->Execute("SELECT * FROM U WHERE ID = " + std::to_string(round))));
        // The row can be changed again: its stored form is right.
        rs->GetFields()->Item(std::string_view("N"))->setValue(Variant(int32_t(round)));
        rs->Update();
        rs->Close();
    }
    EXPECT_EQ(CLng(m_cn->Execute("SELECT COUNT(*) FROM U WHERE N = ID AND B = 0")->GetFields()->Item(int32_t(0))->Value()), 2);
}

TEST_F(RowWriterTest, TriggersAndSchemaChangesAreSeen)
{
    auto first = add("before");
    EXPECT_EQ(first.first, first.second);

    // A trigger made outside the system changes a column left out.
    auto direct = [&](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((m_dir + "/t.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    direct("CREATE TRIGGER T_COUNT AFTER INSERT ON T BEGIN UPDATE T SET COUNT_ = 42 WHERE ID = NEW.ID; END");
    auto triggered = add("triggered");
    EXPECT_EQ(triggered.first, triggered.second);
    EXPECT_NE(triggered.first.find("|42:"), std::string::npos) << triggered.first;
    direct("DROP TRIGGER T_COUNT");

    // A column added later with its own default.
    direct("ALTER TABLE T ADD COLUMN EXTRA INT NULL DEFAULT (7)");
    auto added = add("after");
    EXPECT_EQ(added.first, added.second);
    EXPECT_NE(added.first.find("|7:"), std::string::npos) << added.first;
}
