// Corvane.Currency on a real common database: the worked conversions to the last digit,
// rate validity at the edges of periods, the rate-validity answers, the per-thread home
// and euro records, and what the readers raise.
#include <gtest/gtest.h>

#include <chrono>

#include "components/corvane/CommonConnection.h"
#include "components/corvane/CorvaneError.h"
#include "components/corvane/currency/Currency.h"
#include "CurrencyDatabase.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Text.h"

using namespace platform;
using namespace corvane;
using namespace corvanetest;

namespace {

platform::Currency money(double amount) { return platform::Currency::fromDouble(amount); }
Date day(int y, int m, int d) { return DateSerial(y, m, d); }
Date at(int y, int m, int d, int h, int n) { return Date{DateSerial(y, m, d).serial + TimeSerial(h, n, 0).serial}; }

const Date kDay = day(2026, 6, 15);

// The test data's currencies play the worked examples' parts: CHF is the home currency
// (rate 1.0, euro rate 1.1), EUR the euro, DEM is pegged to the euro (EPC, 1.95583), JPY
// is quoted per 100 (1.5), USD has two periods with a gap, VND rounds to nothing.
class Currencies : public CurrencyDatabase {
protected:
    void SetUp() override
    {
        CurrencyDatabase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        currency = CreateObject("Corvane.Currency");
    }

    platform::Currency convert(const char* from, const char* to, platform::Currency amount, Date d = kDay)
    {
        return currency->call("ConvertAmount", from, to, amount, d).asCurrency();
    }

    ObjectPtr currency;
};
INSTANTIATE_TEST_SUITE_P(Providers, Currencies, portalix::test::bothProviders, portalix::test::providerName);

}  // namespace

TEST_P(Currencies, WorkedConversionsToTheLastDigit)
{
    struct Case {
        const char* from;
        const char* to;
        double amount;
        double expected;
    } cases[] = {
        {"JPY", "CHF", 300, 2.0},
        {"CHF", "JPY", 2, 300.0},
        {"DEM", "CHF", 195.583, 110.0},
        {"EUR", "CHF", 10, 11.0},
        {"CHF", "EUR", 11, 10.0},
        {"JPY", "CHF", 1, 0.0067},
        {"JPY", "JPY", 5, 5},
        {"QQ", "QQ", 5, 5},           // equal codes are never looked up
        {"JPY", "CHF", 0.0075, 0.0},     // 0.00005: a half goes to the even neighbour
        {"JPY", "CHF", 0.0225, 0.0002},  // 0.00015
        {"JPY", "USD", 300, 2.3},     // neither side is the home currency
        {"DEM", "EUR", 1.95583, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert(c.from, c.to, money(c.amount)), money(c.expected)) << c.from << "->" << c.to << " " << c.amount;
    // After a conversion the properties describe the target currency.
    EXPECT_EQ(CStr(currency->get("CurrencyCode")), "EUR");

    auto home = currency->call("GetHomeCurrency").as<Dictionary>();
    auto converted = currency->call("ConvertTo", home, "DEM", money(100), money(10), kDay).as<Dictionary>();
    EXPECT_EQ(converted->Item(Variant("PRICE")).asCurrency(), money(177.8027));
    EXPECT_EQ(converted->Item(Variant("DISCOUNTAMOUNT")).asCurrency(), money(17.7803));
    // Into a currency that is not EPC the amounts are taken to be in the home currency.
    converted = currency->call("ConvertTo", home, "JPY", money(2), money(1), kDay).as<Dictionary>();
    EXPECT_EQ(converted->Item(Variant("PRICE")).asCurrency(), money(300));
}

TEST_P(Currencies, ConversionFailuresKeepTheNumberOfTheFirstFailure)
{
    auto numberOf = [&](const char* from, const char* to, double amount = 1, Date d = kDay) {
        return raised([&] { convert(from, to, money(amount), d); }).number();
    };
    EXPECT_EQ(numberOf("CHF", "JPY", 1, day(1999, 12, 31)), CurrencyRateNotFound);  // no home rate on the day
    EXPECT_EQ(numberOf("DEM", "JPY", 1, day(1999, 12, 31)), CurrencyRateNotFound);
    EXPECT_EQ(numberOf("CHF", "GBP"), CurrencyRateNotFound);
    EXPECT_EQ(numberOf("CHF", "XX"), CurrencyNotFound);
    EXPECT_EQ(numberOf("", "CHF"), CurrencyNotFound);
    EXPECT_EQ(numberOf("CHF", "JPY", 9e14), err::Overflow);

    exec("UPDATE CURRENCYRATE SET HOMESALESRATE=NULL WHERE CURRENCYCODE=N'JPY'");
    EXPECT_EQ(numberOf("JPY", "CHF"), HomeRateNotDefined);
    EXPECT_EQ(numberOf("CHF", "JPY"), HomeRateNotDefined);

    // Both euro rates missing: the order of the checks decides which one is reported.
    exec("UPDATE CURRENCYRATE SET EUROSALESRATE=0 WHERE CURRENCYCODE IN (N'DEM', N'CHF')");
    EXPECT_EQ(numberOf("DEM", "CHF"), EuroRateNotDefined);
    EXPECT_EQ(numberOf("CHF", "DEM"), EuroRateNotDefinedForHomeCurrency);
    // From the euro with a home euro rate of 0 gives 0; into it divides by zero.
    EXPECT_EQ(convert("EUR", "CHF", money(10)), money(0));
    EXPECT_EQ(numberOf("CHF", "EUR"), err::DivisionByZero);

    exec("UPDATE CURRENCY SET HOMECURRENCY=0");
    forget();
    Error none = raised([&] { convert("JPY", "CHF", money(1)); });
    EXPECT_EQ(none.number(), CurrencyNotFound);
    EXPECT_NE(none.description().find("METHOD: Corvane.Currency.ConvertAmount"), std::string::npos);
    EXPECT_NE(none.description().find("DESC: CurrencyNotFound."), std::string::npos);
}

TEST_P(Currencies, RateValidityAtTheEdgesOfPeriods)
{
    struct Case {
        Date when;
        double homeRate;  // 0: no valid rate
    } cases[] = {
        {at(2023, 12, 31, 23, 59), 0},  // before the first period
        {day(2024, 1, 1), 1.1},         // its start day
        {at(2024, 6, 30, 23, 59), 1.1},
        {day(2024, 7, 1), 0},   // its end day is outside it
        {day(2024, 8, 15), 0},  // the gap
        {day(2024, 10, 1), 1.15},
        {day(2099, 1, 1), 1.15},  // open end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(formatDate(c.when));
        Error e = raised([&] {
            auto rate = currency->call("GetCurrencyRate", "USD", c.when).as<Dictionary>();
            EXPECT_EQ(rate->Item(Variant("HOMESALESRATE")).asDouble(), c.homeRate);
        });
        EXPECT_EQ(e.number(), c.homeRate ? 0 : CurrencyRateNotFound);
        EXPECT_EQ(currency->call("HasValidCurrencyRate", "USD", c.when).asBool(), c.homeRate != 0);
    }
    // A Null rate reads as 0 from the validity reader and stays Null from the specific one,
    // which matches the effective date exactly.
    auto valid = currency->call("GetCurrencyRate", "DEM", kDay).as<Dictionary>();
    EXPECT_TRUE(valid->Item(Variant("HOMESALESRATE")).identical(Variant(int16_t(0))));
    auto rate = currency->call("GetSpecificCurrencyRate", "DEM", day(2000, 1, 1)).as<Dictionary>();
    EXPECT_TRUE(rate->Item(Variant("HOMESALESRATE")).isNull());
    EXPECT_EQ(rate->Item(Variant("EUROSALESRATE")).asDouble(), 1.95583);
    EXPECT_EQ(rate->Item(Variant("RATEFACTOR")).asLong(), 1);
    EXPECT_TRUE(rate->Item(Variant("EXPIRYDATE")).isNull());
    EXPECT_EQ(raised([&] { currency->call("GetSpecificCurrencyRate", "DEM", day(2000, 1, 2)); }).number(),
              CurrencyRateNotFound);
}

TEST_P(Currencies, RateValidityAnswers)
{
    auto has = [&](const char* code, bool strict = false) {
        return currency->call("HasValidCurrencyRateEx", code, kDay, strict).asBool();
    };
    auto canConvert = [&](const char* code) { return currency->call("CanConvertToHomeCurrency", code, kDay).asBool(); };

    EXPECT_TRUE(has("JPY"));
    EXPECT_TRUE(has("DEM"));
    EXPECT_TRUE(has("EUR"));  // the euro needs no rate row
    EXPECT_TRUE(has("CHF", true));
    EXPECT_FALSE(has("GBP"));
    EXPECT_FALSE(has("XX"));
    EXPECT_FALSE(has(""));
    EXPECT_FALSE(currency->call("HasValidCurrencyRate", "USD", day(2024, 8, 1)).asBool());
    EXPECT_TRUE(canConvert("JPY"));
    EXPECT_TRUE(canConvert("CHF"));
    EXPECT_FALSE(canConvert("VND"));  // 1 / 25000 rounds to 0.0000
    EXPECT_FALSE(canConvert("XX"));
    EXPECT_TRUE(currency->call("AreCurrencyRatesValid", kDay).asBool());  // GBP has no rate at all

    // A home currency without a euro rate: valid unless strict while a euro currency exists.
    exec("UPDATE CURRENCYRATE SET EUROSALESRATE=0 WHERE CURRENCYCODE=N'CHF'");
    EXPECT_TRUE(has("CHF"));
    EXPECT_FALSE(has("CHF", true));
    EXPECT_FALSE(has("DEM"));  // an EPC currency needs the home's euro rate too
    EXPECT_TRUE(has("JPY"));
    EXPECT_FALSE(has("JPY", true));
    auto invalid = currency->call("GetCurrencyCodesHavingNoValidCurrencyRate", kDay).as<Dictionary>();
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->Count(), 1);
    EXPECT_TRUE(invalid->Exists(Variant("DEM")));
    EXPECT_FALSE(currency->call("AreCurrencyRatesValid", kDay).asBool());

    // Others need the home rate exactly 1.
    exec("UPDATE CURRENCYRATE SET HOMESALESRATE=1.1 WHERE CURRENCYCODE=N'CHF'");
    EXPECT_FALSE(has("JPY"));
    EXPECT_FALSE(has("CHF"));

    // Without a home currency nothing is valid, the euro included.
    exec("UPDATE CURRENCY SET HOMECURRENCY=0");
    forget();
    EXPECT_FALSE(has("EUR"));
    EXPECT_FALSE(canConvert("JPY"));
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "");

    exec("DELETE FROM CURRENCYRATE");
    EXPECT_TRUE(currency->call("AreCurrencyRatesValid", kDay).asBool());
    EXPECT_EQ(currency->call("GetCurrencyCodesHavingAnyCurrencyRate").as<Dictionary>()->Count(), 0);
}

TEST_P(Currencies, AFailingDatabaseIsAnErrorNotAFalseAnswer)
{
    setThreadConnectionString(onPostgres()
                                  ? "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=common;User ID=x;Password=y"
                                  : "Provider=SQLite;Data Source=" + (dbs.home() / "missing" / "common.db").string());
    for (const char* answer : {"HasValidCurrencyRate", "CanConvertToHomeCurrency"}) {
        Error e = raised([&] { currency->call(answer, "JPY", kDay); });
        EXPECT_NE(e.number(), 0) << answer;
        EXPECT_FALSE(isCorvaneError(e.number())) << answer;
        EXPECT_NE(e.description().find(std::string("METHOD: Corvane.Currency.") + answer), std::string::npos);
    }
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "");
    EXPECT_FALSE(currency->call("AreCurrencyRatesValid", kDay).asBool());
    EXPECT_TRUE(currency->call("GetCurrencyCodesHavingAnyCurrencyRate").as<Dictionary>() == nullptr);
    Error e = raised([&] { currency->call("GetCurrency", "CHF"); });
    EXPECT_NE(e.description().find("METHOD: Corvane.Currency.GetCurrency"), std::string::npos);
}

TEST_P(Currencies, HeldHomeAndEuroRecords)
{
    auto home = currency->call("GetHomeCurrency").as<Dictionary>();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->Item(Variant("CURRENCYCODE")).asString(), "CHF");
    EXPECT_EQ(home->Item(Variant("LOCALEID")).asInteger(), 2055);
    EXPECT_TRUE(home->Item(Variant("HOMECURRENCY")).asBool());
    // Callers get copies: changing one changes nothing held.
    home->setItem(Variant("CURRENCYCODE"), Variant("XX"));
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "CHF");
    EXPECT_EQ(currency->call("GetEuroCurrencyCode").asString(), "EUR");

    // A change written by the currency writer is seen once it has committed.
    auto writer = [] { return CreateObject("Corvane.TCurrency"); };
    writer()->call("UpdateCurrency", "CHF", "Swiss Franc", false, false, false, int16_t(2), int32_t(2055));
    writer()->call("UpdateCurrency", "JPY", "Yen", true, false, false, int16_t(0), int32_t(1041));
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "JPY");
    // CHF now goes by its home rate 1.0; JPY as the home currency takes the amount.
    EXPECT_EQ(convert("CHF", "JPY", money(5)), money(5));

    // Nothing makes the next read load it again; a home record given is used as it is.
    currency->call("SetHomeCurrencyObject", Variant::nothing());
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "JPY");
    auto given = Dictionary::create();
    given->Add(Variant("CURRENCYCODE"), Variant("XYZ"));
    given->Add(Variant("EURO"), Variant(false));
    currency->call("SetHomeCurrencyObject", given);
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "XYZ");

    // The last home flag gone: Nothing, and the held record with it.
    exec("UPDATE CURRENCY SET HOMECURRENCY=0");
    EXPECT_TRUE(currency->call("GetHomeCurrency").as<Dictionary>() == nullptr);
    // No euro currency: read again on every call, so one added later is found.
    writer()->call("UpdateCurrency", "EUR", "Euro", false, false, true, int16_t(2), int32_t(1031));
    EXPECT_TRUE(currency->call("GetEuroCurrency").as<Dictionary>() == nullptr);
    exec("UPDATE CURRENCY SET EURO=1 WHERE CURRENCYCODE=N'DEM'");
    EXPECT_EQ(currency->call("GetEuroCurrencyCode").asString(), "DEM");
}

// The records of another process's changes are caught by age: read again after a minute.
TEST_P(Currencies, HeldRecordsAreReadAgainAfterAMinute)
{
    using namespace std::chrono;
    static seconds moved;
    static const auto start = corvane::currencycache::Clock::now();
    moved = 0s;
    corvane::currencycache::setClock([] { return start + moved; });
    struct Restore {
        ~Restore() { corvane::currencycache::setClock(nullptr); }
    } restore;

    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "CHF");
    EXPECT_EQ(currency->call("GetEuroCurrencyCode").asString(), "EUR");
    // Written past the writers, as another process would.
    exec("UPDATE CURRENCY SET HOMECURRENCY=0");
    exec("UPDATE CURRENCY SET HOMECURRENCY=1 WHERE CURRENCYCODE=N'JPY'");
    exec("UPDATE CURRENCY SET EURO=0");
    exec("UPDATE CURRENCY SET EURO=1 WHERE CURRENCYCODE=N'DEM'");
    struct Case {
        seconds age;
        const char* home;
        const char* euro;
    };
    for (const Case& c : {Case{0s, "CHF", "EUR"}, Case{60s, "CHF", "EUR"}, Case{61s, "JPY", "DEM"}}) {
        moved = c.age;
        EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), c.home) << c.age.count();
        EXPECT_EQ(currency->call("GetEuroCurrencyCode").asString(), c.euro) << c.age.count();
    }
    // The records read again start a new minute.
    moved = 120s;
    exec("UPDATE CURRENCY SET HOMECURRENCY=0");
    exec("UPDATE CURRENCY SET HOMECURRENCY=1 WHERE CURRENCYCODE=N'CHF'");
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "JPY");
    moved = 122s;
    EXPECT_EQ(currency->call("GetHomeCurrencyCode").asString(), "CHF");
}

TEST_P(Currencies, ReadersOfOneCurrency)
{
    exec("UPDATE CURRENCY SET CURRENCYNAME=N'Swiss Franc   ' WHERE CURRENCYCODE=N'CHF'");
    EXPECT_TRUE(currency->call("GetCurrency", "chf").asBool());
    EXPECT_EQ(currency->get("CurrencyCode").asString(), "chf");  // as the caller passed it
    EXPECT_EQ(currency->get("CurrencyName").asString(), "Swiss Franc");
    EXPECT_TRUE(currency->get("HomeCurrency").asBool());
    EXPECT_EQ(currency->get("Decimals").asInteger(), 2);
    EXPECT_EQ(currency->get("LocaleID").asInteger(), 2055);
    currency->call("GetCurrency", "GBP");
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

    auto asDict = currency->call("GetCurrencyAsDict", "CHF").as<Dictionary>();
    EXPECT_EQ(Trim(asDict->Item(Variant("CURRENCYNAME")).asString()), "Swiss Franc");
    EXPECT_EQ(asDict->Item(Variant("HOMECURRENCY")).asString(), "True");
    EXPECT_EQ(asDict->Item(Variant("EPC")).asString(), "False");
    EXPECT_EQ(asDict->Item(Variant("DECIMALS")).asString(), "2");
    EXPECT_EQ(asDict->Item(Variant("LOCALEID")).asInteger(), 2055);
    Error notThere = raised([&] { currency->call("GetCurrencyAsDict", "X'Y"); });
    EXPECT_EQ(notThere.number(), CurrencyNotFound);
    EXPECT_EQ(notThere.source(), "Corvane.Currency.GetCurrencyAsDict");
    EXPECT_EQ(notThere.description(), "Currency X'Y not found");

    auto codes = currency->call("GetCurrenciesInDictionary").as<Dictionary>();
    EXPECT_EQ(codes->Count(), 7);
    EXPECT_TRUE(codes->Exists(Variant("JPY")));
    auto list = currency->call("GetCurrencies").as<ado::Recordset>();
    EXPECT_EQ(list->RecordCount(), 7);
    EXPECT_EQ(list->GetFields()->Count(), 6);
    exec("DELETE FROM CURRENCY");
    EXPECT_EQ(currency->call("GetCurrenciesInDictionary").as<Dictionary>()->Count(), 0);
}

TEST_P(Currencies, DeprecatedWritersNameTheirReplacement)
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
