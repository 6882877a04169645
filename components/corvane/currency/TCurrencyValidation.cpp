// The checks every currency and rate write of TCurrency passes. Each failure raises a
// CorvaneError member with no text of its own; the caller decides what its caller sees.
#include "components/corvane/CommonConnection.h"
#include "components/corvane/CorvaneError.h"
#include "components/corvane/VariantValues.h"
#include "components/corvane/currency/Currency.h"
#include "components/corvane/currency/TCurrency.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/Sql.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace corvane {

using namespace platform;
using namespace platform::ado;

namespace {

[[noreturn]] void fail(CorvaneError number) { throw Error(number, CorvaneSource, standardErrorText(number)); }

bool absent(const Variant& v) { return v.isNull() || v.isEmpty(); }

std::string currencyCodeOf(const std::shared_ptr<Dictionary>& record)
{
    return CStr(record->Item(Variant("CURRENCYCODE")));
}

// A date as the collision queries write it: the value's text, quotes doubled.
std::string dateText(const Variant& date) { return support::Gen_SqlQuote(CStr(date)); }

std::string ratesOfCode(const Variant& code)
{
    return "SELECT CURRENCYCODE FROM CURRENCYRATE WHERE CURRENCYCODE = N'" + support::Gen_SqlQuote(CStr(code)) + "'";
}

}  // namespace

bool TCurrency::ValidateCurrency()
{
    const WorkingFields& c = m_currency;
    if (absent(c.code))
        fail(MissingCurrencyCode);
    if (absent(c.name))
        fail(MissingCurrencyName);
    if (absent(c.home))
        fail(MissingHomeCurrency);
    if (absent(c.euro))
        fail(MissingEuroCurrency);
    if (absent(c.epc))
        fail(MissingEPC);
    if (absent(c.decimals))
        fail(MissingDecimals);
    if (!IsNumeric(c.decimals))
        fail(InvalidDecimals);
    if (int16_t decimals = CInt(c.decimals); decimals < 0 || decimals > 6)
        fail(InvalidDecimals);
    if (!absent(c.localeId) && !IsNumeric(c.localeId))
        fail(InvalidLocaleID);
    // At most one home and one euro currency: the holder itself may be written again.
    if (CBool(c.home)) {
        auto home = makeObject<Currency>()->GetHomeCurrency();
        if (home && currencyCodeOf(home) != CStr(c.code))
            fail(DuplicateHomeCurrency);
    }
    if (CBool(c.euro)) {
        auto euro = makeObject<Currency>()->GetEuroCurrency();
        if (euro && currencyCodeOf(euro) != CStr(c.code))
            fail(DuplicateEuroCurrency);
    }
    return true;
}

bool TCurrency::ValidateCurrencyRate(const Variant& code, const Variant& effectiveDate, const Variant& expiryDate,
                                     const Variant& homeSalesRate, const Variant& euroSalesRate,
                                     const Variant& rateFactor, const Variant& epc, bool insertCheck)
{
    if (!m_home)
        m_home = makeObject<Currency>()->GetHomeCurrency();

    if (absent(code))
        fail(MissingCurrencyCode);
    if (absent(epc))
        fail(MissingEPC);
    if (absent(effectiveDate))
        fail(MissingEffectiveDate);
    if (absent(rateFactor))
        fail(MissingRateFactor);
    // A factor of 0 would divide every conversion by zero.
    if (!IsNumeric(rateFactor) || CDbl(rateFactor) <= 0)
        throw Error(MissingRateFactor, CorvaneSource, "The rate factor must be a number greater than 0");

    // Periods are half-open [effective, expiry); no two rates of a currency may overlap.
    const bool effectiveIsDate = IsDate(effectiveDate);
    if (!effectiveIsDate)
        fail(InvalidEffectiveDate);
    const std::string effective = dateText(effectiveDate);
    const std::string rates = ratesOfCode(code);
    // The new rate must not start inside another rate's period.
    if (insertCheck && CheckExistenceUsingSQL(rates + " AND EFFECTIVEDATE <= '" + effective +
                                              "' AND (EXPIRYDATE IS NULL OR EXPIRYDATE > '" + effective + "')"))
        fail(EffectiveDateRange);
    if (!expiryDate.isNull()) {
        if (!IsDate(expiryDate))
            fail(InvalidExpiryDate);
        if (CDate(effectiveDate).serial >= CDate(expiryDate).serial)
            fail(ExpiryDateRange);
        // No other rate may start strictly inside the new period.
        if (CheckExistenceUsingSQL(rates + " AND EFFECTIVEDATE > '" + effective + "' AND EFFECTIVEDATE < '" +
                                   dateText(expiryDate) + "' "))
            fail(EffectiveDateRange);
    } else if (CheckExistenceUsingSQL(rates + " AND EFFECTIVEDATE > '" + effective +
                                      "'AND (EXPIRYDATE IS NULL OR EXPIRYDATE > '" + effective + "')")) {
        // An open period must not have a later rate after it.
        fail(EffectiveDateRange);
    }

    if (flag(epc)) {
        // Converted through the euro: the home rate is 1 or left out, the euro rate is set.
        bool homeRateFits = homeSalesRate.isNull() || CDbl(homeSalesRate) == 1;
        bool euroRateFits = !euroSalesRate.isNull() && CDbl(euroSalesRate) > 0;
        if (!homeRateFits || !euroRateFits)
            fail(InvalidEPCRate);
    } else {
        bool wrong = homeSalesRate.isNull() || CDbl(homeSalesRate) <= 0 ||
                     !(euroSalesRate.isNull() || CDbl(euroSalesRate) == 0);
        if (wrong && !(m_home && currencyCodeOf(m_home) == CStr(code)))
            fail(InvalidNonEPCRate);
    }
    return true;
}

bool TCurrency::CheckExistenceUsingSQL(const std::string& sql)
{
    support::ConnectionPtr connection;
    try {
        connection = Connection::create();
        connection->Open(ConnectionString("Corvane.Currency.ConnectionString"));
        connection->Execute(support::Sql_ReadCommittedStatement);
        auto rs = Recordset::create();
        rs->Open(Variant(sql), Variant(connection), adOpenKeyset, adLockReadOnly, adCmdText);
        bool found = !rs->AtEOF();
        rs->Close();
        support::Sql_CloseConnection(connection);
        return found;
    } catch (...) {
        std::string info = support::Err_GetConnectionErrors(connection) + " Executing: '" + sql + "' ";
        try {
            support::Sql_CloseConnection(connection);
        } catch (...) {
            connection.reset();
        }
        support::Err_Raise("Corvane.Currency.CheckExistenceUsingSQL", Variant(info));
        throw;
    }
}

void TCurrency::lockRates()
{
    // Inside the transaction the lock holds until it ends (PostgreSQL locks the table for
    // writers; SQLite's write transaction already excludes every other writer).
    auto connection = OpenCommonConnection("Corvane.Currency.ConnectionString");
    connection->Execute("SELECT CURRENCYCODE FROM CURRENCYRATE WITH (TABLOCKX, HOLDLOCK) WHERE 0=1");
    support::Sql_CloseConnection(connection);
}

}  // namespace corvane
