// Corvane.Currency on a real common database: the worked conversions to the last digit,
// rate validity at the edges of periods, the rate-validity answers, the per-thread home
// and euro records, and what the readers raise.
#include <gtest/gtest.h>

#include "components/corvane/CommonConnection.h"
#include "components/corvane/CorvaneError.h"
#include "components/corvane/currency/Currency.h"
#include "CurrencyDatabase.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Dictionary.h"

using namespace platform;
using namespace corvane;
using namespace corvanetest;

namespace {

platform::Currency money(double amount) { return platform::Currency::fromDouble(amount); }
Date day(int y, int m, int d) { return DateSerial(y, m, d); }
Date at(int y, int m, int d, int h, int n) { return Date{DateSerial(y, m, d).serial + TimeSerial(h, n, 0).serial}; }

const Date kDay = day(2026, 6, 15);

// The worked examples' currencies: home H1, euro E1, pegged P1 (converted through the
// euro), Y1 quoted per 100, Z1 at half the home currency.
class Currencies : public CurrencyDatabase {
protected:
    void SetUp() override
    {
        CurrencyDatabase::SetUp();
        for (const char* sql : {
                 "DELETE FROM CURRENCYRATE",
                 "DELETE FROM CURRENCY",
                 "INSERT INTO CURRENCY VALUES (N'H1', N'Home   ', 1, 0, 0, 2, 1031)",
                 "INSERT INTO CURRENCY VALUES (N'E1', N'Euro', 0, 1, 1, 2, NULL)",
                 "INSERT INTO CURRENCY VALUES (N'P1', N'Pegged', 0, 0, 1, 2, NULL)",
                 "INSERT INTO CURRENCY VALUES (N'Y1', N'Per hundred', 0, 0, 0, 0, NULL)",
                 "INSERT INTO CURRENCY VALUES (N'Z1', N'Half', 0, 0, 0, 4, NULL)",
                 "INSERT INTO CURRENCYRATE VALUES (N'H1', {d '2020-01-01'}, NULL, 1.0, 1.1, 1)",
                 "INSERT INTO CURRENCYRATE VALUES (N'P1', {d '2020-01-01'}, NULL, NULL, 1.95583, 1)",
                 "INSERT INTO CURRENCYRATE VALUES (N'Y1', {d '2020-01-01'}, NULL, 1.5, 0, 100)",
                 "INSERT INTO CURRENCYRATE VALUES (N'Z1', {d '2020-01-01'}, NULL, 0.5, 0, 1)",
             })
            exec(sql);
        currency = CreateObject("Corvane.Currency");
    }

    platform::Currency convert(const char* from, const char* to, platform::Currency amount, Date d = kDay)
    {
        return currency->call("ConvertAmount", from, to, amount, d).asCurrency();
    }

    ObjectPtr currency;
};

}  // namespace

TEST_F(Currencies, WorkedConversionsToTheLastDigit)
{
    struct Case {
        const char* from;
        const char* to;
        double amount;
        double expected;
    } cases[] = {
        {"Y1", "H1", 300, 2.0},
        {"H1", "Y1", 2, 300.0},
        {"P1", "H1", 195.583, 110.0},
        {"E1", "H1", 10, 11.0},
        {"H1", "E1", 11, 10.0},
        {"Y1", "H1", 1, 0.0067},
        {"Y1", "Y1", 5, 5},
        {"QQ", "QQ", 5, 5},          // equal codes are never looked up
        {"H1", "Z1", 0.0001, 0.0},   // 0.00005: a half goes to the even neighbour
        {"H1", "Z1", 0.0003, 0.0002}, // 0.00015
        {"Z1", "Y1", 1, 300.0},      // neither side is the home currency
        {"P1", "E1", 1.95583, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert(c.from, c.to, money(c.amount)), money(c.expected)) << c.from << "->" << c.to << " " << c.amount;
    // After a conversion the properties describe the target currency.
    EXPECT_EQ(CStr(currency->get("CurrencyCode")), "E1");

    auto home = currency->call("GetHomeCurrency").as<Dictionary>();
    auto converted = currency->call("ConvertTo", home, "P1", money(100), money(10), kDay).as<Dictionary>();
    EXPECT_EQ(converted->Item(Variant("PRICE")).asCurrency(), money(177.8027));
    EXPECT_EQ(converted->Item(Variant("DISCOUNTAMOUNT")).asCurrency(), money(17.7803));
    // Into a currency that is not EPC the amounts are taken to be in the home currency.
    converted = currency->call("ConvertTo", home, "Y1", money(2), money(1), kDay).as<Dictionary>();
    EXPECT_EQ(converted->Item(Variant("PRICE")).asCurrency(), money(300));
}

TEST_F(Currencies, ConversionFailuresKeepTheNumberOfTheFirstFailure)
{
    auto numberOf = [&](const char* from, const char* to, double amount = 1, Date d = kDay) {
        return raised([&] { convert(from, to, money(amount), d); }).number();
    };
    EXPECT_EQ(numberOf("H1", "Y1", 1, day(2019, 12, 31)), CurrencyRateNotFound);  // no home rate on the day
    EXPECT_EQ(numberOf("Z1", "Y1", 1, day(2019, 12, 31)), CurrencyRateNotFound);
    EXPECT_EQ(numberOf("H1", "XX"), CurrencyNotFound);
    EXPECT_EQ(numberOf("", "H1"), CurrencyNotFound);
    EXPECT_EQ(numberOf("H1", "Y1", 9e14), err::Overflow);

    exec("UPDATE CURRENCYRATE SET HOMESALESRATE=NULL WHERE CURRENCYCODE=N'Y1'");
    EXPECT_EQ(numberOf("Y1", "H1"), HomeRateNotDefined);
    EXPECT_EQ(numberOf("H1", "Y1"), HomeRateNotDefined);

    // Both euro rates missing: the order of the checks decides which one is reported.
    exec("UPDATE CURRENCYRATE SET EUROSALESRATE=0 WHERE CURRENCYCODE IN (N'P1', N'H1')");
    EXPECT_EQ(numberOf("P1", "H1"), EuroRateNotDefined);
    EXPECT_EQ(numberOf("H1", "P1"), EuroRateNotDefinedForHomeCurrency);
    // From the euro with a home euro rate of 0 gives 0; into it divides by zero.
    EXPECT_EQ(convert("E1", "H1", money(10)), money(0));
    EXPECT_EQ(numberOf("H1", "E1"), err::DivisionByZero);

    exec("UPDATE CURRENCY SET HOMECURRENCY=0");
    forget();
    Error none = raised([&] { convert("Y1", "H1", money(1)); });
    EXPECT_EQ(none.number(), CurrencyNotFound);
    EXPECT_NE(none.description().find("METHOD: Corvane.Currency.ConvertAmount"), std::string::npos);
    EXPECT_NE(none.description().find("DESC: CurrencyNotFound."), std::string::npos);
}

TEST_F(Currencies, RateValidityAtTheEdgesOfPeriods)
{
    exec("INSERT INTO CURRENCYRATE VALUES (N'P1', {d '2021-01-01'}, {d '2021-03-01'}, NULL, 2.0, 1)");
    exec("DELETE FROM CURRENCYRATE WHERE CURRENCYCODE=N'P1' AND EFFECTIVEDATE < {d '2021-01-01'}");
    exec("INSERT INTO CURRENCYRATE VALUES (N'P1', {d '2021-04-01'}, NULL, NULL, 3.0, 10)");
    struct Case {
        Date when;
        double euroRate;  // 0: no valid rate
    } cases[] = {
        {at(2020, 12, 31, 23, 59), 0},  // before the first period
        {day(2021, 1, 1), 2.0},         // its start day
        {at(2021, 2, 28, 23, 59), 2.0},
        {day(2021, 3, 1), 0},  // its end day is outside it
        {day(2021, 3, 15), 0},  // the gap
        {day(2021, 4, 1), 3.0},
        {day(2099, 1, 1), 3.0},  // open end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(formatDate(c.when));
        Error e = raised([&] {
            auto rate = currency->call("GetCurrencyRate", "P1", c.when).as<Dictionary>();
            EXPECT_EQ(rate->Item(Variant("EUROSALESRATE")).asDouble(), c.euroRate);
            EXPECT_TRUE(rate->Item(Variant("HOMESALESRATE")).identical(Variant(int16_t(0))));  // Null reads as 0
        });
        EXPECT_EQ(e.number(), c.euroRate ? 0 : CurrencyRateNotFound);
        EXPECT_EQ(currency->call("HasValidCurrencyRate", "P1", c.when).asBool(), c.euroRate != 0);
    }
    // The specific reader matches the effective date exactly and leaves a Null rate Null.
    auto rate = currency->call("GetSpecificCurrencyRate", "P1", day(2021, 4, 1)).as<Dictionary>();
    EXPECT_TRUE(rate->Item(Variant("HOMESALESRATE")).isNull());
    EXPECT_EQ(rate->Item(Variant("RATEFACTOR")).asLong(), 10);
    EXPECT_TRUE(rate->Item(Variant("EXPIRYDATE")).isNull());
    EXPECT_EQ(raised([&] { currency->call("GetSpecificCurrencyRate", "P1", day(2021, 4, 2)); }).number(),
              CurrencyRateNotFound);
}

TEST_F(Currencies, RateValidityAnswers)
{
    exec("INSERT INTO CURRENCY VALUES (N'Y2', N'Tiny', 0, 0, 0, 2, NULL)");
    exec("INSERT INTO CURRENCYRATE VALUES (N'Y2', {d '2020-01-01'}, NULL, 100000, 0, 1)");
    auto has = [&](const char* code, bool strict = false) {
        return currency->call("HasValidCurrencyRateEx", code, kDay, strict).asBool();
    };
    auto canConvert = [&](const char* code) { return currency->call("CanConvertToHomeCurrency", code, kDay).asBool(); };

    EXPECT_TRUE(has("Y1"));
    EXPECT_TRUE(has("P1"));
    EXPECT_TRUE(has("E1"));  // the euro needs no rate row
    EXPECT_TRUE(has("H1", true));
    EXPECT_FALSE(has("XX"));
    EXPECT_FALSE(has(""));
    EXPECT_FALSE(currency->call("HasValidCurrencyRate", "Y1", day(2019, 1, 1)).asBool());
    EXPECT_TRUE(canConvert("Y1"));
    EXPECT_TRUE(canConvert("H1"));
    EXPECT_FALSE(canConvert("Y2"));  // 1 / 100000 rounds to 0.0000
    EXPECT_FALSE(canConvert("XX"));
    EXPECT_TRUE(currency->call("AreCurrencyRatesValid", kDay).asBool());

    // A home currency without a euro rate: valid unless strict while a euro currency exists.
    exec("UPDATE CURRENCYRATE SET EUROSALESRATE=0 WHERE CURRENCYCODE=N'H1'");
    EXPECT_TRUE(has("H1"));
    EXPECT_FALSE(has("H1", true));
    EXPECT_FALSE(has("P1"));  // an EPC currency needs the home's euro rate too
    EXPECT_TRUE(has("Y1"));
    EXPECT_FALSE(has("Y1", true));
    auto invalid = currency->call("GetCurrencyCodesHavingNoValidCurrencyRate", kDay).as<Dictionary>();
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->Count(), 1);
    EXPECT_TRUE(invalid->Exists(Variant("P1")));
    EXPECT_FALSE(currency->call("AreCurrencyRatesValid", kDay).asBool());

    // Others need the home rate exactly 1.
    exec("UPDATE CURRENCYRATE SET HOMESALESRATE=1.1 WHERE CURRENCYCODE=N'H1'");
    EXPECT_FALSE(has("Y1"));
    EXPECT_FALSE(has("H1"));

    // Without a home currency nothing is valid, the euro included.
    exec("UPDATE CURRENCY SET HOMECURRENCY=0");
    forget();
    EXPECT_FALSE(has("E1"));
    EXPECT_FALSE(canConvert("Y1"));
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "");

    exec("DELETE FROM CURRENCYRATE");
    EXPECT_TRUE(currency->call("AreCurrencyRatesValid", kDay).asBool());
    EXPECT_EQ(currency->call("GetCurrencyCodesHavingAnyCurrencyRate").as<Dictionary>()->Count(), 0);
}

TEST_F(Currencies, AFailingDatabaseIsAnErrorNotAFalseAnswer)
{
    setThreadConnectionString("Provider=SQLite;Data Source=" + (home / "missing" / "common.db").string());
    for (const char* answer : {"HasValidCurrencyRate", "CanConvertToHomeCurrency"}) {
        Error e = raised([&] { currency->call(answer, "Y1", kDay); });
        EXPECT_NE(e.number(), 0) << answer;
        EXPECT_FALSE(isCorvaneError(e.number())) << answer;
        EXPECT_NE(e.description().find(std::string("METHOD: Corvane.Currency.") + answer), std::string::npos);
    }
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "");
    EXPECT_FALSE(currency->call("AreCurrencyRatesValid", kDay).asBool());
    EXPECT_TRUE(currency->call("GetCurrencyCodesHavingAnyCurrencyRate").as<Dictionary>() == nullptr);
    Error e = raised([&] { currency->call("GetCurrency", "H1"); });
    EXPECT_NE(e.description().find("METHOD: Corvane.Currency.GetCurrency"), std::string::npos);
}

TEST_F(Currencies, HeldHomeAndEuroRecords)
{
    auto home = currency->call("GetHomeCurrency").as<Dictionary>();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->Item(Variant("CURRENCYCODE")).asString(), "H1");
    EXPECT_EQ(home->Item(Variant("LOCALEID")).asInteger(), 1031);
    EXPECT_TRUE(home->Item(Variant("HOMECURRENCY")).asBool());
    // Callers get copies: changing one changes nothing held.
    home->setItem(Variant("CURRENCYCODE"), Variant("XX"));
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "H1");
    auto euro = currency->call("GetEuroCurrency").as<Dictionary>();
    EXPECT_TRUE(euro->Item(Variant("LOCALEID")).isNull());
    EXPECT_EQ(currency->call("GetEuroCurrencyCode").asString(), "E1");

    // A change written by the currency writer is seen once it has committed.
    auto writer = CreateObject("Corvane.TCurrency");
    writer->call("UpdateCurrency", "H1", "Home", false, false, false, int16_t(2), Variant::null());
    writer->call("UpdateCurrency", "Z1", "Half", true, false, false, int16_t(4), Variant::null());
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "Z1");
    // H1 is now converted by its home rate 1.0; Z1 as the home currency takes the amount.
    EXPECT_EQ(convert("H1", "Z1", money(5)), money(5));

    // Nothing makes the next read load it again; a home record given is used as it is.
    currency->call("SetHomeCurrencyObject", Variant::nothing());
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "Z1");
    auto given = Dictionary::create();
    given->Add(Variant("CURRENCYCODE"), Variant("Y1"));
    given->Add(Variant("EURO"), Variant(false));
    currency->call("SetHomeCurrencyObject", given);
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "Y1");

    // The last home flag gone: Nothing, and the held record with it.
    exec("UPDATE CURRENCY SET HOMECURRENCY=0");
    EXPECT_TRUE(currency->call("GetHomeCurrency").as<Dictionary>() == nullptr);
    // No euro currency: read again on every call, so one added later is found.
    writer->call("UpdateCurrency", "E1", "Euro", false, false, true, int16_t(2), Variant::null());
    EXPECT_TRUE(currency->call("GetEuroCurrency").as<Dictionary>() == nullptr);
    exec("UPDATE CURRENCY SET EURO=1 WHERE CURRENCYCODE=N'P1'");
    EXPECT_EQ(currency->call("GetEuroCurrencyCode").asString(), "P1");
}

TEST_F(Currencies, ReadersOfOneCurrency)
{
    EXPECT_TRUE(currency->call("GetCurrency", "h1 ").asBool());
    EXPECT_EQ(currency->get("CurrencyCode").asString(), "h1 ");  // as the caller passed it
    EXPECT_EQ(currency->get("CurrencyName").asString(), "Home");
    EXPECT_TRUE(currency->get("HomeCurrency").asBool());
    EXPECT_EQ(currency->get("Decimals").asInteger(), 2);
    EXPECT_EQ(currency->get("LocaleID").asInteger(), 1031);
    currency->call("GetCurrency", "E1");
    EXPECT_TRUE(currency->get("LocaleID").isNull());
    currency->put("Decimals", Variant("free"));
    EXPECT_EQ(currency->get("Decimals").asString(), "free");

    Error missing = raised([&] { currency->call("GetCurrency", Variant()); });
    EXPECT_EQ(missing.number(), MissingCurrencyCode);
    EXPECT_EQ(missing.description(), "MissingCurrencyCode");
    EXPECT_EQ(log().find("MissingCurrencyCode"), std::string::npos);  // raised before the handler
    EXPECT_EQ(raised([&] { currency->call("GetCurrencyRate", Variant(), kDay); }).number(), MissingCurrencyCode);
    EXPECT_NE(log().find("Corvane.Currency.GetCurrencyRate"), std::string::npos);
    Error unknown = raised([&] { currency->call("GetCurrency", "XX"); });
    EXPECT_EQ(unknown.number(), CurrencyNotFound);
    EXPECT_NE(unknown.description().find("DESC: Currency 'XX' not found."), std::string::npos);

    auto asDict = currency->call("GetCurrencyAsDict", "H1").as<Dictionary>();
    EXPECT_EQ(asDict->Item(Variant("CURRENCYNAME")).asString(), "Home   ");
    EXPECT_EQ(asDict->Item(Variant("HOMECURRENCY")).asString(), "True");
    EXPECT_EQ(asDict->Item(Variant("EPC")).asString(), "False");
    EXPECT_EQ(asDict->Item(Variant("DECIMALS")).asString(), "2");
    Error notThere = raised([&] { currency->call("GetCurrencyAsDict", "X'Y"); });
    EXPECT_EQ(notThere.number(), CurrencyNotFound);
    EXPECT_EQ(notThere.source(), "Corvane.Currency.GetCurrencyAsDict");
    EXPECT_EQ(notThere.description(), "Currency X'Y not found");

    auto codes = currency->call("GetCurrenciesInDictionary").as<Dictionary>();
    EXPECT_EQ(codes->Count(), 5);
    EXPECT_TRUE(codes->Exists(Variant("Y1")));
    auto list = currency->call("GetCurrencies").as<ado::Recordset>();
    EXPECT_EQ(list->RecordCount(), 5);
    EXPECT_EQ(list->GetFields()->Count(), 6);
    exec("DELETE FROM CURRENCY");
    EXPECT_EQ(currency->call("GetCurrenciesInDictionary").as<Dictionary>()->Count(), 0);
}

TEST_F(Currencies, DeprecatedWritersNameTheirReplacement)
{
    struct Case {
        const char* member;
        int args;
        const char* name;
    } cases[] = {{"AddCurrency", 0, "AddCurrency"},        {"CurrencyDelete", 1, "CurrencyDelete"},
                 {"AddCurrencyRate", 7, "AddCurrencyRate"}, {"InsertFromScript", 3, "InsertFromScript"},
                 {"Insert", 1, "BusinessRules_Insert"},     {"Exists", 3, "IReferentialIntegrity_Exists"}};
    for (const auto& c : cases) {
        std::vector<Variant> args(c.args, Variant("x"));
        Error e = raised([&] { currency->invoke(c.member, args); });
        EXPECT_EQ(e.number(), -1) << c.member;
        EXPECT_NE(e.description().find(std::string("METHOD: This method is depricated, Use Corvane.TCurrency.") +
                                       c.name + " Method"),
                  std::string::npos)
            << e.description();
    }
    EXPECT_EQ(currency->call("GetError").asString(), "");
}
