// TCurrency's direct writers: column values in, one parameterised command out.
//
// Each writer has the same shape: the checks that raise straight to the caller, then a
// connection, one command with its parameters in placeholder order, a commit vote. Any
// failure after the connection is asked for votes abort and raises with the writer's name.
#include "components/corvane/currency/TCurrency.h"

#include "components/corvane/CommonConnection.h"
#include "components/corvane/CorvaneError.h"
#include "components/corvane/VariantValues.h"
#include "components/corvane/currency/CurrencyCache.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/context/ObjectContext.h"

namespace corvane {

using namespace platform;
using namespace platform::ado;
using support::ConnectionPtr;

namespace {

// The number raised by CurrencyDelete when its DELETE removed no row.
constexpr int32_t CurrencyNotPresent = static_cast<int32_t>(0x80040064);

// The ADO parameters of the currency columns and of the rate columns.
struct ParameterSpec {
    // The ADO parameter name passed to CreateParameter; binding still follows position, not this
    // name.
    const char* name;
    DataTypeEnum type;
    // The length passed to CreateParameter; 0 for the fixed-size types.
    int32_t size;
    // Zero precision means command() leaves precision and scale at their defaults.
    uint8_t precision = 0, scale = 0;
};
constexpr ParameterSpec CurrencyCodeParameter{"CurrencyCode", adWChar, 3};
constexpr ParameterSpec CurrencyNameParameter{"CurrencyName", adWChar, 30};
constexpr ParameterSpec HomeCurrencyParameter{"HomeCurrency", adBoolean, 0};
constexpr ParameterSpec EuroCurrencyParameter{"EuroCurrency", adBoolean, 0};
constexpr ParameterSpec EPCParameter{"EPC", adBoolean, 0};
constexpr ParameterSpec DecimalsParameter{"Decimals", adSmallInt, 0};
constexpr ParameterSpec LocaleIDParameter{"LocaleID", adInteger, 0};
// Used by AddCurrencyRate and UpdateCurrencyRate; DeleteCurrencyRate binds its date through
// EffectiveDateParameter instead.
constexpr ParameterSpec RateEffectiveDateParameter{"EffecitveDate", adDBTimeStamp, 0};
constexpr ParameterSpec EffectiveDateParameter{"EffectiveDate", adDBTimeStamp, 0};
constexpr ParameterSpec ExpiryDateParameter{"ExpiryDate", adDBTimeStamp, 0};
// Up to 18 digits in all, 4 of them after the point; the euro rate keeps 6 of its 12 digits for
// the fraction.
constexpr ParameterSpec HomeSalesRateParameter{"HomeSalesRate", adNumeric, 0, 18, 4};
constexpr ParameterSpec EuroSalesRateParameter{"EuroSalesRate", adNumeric, 0, 12, 6};
constexpr ParameterSpec RateFactorParameter{"RateFactor", adInteger, 0};

// Raises before any connection exists, so it adds no abort vote and no connection errors.
[[noreturn]] void raise(int32_t number, const char* description) { throw Error(number, CorvaneSource, description); }

ConnectionPtr openWriterConnection()
{
    auto connection = Connection::create();
    // A fresh connection for each writer call, opened from the configured connection string with
    // empty user and password.
    connection->Open(ConnectionString("Corvane.Currency.ConnectionString"), "", "", -1);
    return connection;
}

// A text command on the connection with its input parameters in placeholder order.
std::shared_ptr<Command> command(const ConnectionPtr& connection, const char* sql,
                                 std::initializer_list<std::pair<ParameterSpec, Variant>> parameters)
{
    auto cmd = Command::create();
    cmd->setCommandText(sql);
    cmd->setActiveConnection(connection);
    cmd->setCommandType(adCmdText);
    // ADO binds the "?" placeholders by position, so the pairs must come in the order the SQL text
    // names them.
    for (const auto& [spec, value] : parameters) {
        auto parameter = cmd->CreateParameter(spec.name, spec.type, adParamInput, spec.size, value);
        // Only the numeric rate specs carry a precision; every other type keeps the provider's
        // defaults.
        if (spec.precision) {
            parameter->setPrecision(spec.precision);
            parameter->setNumericScale(spec.scale);
        }
        cmd->GetParameters()->Append(parameter);
    }
    return cmd;
}

void CloseAndComplete(ConnectionPtr& connection)
{
    // Closing comes before the commit vote, so a failing close goes through the writer's catch and
    // votes abort instead.
    support::Sql_CloseConnection(connection);
    support::MTS_SetComplete();
}

void AbortAndClose(ConnectionPtr& connection)
{
    // Without an object context there is nobody to vote to, so only the close happens.
    if (auto* ctx = context::GetObjectContext())
        ctx->SetAbort();
    try {
        support::Sql_CloseConnection(connection);
    } catch (...) {
        // Dropping the pointer abandons the connection, so the close error never replaces the one
        // being raised.
        connection.reset();  // the failure being reported wins over a failing close
    }
}

// The handler of the direct writers; called inside a catch block.
[[noreturn]] void failWriter(ConnectionPtr& connection, const char* operation)
{
    // The connection's error texts are read before AbortAndClose closes it, because they would be
    // gone afterwards.
    std::string info = support::Err_GetConnectionErrors(connection);
    AbortAndClose(connection);
    // Raised as "Corvane.Currency.<operation>", with the connection errors as extra information.
    support::Err_Raise(std::string("Corvane.Currency.") + operation, Variant(info));
    // Rethrows the active exception should Err_Raise return, which keeps the [[noreturn]] promise;
    // this is why callers must be inside a catch.
    throw;
}

// A one-element key array, positionally paired with the one-name array texts({"CURRENCYCODE"}).
SafeArray currencyKey(const Variant& code) { return SafeArray::vector({code}); }

}  // namespace

// Each names array pairs by position with its types array: the first entry, CURRENCYCODE, is a
// String in both tables.
TCurrency::TCurrency()
    : m_currencyFieldNames(texts({"CURRENCYCODE", "CURRENCYNAME", "HOMECURRENCY", "EURO", "EPC", "DECIMALS", "LOCALEID"})),
      m_currencyFieldTypes(texts({"String", "String", "Boolean", "Boolean", "Boolean", "Integer", "Integer"})),
      m_rateFieldNames(texts({"CURRENCYCODE", "EFFECTIVEDATE", "EXPIRYDATE", "HOMESALESRATE", "EUROSALESRATE", "RATEFACTOR"})),
      m_rateFieldTypes(texts({"String", "Date", "Date", "Double", "Double", "Integer"}))
{
}

void TCurrency::Deactivate()
{
    // Clearing the cached home currency forces the rate validation to fetch it again in the next
    // activation.
    m_currency = {};
    m_home.reset();
}

bool TCurrency::AddCurrency(const Variant& i_vCurrencyCode, const Variant& i_vCurrencyName,
                            const Variant& i_vHomeCurrency, const Variant& i_vEuroCurrency, const Variant& i_vEPC,
                            const Variant& i_vDecimals, const Variant& i_vLocaleID)
{
    ConnectionPtr connection;
    try {
        // ValidateCurrency reads m_currency, not its own arguments, so the fields must be stored
        // first.
        m_currency = {i_vCurrencyCode, i_vCurrencyName, i_vHomeCurrency, i_vEuroCurrency, i_vEPC, i_vDecimals, i_vLocaleID};
        // Validation runs inside the try, so its failure also votes abort and is raised under the
        // writer's name, with no connection yet.
        ValidateCurrency();
        connection = openWriterConnection();
        command(connection, "INSERT INTO CURRENCY VALUES (?, ?, ?, ?, ?, ?, ?)",
                {{CurrencyCodeParameter, i_vCurrencyCode}, {CurrencyNameParameter, i_vCurrencyName},
                 {HomeCurrencyParameter, i_vHomeCurrency}, {EuroCurrencyParameter, i_vEuroCurrency},
                 {EPCParameter, i_vEPC}, {DecimalsParameter, i_vDecimals}, {LocaleIDParameter, i_vLocaleID}})
            ->Execute();
        // Only reached after Execute returned, so a failed insert never invalidates the currency
        // cache.
        currencycache::tablesChanged();
        CloseAndComplete(connection);
        return true;
    } catch (...) {
        failWriter(connection, "AddCurrency");
    }
}

bool TCurrency::UpdateCurrency(const Variant& i_vCurrencyCode, const Variant& i_vCurrencyName,
                               const Variant& i_vHomeCurrency, const Variant& i_vEuroCurrency, const Variant& i_vEPC,
                               const Variant& i_vDecimals, const Variant& i_vLocaleID)
{
    ConnectionPtr connection;
    try {
        m_currency = {i_vCurrencyCode, i_vCurrencyName, i_vHomeCurrency, i_vEuroCurrency, i_vEPC, i_vDecimals, i_vLocaleID};
        ValidateCurrency();
        connection = openWriterConnection();
        // The code binds last because its placeholder sits in the WHERE clause after the six SET
        // columns.
        command(connection,
                "UPDATE CURRENCY SET CURRENCYNAME=?, HOMECURRENCY=?, EURO=?, EPC=?, DECIMALS=?, LOCALEID=? WHERE "
                "CURRENCYCODE=?",
                {{CurrencyNameParameter, i_vCurrencyName}, {HomeCurrencyParameter, i_vHomeCurrency},
                 {EuroCurrencyParameter, i_vEuroCurrency}, {EPCParameter, i_vEPC}, {DecimalsParameter, i_vDecimals},
                 {LocaleIDParameter, i_vLocaleID}, {CurrencyCodeParameter, i_vCurrencyCode}})
            ->Execute();
        currencycache::tablesChanged();
        CloseAndComplete(connection);
        return true;
    } catch (...) {
        failWriter(connection, "UpdateCurrency");
    }
}

bool TCurrency::DeleteCurrency(const Variant& i_vCurrencyCode)
{
    // Checked before the try, so a missing code raises straight to the caller without an abort
    // vote.
    if (i_vCurrencyCode.isNull() || i_vCurrencyCode.isEmpty())
        raise(MissingCurrencyCode, "MissingCurrencyCode");
    ConnectionPtr connection;
    try {
        // The checker may refuse the delete when other rows still reference the currency; that
        // refusal raises inside the try and votes abort.
        ObjectPtr checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
        if (!CBool(checker->call("CheckDelete", "Corvane", "CURRENCY", texts({"CURRENCYCODE"}), currencyKey(i_vCurrencyCode))))
            raise(ReferentialDelete, "ReferentialDelete");
        // The currency goes with all its rates.
        connection = openWriterConnection();
        // The rates are deleted before the currency row so no CURRENCYRATE row is left referring
        // to a deleted code.
        auto cmd = command(connection, "DELETE FROM CURRENCYRATE WHERE CURRENCYCODE=?",
                           {{CurrencyCodeParameter, i_vCurrencyCode}});
        cmd->Execute();
        // Reuses the command and its bound code parameter: the second statement needs the same
        // single value.
        cmd->setCommandText("DELETE FROM CURRENCY WHERE CURRENCYCODE=?");
        cmd->Execute();
        currencycache::tablesChanged();
        CloseAndComplete(connection);
        return true;
    } catch (...) {
        failWriter(connection, "DeleteCurrency");
    }
}

bool TCurrency::CurrencyDelete(const std::string& iCurrencyCode)
{
    try {
        // Rates are history that conversions of old documents need: a currency that still
        // has them is refused, as the business rules refuse it, rather than left without them.
        const std::string code = support::Gen_SqlQuote(iCurrencyCode);
        ObjectPtr checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
        // Any remaining rate, or the checker's refusal, makes this answer false with an abort vote
        // instead of raising.
        if (CheckExistenceUsingSQL("SELECT CURRENCYCODE FROM CURRENCYRATE WHERE CURRENCYCODE = N'" + code + "'") ||
            !CBool(checker->call("CheckDelete", "Corvane", "CURRENCY", texts({"CURRENCYCODE"}),
                                 currencyKey(Variant(iCurrencyCode))))) {
            support::MTS_SetAbort();
            return false;
        }
        // The checker is told of the delete before the row is removed, within the same
        // transaction.
        checker->call("NotifyDelete", "CURRENCY", texts({"CURRENCYCODE"}), currencyKey(Variant(iCurrencyCode)));
        ConnectionPtr connection = OpenCommonConnection("Corvane.Currency.ConnectionString");
        int32_t deleted = 0;
        // The second argument receives the number of rows deleted.
        connection->Execute("DELETE FROM CURRENCY WHERE CURRENCYCODE=N'" + code + "'", &deleted);
        support::Sql_CloseConnection(connection);
        // Zero rows raises here, and the catch below turns it into an abort vote and a raise under
        // CurrencyDelete's name.
        if (deleted == 0)
            throw Error(CurrencyNotPresent, "Corvane.Currency.CurrencyDelete", "Currency not present");
        currencycache::tablesChanged();
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.Currency.CurrencyDelete");
        throw;
    }
}

bool TCurrency::AddCurrencyRate(const Variant& iCurrencyCode, const Variant& iEffectiveDate, const Variant& iExpiryDate,
                                const Variant& iHomeSalesRate, const Variant& iEuroSalesRate,
                                const Variant& iRateFactor, const Variant& iEPC)
{
    // The lock comes before validation so that the period checks and the insert see a rate table
    // nobody else can change until commit.
    lockRates();
    // Validation sits outside the try and raises straight to the caller; iEPC feeds only this
    // check and is not written.
    ValidateCurrencyRate(iCurrencyCode, iEffectiveDate, iExpiryDate, iHomeSalesRate, iEuroSalesRate, iRateFactor, iEPC,
                         true);
    ConnectionPtr connection;
    try {
        connection = openWriterConnection();
        command(connection, "INSERT INTO CURRENCYRATE VALUES (?, ?, ?, ?, ?, ?)",
                {{CurrencyCodeParameter, iCurrencyCode}, {RateEffectiveDateParameter, iEffectiveDate},
                 {ExpiryDateParameter, iExpiryDate}, {HomeSalesRateParameter, iHomeSalesRate},
                 {EuroSalesRateParameter, iEuroSalesRate}, {RateFactorParameter, iRateFactor}})
            ->Execute();
        CloseAndComplete(connection);
        return true;
    } catch (...) {
        failWriter(connection, "AddCurrencyRate");
    }
}

bool TCurrency::UpdateCurrencyRate(const Variant& iCurrencyCode, const Variant& iEffectiveDate,
                                   const Variant& iExpiryDate, const Variant& iHomeSalesRate,
                                   const Variant& iEuroSalesRate, const Variant& iRateFactor, const Variant& iEPC)
{
    lockRates();
    // False selects the update checks, for a rate row that must already exist.
    ValidateCurrencyRate(iCurrencyCode, iEffectiveDate, iExpiryDate, iHomeSalesRate, iEuroSalesRate, iRateFactor, iEPC,
                         false);
    ConnectionPtr connection;
    try {
        connection = openWriterConnection();
        // The two key columns bind last, in the WHERE clause's order: code, then effective date.
        command(connection,
                "UPDATE CURRENCYRATE SET EXPIRYDATE=?, HOMESALESRATE=?, EUROSALESRATE=?, RATEFACTOR=? WHERE "
                "CURRENCYCODE=? AND EFFECTIVEDATE=?",
                {{ExpiryDateParameter, iExpiryDate}, {HomeSalesRateParameter, iHomeSalesRate},
                 {EuroSalesRateParameter, iEuroSalesRate}, {RateFactorParameter, iRateFactor},
                 {CurrencyCodeParameter, iCurrencyCode}, {RateEffectiveDateParameter, iEffectiveDate}})
            ->Execute();
        CloseAndComplete(connection);
        return true;
    } catch (...) {
        failWriter(connection, "UpdateCurrencyRate");
    }
}

bool TCurrency::DeleteCurrencyRate(const Variant& iCurrencyCode, const Variant& iEffectiveDate)
{
    // The code is checked first, so a call missing both values reports MissingCurrencyCode.
    if (iCurrencyCode.isNull() || iCurrencyCode.isEmpty())
        raise(MissingCurrencyCode, "MissingCurrencyCode");
    if (iEffectiveDate.isNull() || iEffectiveDate.isEmpty())
        raise(MissingEffectiveDate, "MissingEffectiveDate");
    ConnectionPtr connection;
    try {
        connection = openWriterConnection();
        command(connection, "DELETE FROM CURRENCYRATE WHERE CURRENCYCODE=? AND EFFECTIVEDATE=?",
                {{CurrencyCodeParameter, iCurrencyCode}, {EffectiveDateParameter, iEffectiveDate}})
            ->Execute();
        CloseAndComplete(connection);
        return true;
    } catch (...) {
        failWriter(connection, "DeleteCurrencyRate");
    }
}

void TCurrency::Release()
{
    // Votes commit when running under a context; otherwise it does nothing.
    if (auto* ctx = context::GetObjectContext())
        ctx->SetComplete();
}

}  // namespace corvane
