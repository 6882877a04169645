// Golden table: SQL Server text in, SQLite text out, one row per rule.
#include <gtest/gtest.h>

#include <set>

#include "platform/ado/dialect/Dialect.h"
#include "platform/ado/dialect/KeyLock.h"
#include "platform/ado/dialect/Shape.h"
#include "platform/automation/Error.h"

using namespace platform::ado::dialect;

namespace {

struct Golden {
    const char* in;
    const char* out;
};

class TranslateGolden : public testing::TestWithParam<Golden> {};

TEST_P(TranslateGolden, Translates)
{
    EXPECT_EQ(translate(GetParam().in), GetParam().out) << GetParam().in;
}

const Golden goldens[] = {
    // N'...' literals, quotes doubled inside, tokens glued to literals
    {"SELECT * FROM T WHERE NAME = N'O''Neil'", "SELECT * FROM T WHERE NAME = 'O''Neil'"},
    {"SELECT * FROM T WHERE A = N'x'OR GROUPBY = ''", "SELECT * FROM T WHERE A = 'x' OR GROUPBY = ''"},
    // bracketed and double-quoted names, dbo. prefixes, three-part column names
    {"SELECT [NAME], \"CODE\" FROM [dbo].[CURRENCY]", "SELECT \"NAME\", \"CODE\" FROM \"CURRENCY\""},
    {"SELECT dbo.PRODUCT.PRODUCTID, dbo.PRODUCTPROPVALUE.PROPERTYID FROM dbo.PRODUCT LEFT JOIN dbo.PRODUCTPROPVALUE ON dbo.PRODUCT.PRODUCTID = dbo.PRODUCTPROPVALUE.PRODUCTID",
     "SELECT PRODUCT.PRODUCTID, PRODUCTPROPVALUE.PROPERTYID FROM PRODUCT LEFT JOIN PRODUCTPROPVALUE ON PRODUCT.PRODUCTID = PRODUCTPROPVALUE.PRODUCTID"},
    {"SELECT [a]]b] FROM T", "SELECT \"a]b\" FROM T"},
    // TOP
    {"SELECT TOP 1 ICONID FROM ICON", "SELECT ICONID FROM ICON LIMIT 1"},
    {"SELECT DISTINCT TOP 5 NAME FROM T ORDER BY NAME", "SELECT DISTINCT NAME FROM T ORDER BY NAME LIMIT 5"},
    {"SELECT TOP (3) A FROM T", "SELECT A FROM T LIMIT (3)"},
    {"SELECT TOP 1 CNU.NODEID FROM CATALOGNODEBYUSER CNU WHERE CNU.USERID = N'u' ORDER BY CNU.LEVEL",
     "SELECT CNU.NODEID FROM CATALOGNODEBYUSER CNU WHERE CNU.USERID = 'u' ORDER BY CNU.LEVEL LIMIT 1"},
    // the page-jump form: TOP nested in a derived table
    {"SELECT TOP  10 * FROM (SELECT TOP 30 P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE (  P.ACTIVE = 1) ORDER BY P.NAME ASC,P.PRICE DESC,P.PRODUCTID ASC) as OUTPUT  ORDER BY NAME DESC,PRICE ASC,PRODUCTID DESC",
     "SELECT * FROM (SELECT P.PRODUCTID, P.NAME, P.PRICE FROM PRODUCT P WHERE (  P.ACTIVE = CAST(1 AS NUMERIC)) ORDER BY P.NAME ASC,P.PRICE DESC,P.PRODUCTID ASC LIMIT 30) as OUTPUT  ORDER BY NAME DESC,PRICE ASC,PRODUCTID DESC LIMIT 10"},
    {"SELECT * FROM T WHERE ID IN (SELECT TOP 1 ID FROM U ORDER BY ID)",
     "SELECT * FROM T WHERE ID IN (SELECT ID FROM U ORDER BY ID LIMIT 1)"},
    // parenthesised UNION operands with an outer ORDER BY
    {"(SELECT TOP 10 P.ID, P.NAME FROM P WHERE (  P.A = 1) ORDER BY P.NAME ASC) UNION (SELECT TOP 10 Q.ID, Q.NAME FROM Q ORDER BY Q.NAME ASC) ORDER BY P.NAME ASC",
     "SELECT * FROM (SELECT P.ID, P.NAME FROM P WHERE (  P.A = CAST(1 AS NUMERIC)) ORDER BY P.NAME ASC LIMIT 10) UNION SELECT * FROM (SELECT Q.ID, Q.NAME FROM Q ORDER BY Q.NAME ASC LIMIT 10) ORDER BY NAME ASC"},
    {"(SELECT A FROM T) UNION ALL (SELECT B FROM U)", "SELECT A FROM T UNION ALL SELECT B FROM U"},
    {"SELECT A FROM T UNION SELECT TOP 2 B FROM U ORDER BY A",
     "SELECT A FROM T UNION SELECT * FROM (SELECT B FROM U LIMIT 2) ORDER BY A"},
    // INSERT without INTO, double-quoted columns, positional INSERT, hints on the target
    {"INSERT T(CODE,NAME) VALUES (7,N'O''Neil')", "INSERT INTO T(CODE,NAME) VALUES (7,'O''Neil')"},
    {"INSERT PRODUCTPROPVALUE (\"PROPERTYID\", \"PRODUCTID\", \"VALUE\") VALUES (1, 2, N'x')",
     "INSERT INTO PRODUCTPROPVALUE (\"PROPERTYID\", \"PRODUCTID\", \"VALUE\") VALUES (1, 2, 'x')"},
    {"INSERT INTO CURRENCY VALUES (?, ?, ?)", "INSERT INTO CURRENCY VALUES (?, ?, ?)"},
    {"INSERT INTO PRODUCTPROPVALUE WITH(TABLOCKX, HOLDLOCK)  (PRODUCTID,PROPERTYID,VALUE) VALUES(1,2,N'v')",
     "INSERT INTO PRODUCTPROPVALUE  (PRODUCTID,PROPERTYID,VALUE) VALUES(1,2,'v')"},
    {"INSERT INTO T (A) SELECT TOP 1 B FROM U", "INSERT INTO T (A) SELECT B FROM U LIMIT 1"},
    // DELETE without FROM, UPDATE
    {"DELETE CATALOGNODEBYBP WHERE CATALOGID=5", "DELETE FROM CATALOGNODEBYBP WHERE CATALOGID=CAST(5 AS NUMERIC)"},
    {"UPDATE T SET A = N'x' WHERE ID = 3", "UPDATE T SET A = 'x' WHERE ID = CAST(3 AS NUMERIC)"},
    {"TRUNCATE TABLE T", "DELETE FROM T"},
    // table hints on sources, spacing varying
    {"SELECT * FROM CATALOGNODE WITH(TABLOCKX,HOLDLOCK) WHERE 0=1", "SELECT * FROM CATALOGNODE WHERE 0=1"},
    {"SELECT * FROM CATALOGNODE WITH (TABLOCK, HOLDLOCK)  WHERE 0=1", "SELECT * FROM CATALOGNODE  WHERE 0=1"},
    {"SELECT NODEID FROM CATALOGNODE WITH (index (IDX_CATALOGNODE_1))  WHERE CATALOGID = 1",
     "SELECT NODEID FROM CATALOGNODE  WHERE CATALOGID = CAST(1 AS NUMERIC)"},
    {"SELECT A FROM T X WITH (NOLOCK) JOIN U WITH (INDEX = IX_U) ON X.A = U.A", "SELECT A FROM T X JOIN U ON X.A = U.A"},
    // ODBC escapes and GETDATE
    {"SELECT * FROM T WHERE D >= {d '2004-03-07'} AND E < {ts '2004-03-07 09:05:01'}",
     "SELECT * FROM T WHERE D >= '2004-03-07 00:00:00' AND E < '2004-03-07 09:05:01'"},
    {"UPDATE T SET D = GETDATE(), E = CURRENT_TIMESTAMP", "UPDATE T SET D = GETDATE(), E = GETDATE()"},
    // LIKE passes through to our like()
    {"SELECT * FROM T WHERE NAME LIKE N'[%]10[_]x[[]%' ESCAPE '!'", "SELECT * FROM T WHERE NAME LIKE '[%]10[_]x[[]%' ESCAPE '!'"},
    // numbers glued to keywords
    {"SELECT * FROM T WHERE CATALOGID=5AND USERID=N'u'", "SELECT * FROM T WHERE CATALOGID=CAST(5 AS NUMERIC) AND USERID='u'"},
    {"SELECT 1E3, 5.5END FROM T", "SELECT 1E3, 5.5 END FROM T"},
    // numbers compared with columns convert the column's text; literals alone stay
    {"SELECT * FROM T WHERE UNSPSCCODE = 3 AND Q = 10.000000 AND R <> -1 AND 0=1 AND A = B + 1",
     "SELECT * FROM T WHERE UNSPSCCODE = CAST(3 AS NUMERIC) AND Q = CAST(10.000000 AS NUMERIC) AND R <> CAST(-1 AS NUMERIC) AND 0=1 AND A = B + 1"},
    {"SELECT * FROM T WHERE 5 < A", "SELECT * FROM T WHERE CAST(5 AS NUMERIC) < A"},
    // a bit column compared with 'True' / 'False' (the paging edge value of a Boolean)
    {"SELECT * FROM T P WHERE P.ACTIVE > N'False'",
     "SELECT * FROM T P WHERE P.ACTIVE > (CASE WHEN typeof(P.ACTIVE) IN ('integer', 'real') THEN 0 ELSE 'False' END)"},
    {"SELECT * FROM T WHERE A !< 1 AND B !> 2 AND C != 3",
     "SELECT * FROM T WHERE A >= CAST(1 AS NUMERIC) AND B <= CAST(2 AS NUMERIC) AND C != CAST(3 AS NUMERIC)"},
    // comments, tabs, lower-case keywords, aliases without AS, COUNT(DISTINCT ...)
    {"select\ta.X -- the x\nfrom T a /* outer /* nested */ */ where a.X = 'y'", "select\ta.X  \nfrom T a   where a.X = 'y'"},
    {"SELECT COUNT(DISTINCT A) As CNT FROM T GROUP BY B HAVING B IN (1,2)",
     "SELECT COUNT(DISTINCT A) As CNT FROM T GROUP BY B HAVING B IN (1,2)"},
    {"SELECT ISNULL(A, 0), SUBSTRING(B, 1, 2), LEN(C) FROM T", "SELECT IFNULL(A, 0), SUBSTR(B, 1, 2), LEN(C) FROM T"},
    // SELECT INTO
    {"SELECT A, B INTO NEWT FROM T WHERE A = N'x'", "CREATE TABLE NEWT AS SELECT A, B FROM T WHERE A = 'x'"},
    // a batch and a trailing semicolon
    {"DELETE FROM T WHERE A = N'x'; DELETE FROM U;", "DELETE FROM T WHERE A = 'x'; DELETE FROM U"},
    // DDL
    {"CREATE INDEX IDX_CATALOGNODE_1 ON CATALOGNODE (CATALOGID, GROUPID)",
     "CREATE INDEX IDX_CATALOGNODE_1 ON CATALOGNODE (CATALOGID, GROUPID)"},
    {"CREATE UNIQUE NONCLUSTERED INDEX IX ON dbo.T ([A] DESC) WITH FILLFACTOR = 90 ON [PRIMARY]",
     "CREATE UNIQUE INDEX IX ON T (\"A\" DESC)"},
    {"DROP INDEX T.IX", "DROP INDEX IX"},
    {"CREATE TABLE T (ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, NAME NVARCHAR(50) NOT NULL DEFAULT (N''), CODE NCHAR(3) UNIQUE, N NTEXT NULL, P MONEY, Q DECIMAL(10,2), F FLOAT, S SMALLINT DEFAULT 0)",
     "CREATE TABLE T (\n    ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,\n    NAME NVARCHAR(50) COLLATE SQLSERVER_CI NOT NULL DEFAULT (''),\n    CODE NCHAR(3) COLLATE SQLSERVER_CI UNIQUE,\n    N NTEXT COLLATE SQLSERVER_CI,\n    P MONEY,\n    Q DECIMAL(10,2),\n    F FLOAT,\n    S SMALLINT DEFAULT 0\n)"},
    {"CREATE TABLE [dbo].[U] ([K] INT NOT NULL, [V] VARCHAR(10), CONSTRAINT PK_U PRIMARY KEY CLUSTERED ([K] ASC)) ON [PRIMARY]",
     "CREATE TABLE \"U\" (\n    \"K\" INT NOT NULL,\n    \"V\" VARCHAR(10) COLLATE SQLSERVER_CI,\n    PRIMARY KEY (\"K\")\n)"},
};

INSTANTIATE_TEST_SUITE_P(Rules, TranslateGolden, testing::ValuesIn(goldens));

TEST(Translate, CreateTableAddsTriggersForBitAndDateColumns)
{
    std::string sql = translate("CREATE TABLE C (ID INT IDENTITY(100,1), CODE NCHAR(3), HOME BIT DEFAULT (0), D DATETIME DEFAULT getdate(), PRIMARY KEY (ID))");
    EXPECT_NE(sql.find("ID INTEGER PRIMARY KEY AUTOINCREMENT"), std::string::npos) << sql;
    EXPECT_NE(sql.find("HOME BIT DEFAULT (0)"), std::string::npos) << sql;
    EXPECT_NE(sql.find("D DATETIME COLLATE SQLSERVER_DATE DEFAULT (getdate())"), std::string::npos) << sql;
    EXPECT_EQ(sql.find("PRIMARY KEY (ID)"), std::string::npos) << sql;
    EXPECT_NE(sql.find("INSERT INTO sqlite_sequence (name, seq) VALUES ('C', 99)"), std::string::npos) << sql;
    EXPECT_NE(sql.find("AFTER INSERT ON \"C\""), std::string::npos) << sql;
    EXPECT_NE(sql.find("AFTER UPDATE OF \"HOME\", \"D\" ON \"C\""), std::string::npos) << sql;
}

TEST(Translate, SpecialStatementsDescribeTheirAction)
{
    struct Case {
        const char* in;
        Action action;
        const char* detail;
    } cases[] = {
        {"set TRANSACTION ISOLATION LEVEL READ COMMITTED", Action::SetIsolationLevel, "READ COMMITTED"},
        {"BEGIN  TRANSACTION", Action::BeginTransaction, ""},
        {"begin tran", Action::BeginTransaction, ""},
        {"COMMIT TRANSACTION", Action::CommitTransaction, ""},
        {"COMMIT", Action::CommitTransaction, ""},
        {"ROLLBACK TRANSACTION", Action::RollbackTransaction, ""},
        {"sp_tableoption 'CATALOGNODE' ,'table lock on bulk load' ,'on'", Action::NoEffect, "sp_tableoption"},
        {"sp_tableoption   N'PRODUCT','table lock on bulk load',  'on'", Action::NoEffect, "sp_tableoption"},
        // A transaction holds the database's write lock from its start: nothing more to take.
        {"EXEC sp_getapplock @Resource = N'load', @LockMode = 'Exclusive', @LockOwner = 'Transaction'",
         Action::NoEffect, "sp_getapplock"},
        {"sp_getapplock 'load', Exclusive", Action::NoEffect, "sp_getapplock"},
    };
    for (const auto& c : cases) {
        auto t = translateStatement(c.in);
        EXPECT_EQ(t->action, c.action) << c.in;
        EXPECT_EQ(t->detail, c.detail) << c.in;
        EXPECT_FALSE(t->returnsRows) << c.in;
    }
    EXPECT_EQ(translate("set TRANSACTION ISOLATION LEVEL READ COMMITTED"), "PRAGMA read_uncommitted = 0");
    EXPECT_EQ(translate("BEGIN  TRANSACTION"), "BEGIN IMMEDIATE");
    EXPECT_EQ(translate("sp_tableoption 'T', 'table lock on bulk load', 'on'"), "SAVEPOINT no_effect; RELEASE no_effect");
    auto cols = translateStatement("sp_columns 'CURRENCY'");
    EXPECT_EQ(cols->action, Action::Execute);
    EXPECT_TRUE(cols->returnsRows);
    EXPECT_NE(cols->sql.find("pragma_table_info('CURRENCY')"), std::string::npos);
}

TEST(Translate, RefusesWhatItCannotTranslateNamingTheConstruct)
{
    struct Case {
        const char* in;
        const char* named;
    } cases[] = {
        {"SELECT * FROM T WHERE A IN ()", "IN list is empty"},
        {"SELECT A FROM T COMPUTE SUM(A)", "COMPUTE"},
        {"SELECT TOP 10 PERCENT A FROM T", "PERCENT"},
        {"SELECT TOP 1 WITH TIES A FROM T ORDER BY A", "WITH TIES"},
        {"SELECT @@IDENTITY", "@@IDENTITY"},
        {"SELECT SCOPE_IDENTITY()", "SCOPE_IDENTITY"},
        {"SELECT CONVERT(int, A) FROM T", "CONVERT"},
        {"SELECT A + 'x' FROM T", "concatenation"},
        {"SELECT * FROM #tmp", "#tmp"},
        {"SELECT * FROM T WITH (FOO)", "FOO"},
        {"SELECT * FROM T WITH (NOLOCK, FOO)", "FOO"},
        {"EXEC sp_who", "sp_who"},
        {"EXEC sp_getapplock @Resource = N'load', @LockMode = 'Shared'", "lock mode Shared"},
        {"EXEC sp_getapplock @Resource = N'load', @LockMode = 'Exclusive', @LockOwner = 'Session'", "Session"},
        {"EXEC sp_getapplock @Resource = N'load'", "'@LockMode', which was not supplied"},
        {"EXEC sp_getapplock @LockMode = 'Exclusive'", "'@Resource', which was not supplied"},
        {"EXEC sp_getapplock @Resource = N'load', @LockMode = 'Exclusive', @LockTimeout = 0", "with @LockTimeout"},
        {"EXEC sp_getapplock @Resource = N'load', @Mode = 'Exclusive'", "no parameter named '@Mode'"},
        {"SET NOCOUNT ON", "NOCOUNT"},
        {"SELECT * FROM T WHERE A = 'x", "Unclosed quotation mark"},
        {"SELECT * FROM T WHERE (A = 1", "not closed"},
        {"SELECT {fn NOW()}", "{fn"},
        {"SELECT * FROM T WHERE D = {d '2004-13-01'}", "valid date"},
        {"UPDATE T SET A = 1 FROM T JOIN U ON T.X = U.X", "FROM clause"},
        {"DELETE FROM T FROM T JOIN U ON T.X = U.X", "second FROM"},
        {"SELECT A FROM T WHERE A *= B", "outer join"},
        {"CREATE TABLE T (A NVARCHAR(10) COLLATE Latin1_General_CS_AS)", "COLLATE"},
        {"CREATE TABLE T (A UNIQUEIDENTIFIER)", "UNIQUEIDENTIFIER"},
        {"CREATE PROCEDURE P AS SELECT 1", "PROCEDURE"},
        {"SELECT 0x1F", "binary"},
        {"CREATE TABLE T (ID INT IDENTITY(.2,1))", "identity seed"},
        {"CREATE TABLE T (A NVARCHAR(5000))", "NVARCHAR"},
        {"CREATE TABLE T (A DECIMAL(10,12))", "DECIMAL"},
        {"CREATE TABLE T (A INT(4))", "INT"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        try {
            translate(c.in);
            ADD_FAILURE() << "translated: " << c.in;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040E14)) << c.in;
            EXPECT_NE(e.description().find(c.named), std::string::npos) << c.in << " -> " << e.description();
        }
    }
}

TEST(Translate, RefusesDeepNestingInsteadOfExhaustingTheStack)
{
    std::string deep = "SELECT * FROM T WHERE " + std::string(100000, '(') + "1=1" + std::string(100000, ')');
    EXPECT_THROW(translate(deep), platform::Error);
    std::string fine = "SELECT * FROM T WHERE " + std::string(100, '(') + "A=1" + std::string(100, ')');
    EXPECT_NO_THROW(translate(fine));
}

TEST(Translate, CachesByTextAndTarget)
{
    clearTranslationCache();
    auto a = translateStatement("SELECT TOP 1 A FROM T");
    auto b = translateStatement("SELECT TOP 1 A FROM T");
    EXPECT_EQ(a.get(), b.get());
    auto p = translateStatement("SELECT TOP 1 A FROM T", Target::PostgreSQL);
    EXPECT_NE(a.get(), p.get());
    EXPECT_EQ(p->sql, "select a from t LIMIT 1");
}

TEST(Translate, StringLiteralsSurviveByteForByte)
{
    const std::string body = "a''b \t\n[x]%_ -- /* \xC3\xA4\xFF N''";
    std::string out = translate("SELECT * FROM T WHERE A = N'" + body + "' AND B = '" + body + "'");
    EXPECT_EQ(out, "SELECT * FROM T WHERE A = '" + body + "' AND B = '" + body + "'");
}

}  // namespace

namespace {

TEST(TranslatePostgres, ComparisonsLikeLocksAndWidths)
{
    struct Case {
        const char* in;
        const char* sql;
        const char* locks;
    };
    const Case cases[] = {
        {"SELECT NAME FROM P WHERE NAME LIKE 'a%' AND P.CODE NOT LIKE ?",
         "select name from p where name COLLATE \"default\" ILIKE 'a%' and p.code COLLATE \"default\" not ILIKE ? "
         "escape ''", ""},
        {"SELECT A FROM T WHERE A LIKE N'o['']n_il%' OR A NOT LIKE 'x[^0-9]' OR A LIKE 'a\\b[%]c[[]'",
         "select a from t where a COLLATE \"default\" ~* '^o['']n.il.*$' or a COLLATE \"default\" !~* '^x[^0-9]$' "
         "or a COLLATE \"default\" ILIKE 'a\\\\b\\%c['",
         ""},
        {"SELECT * FROM PRODUCT WITH(TABLOCKX, HOLDLOCK) WHERE 0=1", "select * from product where 0=1",
         "LOCK TABLE \"product\" IN EXCLUSIVE MODE; "},
        // Writers take a lock that only one holds, or two would each wait for the other.
        {"INSERT INTO dbo.[UNIT] WITH(TABLOCK, HOLDLOCK) (A) VALUES(1)", "insert into \"unit\" (a) values(1)",
         "LOCK TABLE \"unit\" IN SHARE ROW EXCLUSIVE MODE; "},
        {"SELECT A FROM UNIT WITH(HOLDLOCK)", "select a from unit", "LOCK TABLE \"unit\" IN SHARE MODE; "},
        {"DELETE T WITH (TABLOCKX) WHERE A = 1", "DELETE from t where a = 1", "LOCK TABLE \"t\" IN EXCLUSIVE MODE; "},
        {"SELECT * FROM PRODUCT P WITH (UPDLOCK, HOLDLOCK) WHERE 0=1", "select * from product p where 0=1",
         "LOCK TABLE \"product\" IN SHARE ROW EXCLUSIVE MODE; "},
        {"SELECT * FROM PRODUCT AS P WITH (NOLOCK)", "select * from product as p", ""},
        {"SELECT A FROM T P WHERE (P.N > 'x' or (P.N = 'x' and P.ID > 5))",
         "select a from t p where (p.n >= 'x' and (p.n > 'x' or (p.n = 'x' and p.id > 5)))", ""},
        // Not the tie-break of one key: no range in front.
        {"SELECT A FROM T P WHERE (P.N > 'x' or (P.N = 'x' and P.ID > 5 or P.C = 1))",
         "select a from t p where (p.n > 'x' or (p.n = 'x' and p.id > 5 or p.c = 1))", ""},
        {"SELECT A FROM T P WHERE (P.N > 'x' or (P.N = 'X' and P.ID > 5))",
         "select a from t p where (p.n > 'x' or (p.n = 'X' and p.id > 5))", ""},
        {"(SELECT TOP 2 P.A FROM T P) UNION (SELECT Q.A FROM T Q) ORDER BY P.A DESC",
         "(select p.a from t p LIMIT 2) union (select q.a from t q) order by a desc NULLS LAST", ""},
    };
    for (const auto& c : cases) {
        auto t = translateStatement(c.in, Target::PostgreSQL);
        EXPECT_EQ(t->sql, c.sql) << c.in;
        EXPECT_EQ(t->lockTables, c.locks) << c.in;
    }
    auto table = translateStatement("CREATE TABLE T (A NVARCHAR(20), B NCHAR(3), C NTEXT, D NVARCHAR(MAX), E BIT)",
                                    Target::PostgreSQL);
    EXPECT_NE(table->sql.find("CREATE DOMAIN portalix_nvarchar_20 AS bpchar COLLATE portalix_ci CONSTRAINT "
                              "portalix_width CHECK (char_length(VALUE) <= 20)"),
              std::string::npos)
        << table->sql;
    EXPECT_NE(table->sql.find("(a portalix_nvarchar_20, b portalix_nchar_3, c portalix_ntext, d portalix_ntext, "
                              "e portalix_bit"),
              std::string::npos)
        << table->sql;
    EXPECT_THROW(translateStatement("CREATE TABLE T (A NVARCHAR(5000))", Target::PostgreSQL), platform::Error);
    for (const char* keyed : {"CREATE TABLE T (ID INT NOT NULL PRIMARY KEY, B INT)",
                              "CREATE TABLE T (ID INT NOT NULL, B INT, CONSTRAINT PK_T PRIMARY KEY CLUSTERED (ID, B DESC))"}) {
        std::string sql = translateStatement(keyed, Target::PostgreSQL)->sql;
        EXPECT_NE(sql.find("CREATE INDEX \"portalix_t_key_order\" ON \"t\" (\"id\" NULLS FIRST"), std::string::npos) << sql;
    }
    EXPECT_NE(translateStatement("CREATE TABLE T (ID INT IDENTITY(100, 5) PRIMARY KEY)", Target::PostgreSQL)
                  ->sql.find("id int generated by default as identity (start with 100 increment by 5) primary key"),
              std::string::npos);
    EXPECT_NE(translateStatement("CREATE TABLE T (ID INT NOT NULL, B INT, PRIMARY KEY (ID, B DESC))", Target::PostgreSQL)
                  ->sql.find("(\"id\" NULLS FIRST, \"b\" DESC NULLS LAST)"),
              std::string::npos);
    EXPECT_EQ(translateStatement("ALTER TABLE T ADD NOTE NVARCHAR(255) NULL", Target::PostgreSQL)->sql.substr(0, 3),
              "DO ");
    EXPECT_NE(translateStatement("ALTER TABLE T ADD NOTE NVARCHAR(255) NULL", Target::PostgreSQL)
                  ->sql.find("alter table t add note portalix_nvarchar_255 null"),
              std::string::npos);
    EXPECT_EQ(translateStatement("CREATE NONCLUSTERED INDEX IX ON T (A, B DESC)", Target::PostgreSQL)->sql,
              "create index ix on t (a nulls first, b desc nulls last)");
}

// The lock number of a translation whose key lock has only values of its text.
int64_t literalKey(const Translation& t)
{
    std::vector<std::string> values;
    for (const auto& c : t.keyLock->columns)
        values.push_back(c.value);
    return t.keyLock->id(values);
}

// SQL Server holds an UPDLOCK, HOLDLOCK look-up's lock on the key range its WHERE names:
// on PostgreSQL the translation describes the key, which the provider locks with the values
// of each run, and the rows are read FOR UPDATE; any other shape of WHERE keeps the table
// lock.
TEST(TranslatePostgres, UpdateLockedLookUpsLockTheKeyTheirWhereFixes)
{
    struct Case {
        const char* in;
        const char* sql;
        bool keyLock;  // else the table lock in `sql`'s place
    };
    const Case cases[] = {
        {"SELECT PRODUCTID FROM PRODUCT WITH (UPDLOCK, HOLDLOCK) WHERE BUYFROMPARTNUMBER=N'P-1'",
         "select productid from product where buyfrompartnumber='P-1' FOR UPDATE", true},
        {"SELECT * FROM CATALOGPRODUCTPRICE WITH (UPDLOCK, HOLDLOCK) WHERE PRODUCTID=7 AND "
         "PRICEEFFECTIVEDATE='20260101 00:00:00' AND QUANTITYTO=12.5 AND CURRENCYCODE=N'CHF' AND "
         "(GROUPBY = '' OR GROUPBY IS NULL)",
         "select * from catalogproductprice where productid=7 and priceeffectivedate='20260101 00:00:00' and "
         "quantityto=12.5 and currencycode='CHF' and (groupby = '' or groupby is null) FOR UPDATE",
         true},
        {"SELECT TOP 1 P.A FROM T AS P WITH (UPDLOCK, HOLDLOCK) WHERE P.K = -3 AND B BETWEEN 1 AND 2 ORDER BY A",
         "select p.a from t as p where p.k = -3 and b between 1 and 2 order by a NULLS FIRST LIMIT 1 FOR UPDATE", true},
        {"UPDATE T WITH (UPDLOCK, HOLDLOCK) SET A = 1 WHERE K = 2", "update t set a = 1 where k = 2", true},
        {"DELETE T WITH (UPDLOCK, HOLDLOCK) WHERE 2 = dbo.T.K", "DELETE from t where 2 = t.k", true},
        // A "?" is a value too: the provider takes the value bound to it.
        {"SELECT * FROM T WITH (UPDLOCK, HOLDLOCK) WHERE K = ? AND C = 1", "select * from t where k = ? and c = 1 FOR UPDATE",
         true},
        // No equality to lock on, an OR, rows FOR UPDATE cannot lock, a second table, a
        // table hint: the table.
        {"SELECT * FROM T WITH (UPDLOCK, HOLDLOCK) WHERE 0=1", "select * from t where 0=1", false},
        {"SELECT * FROM T WITH (UPDLOCK, HOLDLOCK) WHERE K = 1 OR K = 2", "select * from t where k = 1 or k = 2", false},
        {"SELECT * FROM T WITH (UPDLOCK, HOLDLOCK) WHERE NOT K = 1", "select * from t where not k = 1", false},
        {"SELECT * FROM T WITH (UPDLOCK, HOLDLOCK) WHERE K = -? AND C = A", "select * from t where k = -? and c = a",
         false},
        {"SELECT * FROM T WITH (UPDLOCK, HOLDLOCK) WHERE U.K = 1", "select * from t where u.k = 1", false},
        {"SELECT COUNT(*) FROM T WITH (UPDLOCK, HOLDLOCK) WHERE K = 1", "select count(*) from t where k = 1", false},
        {"SELECT STRING_AGG(A, ',') FROM T WITH (UPDLOCK, HOLDLOCK) WHERE K = 1",
         "select string_agg(a, ',') from t where k = 1", false},
        {"SELECT [COUNT](*) FROM T WITH (UPDLOCK, HOLDLOCK) WHERE K = 1", "select \"count\"(*) from t where k = 1", false},
        {"SELECT DISTINCT A FROM T WITH (UPDLOCK, HOLDLOCK) WHERE K = 1", "select distinct a from t where k = 1", false},
        {"SELECT A FROM T WITH (UPDLOCK, HOLDLOCK) WHERE K = 1 GROUP BY A", "select a from t where k = 1 group by a",
         false},
        {"SELECT * FROM T WITH (UPDLOCK, HOLDLOCK) JOIN U ON U.X = T.X WHERE K = 1",
         "select * from t join u on u.x = t.x where k = 1", false},
        {"SELECT * FROM U, T WITH (UPDLOCK, HOLDLOCK) WHERE K = 1", "select * from u, t where k = 1", false},
        {"SELECT * FROM T WITH (UPDLOCK, HOLDLOCK, TABLOCK) WHERE K = 1", "select * from t where k = 1", false},
        {"SELECT * FROM U WHERE X IN (SELECT X FROM T WITH (UPDLOCK, HOLDLOCK) WHERE K = 1)",
         "select * from u where x in (select x from t where k = 1)", false},
    };
    for (const auto& c : cases) {
        auto t = translateStatement(c.in, Target::PostgreSQL);
        EXPECT_EQ(t->sql, c.sql) << c.in;
        // A statement that holds for any values: shared by statement shapes and Commands.
        EXPECT_TRUE(t->single) << c.in;
        if (c.keyLock) {
            EXPECT_TRUE(t->keyLock) << c.in;
            EXPECT_EQ(t->lockTables, "") << c.in;
        } else {
            EXPECT_FALSE(t->keyLock) << c.in;
            EXPECT_EQ(t->lockTables.rfind("LOCK TABLE \"t\" IN SHARE ROW EXCLUSIVE MODE; ", 0), 0u)
                << c.in << ": " << t->lockTables;
        }
    }
    // Other hints lock as they did.
    EXPECT_EQ(translateStatement("SELECT * FROM T WITH (TABLOCKX, HOLDLOCK) WHERE K = 1", Target::PostgreSQL)->lockTables,
              "LOCK TABLE \"t\" IN EXCLUSIVE MODE; ");
    EXPECT_EQ(translateStatement("SELECT * FROM T WITH (HOLDLOCK) WHERE K = 1", Target::PostgreSQL)->lockTables,
              "LOCK TABLE \"t\" IN SHARE MODE; ");

    // Where each value comes from: a literal in its compared form, a "?" by its number in
    // the text (those inside parentheses before it count), a shape's place by its value.
    using S = KeyLock::Source;
    using C = KeyLock::Compare;
    struct Column {
        const char* name;
        S source;
        C compare;
        uint32_t index;
        std::string value;
        bool negated;
    };
    auto describedAs = [](const KeyLock& lock, const std::vector<Column>& expected, const std::string& what) {
        ASSERT_EQ(lock.table, "t") << what;
        ASSERT_EQ(lock.columns.size(), expected.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i) {
            const auto& c = lock.columns[i];
            const auto& e = expected[i];
            EXPECT_EQ(c.name, e.name) << what;
            EXPECT_EQ(c.source, e.source) << what << ": " << e.name;
            EXPECT_EQ(c.compare, e.compare) << what << ": " << e.name;
            EXPECT_EQ(c.negated, e.negated) << what << ": " << e.name;
            if (e.source == S::Literal)
                EXPECT_EQ(c.value, e.value) << what << ": " << e.name;
            else
                EXPECT_EQ(c.index, e.index) << what << ": " << e.name;
        }
    };
    const std::string text = "SELECT * FROM T WITH (UPDLOCK, HOLDLOCK) WHERE A = ? AND ISNULL(?, 1) = 1 "
                             "AND dbo.T.B = ? AND 'x ' = C AND D = -4";
    describedAs(*translateStatement(text, Target::PostgreSQL)->keyLock,
                {{"a", S::Parameter, C::AsBound, 0, "", false},
                 {"b", S::Parameter, C::AsBound, 2, "", false},
                 {"c", S::Literal, C::Text, 0, KeyLock::text("X"), false},
                 {"d", S::Literal, C::Number, 0, KeyLock::number("-4.0"), true}},
                text);
    const std::string shapedText = "SELECT * FROM T WITH (UPDLOCK, HOLDLOCK) WHERE K = -7 AND N'ab' = C";
    auto shape = statementShape(shapedText);
    ASSERT_TRUE(shape);
    auto shaped = shapeStatement(*shape, Target::PostgreSQL);
    ASSERT_TRUE(shaped && shaped->keyLock);
    describedAs(*shaped->keyLock, {{"k", S::Place, C::Number, 0, "", true}, {"c", S::Place, C::Text, 1, "", false}},
                shapedText);

    // One key, one lock: the table, the columns and their values, texts as the columns
    // compare them; anything else is another key.
    auto lock = [](const std::string& where, const char* from = "T") {
        return literalKey(*translateStatement(
            "SELECT * FROM " + std::string(from) + " WITH (UPDLOCK, HOLDLOCK) WHERE " + where, Target::PostgreSQL));
    };
    const int64_t key = lock("K = 1 AND C = N'Ab'");
    for (const char* same : {"C = 'ab  ' AND K = 01", "t.K = 1.0 AND 'AB' = C", "dbo.T.C = N'aB' AND +1 = K",
                             "K = 0.1e1 AND C = N'ab'", "K = 10E-1 AND C = 'ab'"})
        EXPECT_EQ(lock(same), key) << same;
    EXPECT_EQ(lock("X.K = 1 AND X.C = 'ab'", "T X"), key);
    for (const char* other : {"K = 2 AND C = 'ab'", "K = 1 AND C = 'äb'", "K = 1 AND C = 'ab' AND D = 1",
                              "K = 1 AND D = 'ab'", "K = -1 AND C = 'ab'", "K = 10 AND C = 'ab'", "K = '1' AND C = 'ab'"})
        EXPECT_NE(lock(other), key) << other;
    EXPECT_NE(lock("K = 1 AND C = 'ab'", "U"), key);
    // A "?" whose value compares equal locks the same key as the literal.
    auto parameters = translateStatement("SELECT * FROM T WITH (UPDLOCK, HOLDLOCK) WHERE C = ? AND K = ?",
                                         Target::PostgreSQL);
    EXPECT_EQ(parameters->keyLock->id({KeyLock::text("AB "), KeyLock::number("1")}), key);

    // Numbers compare by value, whatever their notation; anything that is no number is
    // taken as written.
    const std::vector<std::vector<const char*>> numbers = {
        {"7", "07", "7.0", "+7", "0.7e1", "70E-1", "7.", "700e-2"},
        {"-7", "-07.00", "-0.7E+1"},
        {"0", "-0", "0.000", ".0", "0e99"},
        {"0.05", ".05", "5e-2", "0.050"},
        {"1e400", "10E399"},
        {"1e"},
        {"1x"},
    };
    std::set<std::string> forms;
    for (const auto& same : numbers) {
        for (const char* n : same)
            EXPECT_EQ(KeyLock::number(n), KeyLock::number(same[0])) << n << " and " << same[0];
        forms.insert(KeyLock::number(same[0]));
    }
    EXPECT_EQ(forms.size(), numbers.size());

    // In a batch, which runs as one text, a key its text names in full is locked with the
    // lock tables; one with a "?" locks the table.
    auto batch = translateStatement("SELECT * FROM T WITH (UPDLOCK, HOLDLOCK) WHERE K = 1 AND C = 'ab'; SELECT 1",
                                    Target::PostgreSQL);
    EXPECT_FALSE(batch->keyLock);
    EXPECT_EQ(batch->lockTables, advisoryLockStatement(key));
    EXPECT_NE(batch->sql.find("FOR UPDATE"), std::string::npos) << batch->sql;
    EXPECT_EQ(translateStatement("SELECT * FROM T WITH (UPDLOCK, HOLDLOCK) WHERE K = ?; SELECT 1", Target::PostgreSQL)
                  ->lockTables,
              "LOCK TABLE \"t\" IN SHARE ROW EXCLUSIVE MODE; ");

    // sp_getapplock: an advisory lock on the resource, as the lock tables run.
    auto app = translateStatement("EXEC sp_getapplock @Resource = N'load', @LockMode = 'Exclusive'",
                                  Target::PostgreSQL);
    EXPECT_EQ(app->action, Action::Execute);
    EXPECT_FALSE(app->returnsRows);
    EXPECT_EQ(app->lockTables.rfind("SELECT pg_advisory_xact_lock(", 0), 0u) << app->lockTables;
    EXPECT_EQ(translateStatement("sp_getapplock N'load', 'exclusive', 'Transaction'", Target::PostgreSQL)->lockTables,
              app->lockTables);
    EXPECT_NE(translateStatement("EXEC sp_getapplock @Resource = N'Load', @LockMode = 'Exclusive'", Target::PostgreSQL)
                  ->lockTables,
              app->lockTables);
}

// A look-up whose rows FOR UPDATE cannot lock keeps the table lock it had (PostgreSQL
// refuses FOR UPDATE beside a window function), and a key condition in parentheses is the
// same key as without them.
TEST(TranslatePostgres, ParenthesesChangeNoKeyAndWindowFunctionsKeepTheTableLock)
{
    auto lookUp = [](const std::string& where, const char* columns = "*") {
        return translateStatement(
            std::string("SELECT ") + columns + " FROM T WITH (UPDLOCK, HOLDLOCK) WHERE " + where, Target::PostgreSQL);
    };
    const int64_t key = literalKey(*lookUp("K = 1 AND C = 'ab'"));
    struct Case {
        const char* columns;
        const char* where;
        bool sameKey;  // else the table lock, no FOR UPDATE
    };
    const Case cases[] = {
        {"*", "(K = 1) AND (C = 'ab')", true},
        {"*", "(K = 1 AND C = 'ab')", true},
        {"*", "((K = 1)) AND C = 'ab' AND (G = '' OR G IS NULL)", true},
        {"*", "(C = 'ab' AND (K = 1)) ORDER BY A", true},
        {"*", "(K = 1 OR C = 'ab')", false},
        {"*", "(K = 1) OR (C = 'ab')", false},
        {"A, ROW_NUMBER() OVER (ORDER BY A) AS R", "K = 1 AND C = 'ab'", false},
        {"A", "K = 1 AND C = 'ab' ORDER BY ROW_NUMBER() OVER (ORDER BY A)", false},
        {"COALESCE(SUM(A) OVER (PARTITION BY B), 0) AS S", "K = 1 AND C = 'ab'", false},
    };
    for (const auto& c : cases) {
        auto t = lookUp(c.where, c.columns);
        SCOPED_TRACE(t->sql);
        if (c.sameKey) {
            ASSERT_TRUE(t->keyLock);
            EXPECT_EQ(literalKey(*t), key);
            EXPECT_NE(t->sql.find("FOR UPDATE"), std::string::npos);
        } else {
            EXPECT_FALSE(t->keyLock);
            EXPECT_EQ(t->sql.find("FOR UPDATE"), std::string::npos);
            EXPECT_EQ(t->lockTables, "LOCK TABLE \"t\" IN SHARE ROW EXCLUSIVE MODE; ");
        }
    }
    // A "?" inside parentheses keeps its number among the text's.
    auto parameters = lookUp("ISNULL(?, 1) = 1 AND (C = ? AND (K = ?))");
    ASSERT_TRUE(parameters->keyLock);
    ASSERT_EQ(parameters->keyLock->columns.size(), 2u);
    EXPECT_EQ(parameters->keyLock->columns[0].index, 1u);
    EXPECT_EQ(parameters->keyLock->columns[1].index, 2u);
}

}  // namespace
