// Commands with "?" parameters: values are bound, never spliced into the text.
#include "platform/ado/tests/AdoTestSupport.h"

#include "platform/ado/Command.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"

using namespace platform;
using namespace platform::ado;
using adotest::raisedNumber;

namespace {

// Adds the currency tables of the tests below to the shared schema; createTables translates the
// SQL Server DDL on PostgreSQL.
class CommandTest : public adotest::Database {
protected:
    void SetUp() override
    {
        // The base setup must run first, because it makes the SQLite file or the PostgreSQL schema
        // that createTables writes into.
        Database::SetUp();
        createTables("CREATE TABLE CURRENCY (CURRENCYCODE NCHAR(3) PRIMARY KEY, CURRENCYNAME NVARCHAR(30), HOMECURRENCY BIT,"
             " EURO BIT, EPC BIT, DECIMALS SMALLINT, LOCALEID INT);"
             "CREATE TABLE CURRENCYRATE (CURRENCYCODE NCHAR(3), EFFECTIVEDATE DATETIME, EXPIRYDATE DATETIME,"
             " HOMESALESRATE NUMERIC(18,4), EUROSALESRATE NUMERIC(12,6), RATEFACTOR INT);");
    }

    std::shared_ptr<Command> command(const std::shared_ptr<Connection>& cn, const std::string& text)
    {
        auto cmd = Command::create();
        cmd->setActiveConnection(cn);
        cmd->setCommandText(text);
        // Each command runs its text as SQL, with ? placeholders.
        cmd->setCommandType(adCmdText);
        return cmd;
    }

    void add(const std::shared_ptr<Command>& cmd, const char* name, DataTypeEnum type, int32_t size, Variant value,
             uint8_t precision = 0, uint8_t scale = 0)
    {
        // Precision and scale are set after creation; the rate tests rely on them to round
        // numerics, and they stay 0 for other types.
        auto p = cmd->CreateParameter(name, type, adParamInput, size, value);
        p->setPrecision(precision);
        p->setNumericScale(scale);
        cmd->GetParameters()->Append(p);
    }
};

INSTANTIATE_TEST_SUITE_P(Providers, CommandTest, adotest::providers, adotest::providerName);

TEST_P(CommandTest, ValuesWithQuotesOrThatLookLikeSqlSurviveUnchanged)
{
    auto cn = open();
    // Each name carries quotes, a statement separator, a placeholder mark or a string prefix;
    // stored as a bound value, each must come back unchanged.
    const char* hostile[] = {"O'Neil", "x'); DROP TABLE CURRENCY; --", "\"; DELETE FROM CURRENCY", "?", "N'a'"};
    int i = 0;
    for (const char* name : hostile) {
        auto cmd = command(cn, "INSERT INTO CURRENCY VALUES (?, ?, ?, ?, ?, ?, ?)");
        // Codes C0 to C4 keep the primary key unique across the five inserts.
        add(cmd, "CurrencyCode", adWChar, 3, Variant("C" + std::to_string(i++)));
        add(cmd, "CurrencyName", adWChar, 30, Variant(name));
        add(cmd, "HomeCurrency", adBoolean, 0, Variant(false));
        add(cmd, "EuroCurrency", adBoolean, 0, Variant(true));
        add(cmd, "EPC", adBoolean, 0, Variant(false));
        add(cmd, "Decimals", adSmallInt, 0, Variant(int16_t(2)));
        add(cmd, "LocaleID", adInteger, 0, Variant(int32_t(1033)));
        int32_t affected = 0;
        cmd->Execute(&affected);
        EXPECT_EQ(affected, 1);
    }
    auto read = command(cn, "SELECT CURRENCYNAME, EURO FROM CURRENCY WHERE CURRENCYNAME = ?");
    // A fresh command has no parameters, so index 0 raises ItemNotFound.
    EXPECT_EQ(raisedNumber([&] { read->GetParameters()->Item(Variant(int32_t(0))); }), hr::ItemNotFound);
    // Five rows, with the table still there, show that no value was run as SQL.
    EXPECT_EQ(scalar("SELECT count(*) FROM CURRENCY"), "5");
    add(read, "Name", adVarWChar, 30, Variant("O'Neil"));
    auto rs = read->Execute();
    ASSERT_FALSE(rs->AtEOF());
    EXPECT_EQ(CStr(rs->GetFields()->Item(int32_t(0))->Value()), "O'Neil");
    EXPECT_TRUE(rs->GetFields()->Item(int32_t(1))->Value().asBool());
    // The bound true is stored as 1.
    EXPECT_EQ(scalar("SELECT EURO FROM CURRENCY WHERE CURRENCYCODE='C0'"), "1");
}

TEST_P(CommandTest, RateParametersKeepTheirTypesScalesAndDates)
{
    auto cn = open();
    auto cmd = command(cn, "INSERT INTO CURRENCYRATE VALUES (?, ?, ?, ?, ?, ?)");
    add(cmd, "CurrencyCode", adWChar, 3, Variant("USD"));
    add(cmd, "EffecitveDate", adDBTimeStamp, 0, Variant(DateSerial(2024, 1, 1)));
    add(cmd, "ExpiryDate", adDBTimeStamp, 0, Variant::null());
    add(cmd, "HomeSalesRate", adNumeric, 0, Variant(1.23456), 18, 4);
    add(cmd, "EuroSalesRate", adNumeric, 0, Variant("0.9123456"), 12, 6);
    add(cmd, "RateFactor", adInteger, 0, Variant("100"));
    cmd->Execute();
    // The date is stored as this text on both providers.
    EXPECT_EQ(scalar("SELECT EFFECTIVEDATE FROM CURRENCYRATE"), "2024-01-01 00:00:00");
    EXPECT_EQ(scalar("SELECT EXPIRYDATE FROM CURRENCYRATE"), "NULL");
    // Scale 4 rounds 1.23456 to 1.2346. SQLite keeps it as a real and PostgreSQL as an exact
    // numeric.
    EXPECT_EQ(scalar("SELECT HOMESALESRATE FROM CURRENCYRATE"), stored("1.2346 (real)", "1.2346"));
    // The text value is converted and rounded to scale 6.
    EXPECT_EQ(scalar("SELECT EUROSALESRATE FROM CURRENCYRATE"), stored("0.912346 (real)", "0.912346"));
    // The text "100" is converted to an integer.
    EXPECT_EQ(scalar("SELECT RATEFACTOR FROM CURRENCYRATE"), "100");

    // The same command with its text changed, as the currency delete does.
    auto del = command(cn, "DELETE FROM CURRENCYRATE WHERE CURRENCYCODE=? AND EFFECTIVEDATE=?");
    add(del, "CurrencyCode", adWChar, 3, Variant("USD"));
    add(del, "EffectiveDate", adDBTimeStamp, 0, Variant(DateSerial(2024, 1, 1)));
    int32_t affected = 0;
    del->Execute(&affected);
    EXPECT_EQ(affected, 1);
    // The new text has one placeholder, so the date parameter is removed by name. CURRENCY has no
    // rows, so nothing is deleted.
    del->setCommandText("DELETE FROM CURRENCY WHERE CURRENCYCODE=?");
    del->GetParameters()->Delete(Variant("EffectiveDate"));
    del->Execute(&affected);
    EXPECT_EQ(affected, 0);
}

TEST_P(CommandTest, ParametersThatDoNotFitOrDoNotMatchThePlaceholdersAreRefused)
{
    auto cn = open();
    auto cmd = command(cn, "INSERT INTO CURRENCY (CURRENCYCODE, DECIMALS) VALUES (?, ?)");
    add(cmd, "CurrencyCode", adWChar, 3, Variant("EURO"));
    add(cmd, "Decimals", adSmallInt, 0, Variant(int16_t(2)));
    // "EURO" has four characters for a size of 3.
    EXPECT_EQ(raisedNumber([&] { cmd->Execute(); }), hr::DataOverflow);
    cmd->GetParameters()->Item(Variant(int32_t(0)))->setValue(Variant("EUR"));
    cmd->GetParameters()->Item(Variant("Decimals"))->setValue(Variant("two"));
    // "two" cannot be converted to a small integer.
    EXPECT_EQ(raisedNumber([&] { cmd->Execute(); }), hr::TypeMismatch);
    cmd->GetParameters()->Delete(Variant(int32_t(1)));
    // One value is left for two placeholders.
    EXPECT_EQ(raisedNumber([&] { cmd->Execute(); }), hr::NoValueForParameters);
    // None of the failed executions inserted a row.
    EXPECT_EQ(scalar("SELECT count(*) FROM CURRENCY"), "0");

    auto rate = command(cn, "INSERT INTO CURRENCYRATE (HOMESALESRATE) VALUES (?)");
    add(rate, "HomeSalesRate", adNumeric, 0, Variant(123456789012345.0), 18, 4);
    // Precision 18 with scale 4 leaves 14 integer digits, and this value has 15.
    EXPECT_EQ(raisedNumber([&] { rate->Execute(); }), hr::DataOverflow);

    // The same flow through the late-bound object: properties are set and methods called by name,
    // with arguments passed as plain values.
    auto late = CreateObject("ADODB.Command");
    late->put("ActiveConnection", Variant(cn));
    late->put("CommandText", Variant("SELECT count(*) FROM CURRENCY WHERE CURRENCYCODE = ?"));
    auto param = late->call("CreateParameter", "Code", int32_t(adWChar), int32_t(adParamInput), int32_t(3), "EUR");
    late->get("Parameters").as<Parameters>()->Append(param.as<Parameter>());
    auto rs = late->call("Execute").as<Recordset>();
    // No currency is stored, so the count is 0.
    EXPECT_EQ(CLng(rs->GetFields()->Item(int32_t(0))->Value()), 0);
}

}  // namespace
