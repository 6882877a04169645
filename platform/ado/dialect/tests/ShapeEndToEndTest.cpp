// Statements that share a shape, through the ADO layer on SQLite: the same rows as the
// translated text run on its own, whatever the values, the prepared shape reused with
// other values, recordsets of a shape written back, and errors as the text gives them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/dialect/Dialect.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

using namespace platform;
using namespace platform::ado;

namespace {

class ShapeEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "portalix-shape-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        m_cn = Connection::create();
        m_cn->Open("Provider=SQLite;Data Source=" + m_dir + "/t.db;Create=True");
        m_cn->Execute("CREATE TABLE T (ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, CODE NVARCHAR(20) NULL, "
                      "N INT NULL, R FLOAT NULL, D DATETIME NULL, B BIT NULL DEFAULT (0))");
        for (const char* row : {"INSERT INTO T (CODE, N, R, D, B) VALUES ('05', 5, 1.5, '2026-01-02', 1)",
                                "INSERT INTO T (CODE, N, R, D, B) VALUES (N'abc', 7, 2.25, '3/7/2004', 0)",
                                "INSERT INTO T (CODE, N, R, D, B) VALUES ('ABC ', -3, -0.5, '2004-03-07 10:00', 1)",
                                "INSERT INTO T (CODE, N, R, D) VALUES ('it''s', 12, 1e3, '2026-12-31')"})
            m_cn->Execute(row);
    }
    void TearDown() override
    {
        if (m_cn)
            m_cn->Close();
        ConnectionPool::clear();
        std::filesystem::remove_all(m_dir);
    }

    // The rows through the layer, columns joined by "|".
    std::vector<std::string> layer(const std::string& sql)
    {
        std::vector<std::string> out;
        auto rs = m_cn->Execute(sql);
        while (!rs->AtEOF()) {
            std::string row;
            for (int i = 0; i < rs->GetFields()->Count(); ++i) {
                Variant v = rs->GetFields()->Item(int32_t(i))->Value();
                row += (i ? "|" : "") + (v.isNull() ? std::string("NULL") : CStr(v));
            }
            out.push_back(row);
            rs->MoveNext();
        }
        rs->Close();
        return out;
    }

    // The ids the translated text finds when it runs on its own, values in the text.
    std::vector<std::string> direct(const std::string& sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open((m_dir + "/t.db").c_str(), &db);
        dialect::registerSqlServerSemantics(db);
        std::string text = dialect::translate(sql);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr), SQLITE_OK) << text;
        std::vector<std::string> out;
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out.push_back(std::to_string(sqlite3_column_int64(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    std::string m_dir;
    std::shared_ptr<Connection> m_cn;
};

}  // namespace

TEST_F(ShapeEndToEnd, FindsWhatTheTextFindsWithEveryValue)
{
    // Each text is run, then again with the values of the others of its shape, so the kept
    // statement is bound anew each time.
    const std::vector<std::vector<std::string>> shapes = {
        {"SELECT ID FROM T WHERE CODE = 'abc' ORDER BY ID", "SELECT ID FROM T WHERE CODE = 'ABC' ORDER BY ID",
         "SELECT ID FROM T WHERE CODE = 'it''s' ORDER BY ID", "SELECT ID FROM T WHERE CODE = 'nothing' ORDER BY ID"},
        {"SELECT ID FROM T WHERE CODE = N'abc  ' ORDER BY ID", "SELECT ID FROM T WHERE CODE = N'05' ORDER BY ID"},
        // A text column compared with a number compares as numbers.
        {"SELECT ID FROM T WHERE CODE = 5 ORDER BY ID", "SELECT ID FROM T WHERE CODE = 6 ORDER BY ID"},
        {"SELECT ID FROM T WHERE N > -4 AND R < 2 ORDER BY ID", "SELECT ID FROM T WHERE N > 6 AND R < 1500.5 ORDER BY ID"},
        // Date texts of any accepted form compare as dates.
        {"SELECT ID FROM T WHERE D >= '2004-03-07' AND D < '2026-01-03' ORDER BY ID",
         "SELECT ID FROM T WHERE D >= '3/7/2004' AND D < '3/8/2004' ORDER BY ID",
         "SELECT ID FROM T WHERE D >= '2026-12-31 00:00:00' AND D < '2027-01-01' ORDER BY ID"},
        {"SELECT ID FROM T WHERE B = 'True' AND N IN (5, 12, -3) ORDER BY ID",
         "SELECT ID FROM T WHERE B = 'True' AND N IN (7, 1, 2) ORDER BY ID"},
    };
    for (const auto& shape : shapes) {
        for (int round = 0; round < 2; ++round) {
            for (const auto& text : shape) {
                auto rows = layer(text);
                EXPECT_EQ(rows, direct(text)) << text;
            }
        }
    }
    EXPECT_EQ(layer("SELECT ID FROM T WHERE CODE = 5"), std::vector<std::string>{"1"});
    EXPECT_EQ(layer("SELECT ID FROM T WHERE CODE = 'ABC' ORDER BY ID"), (std::vector<std::string>{"2", "3"}));
}

TEST_F(ShapeEndToEnd, WritesWithValuesInTheText)
{
    for (int i = 0; i < 3; ++i)
        m_cn->Execute("INSERT INTO T (CODE, N, R, D, B) VALUES (N'new " + std::to_string(i) + "', " + std::to_string(i) +
                      ", 0.5, '2026-06-0" + std::to_string(i + 1) + "', 'True')");
    m_cn->Execute("UPDATE T SET R = 9.75, CODE = 'changed' WHERE N = 1 AND CODE = 'new 1'");
    m_cn->Execute("DELETE FROM T WHERE N = 2 AND CODE = N'new 2'");
    EXPECT_EQ(layer("SELECT CODE, N, R, B FROM T WHERE ID > 4 ORDER BY ID"),
              (std::vector<std::string>{"new 0|0|0.5|True", "changed|1|9.75|True"}));
    // The dates went through the column's rules as the text's would.
    EXPECT_EQ(layer("SELECT ID FROM T WHERE D = '6/1/2026'"), std::vector<std::string>{"5"});
}

TEST_F(ShapeEndToEnd, RecordsetsOfAShapeWriteTheirRowsBack)
{
    for (int id : {1, 2}) {
        auto rs = Recordset::create();
        rs->setActiveConnection(m_cn);
        rs->Open(Variant("SELECT * FROM T WHERE ID = " + std::to_string(id) + " AND CODE <> 'x'"), Variant::missing(),
                 adOpenKeyset, adLockOptimistic, -1);
        ASSERT_FALSE(rs->AtEOF());
        EXPECT_EQ(CLng(rs->GetFields()->Item(std::string_view("ID"))->Value()), id);
        rs->GetFields()->Item(std::string_view("N"))->setValue(Variant(int32_t(100 + id)));
        rs->Update();
        rs->Close();
    }
    EXPECT_EQ(layer("SELECT ID, N FROM T WHERE N >= 100 ORDER BY ID"), (std::vector<std::string>{"1|101", "2|102"}));
}

TEST_F(ShapeEndToEnd, ErrorsAreTheTextsOwn)
{
    m_cn->Execute("CREATE UNIQUE INDEX IX_T_N ON T (N)");
    try {
        m_cn->Execute("INSERT INTO T (CODE, N) VALUES (N'dup', 5)");
        FAIL() << "a duplicate key was written";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040E2F));
    }
    // A construct the translator refuses is named with the text's own values.
    try {
        m_cn->Execute("SELECT ID FROM T WHERE CODE = 'a' + 'b'");
        FAIL() << "string concatenation with + was run";
    } catch (const platform::Error& e) {
        EXPECT_NE(e.description().find("concatenation"), std::string::npos) << e.description();
    }
    EXPECT_EQ(layer("SELECT COUNT(*) FROM T WHERE CODE = 'abc'"), std::vector<std::string>{"2"});
}
