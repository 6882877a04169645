// Currency's readers, conversions and rate-validity answers.
#include "components/corvane/currency/Currency.h"

#include <cmath>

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
#include "platform/ado/Fields.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace corvane {

using namespace platform;
using namespace platform::ado;
using support::ConnectionPtr;

namespace {

constexpr const char* kHomeSql =
    "SELECT CURRENCYCODE, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID FROM CURRENCY WHERE HOMECURRENCY=1";
constexpr const char* kEuroSql =
    "SELECT CURRENCYCODE, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID FROM CURRENCY WHERE EURO=1";
constexpr const char* kCurrencySql =
    "SELECT CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID FROM CURRENCY WHERE CURRENCYCODE=?";
constexpr const char* kValidRateSql =
    "SELECT CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR FROM CURRENCYRATE "
    "WHERE CURRENCYCODE=? AND EFFECTIVEDATE<=? AND (EXPIRYDATE IS NULL OR EXPIRYDATE>?)";
constexpr const char* kSpecificRateSql =
    "SELECT CURRENCYCODE, EFFECTIVEDATE, EXPIRYDATE, HOMESALESRATE, EUROSALESRATE, RATEFACTOR FROM CURRENCYRATE "
    "WHERE CURRENCYCODE=? AND EFFECTIVEDATE=?";
constexpr const char* kCurrenciesSql = "SELECT CURRENCYCODE, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID FROM CURRENCY";

ConnectionPtr openConnection()
{
    auto connection = Connection::create();
    connection->Open(ConnectionString("Corvane.Currency.ConnectionString"));
    return connection;
}

[[noreturn]] void raise(int32_t number, std::string description)
{
    throw Error(number, CorvaneSource, std::move(description));
}

// The handler every reader that opens a connection shares: the connection's errors while
// it is still open, then close it, then the layered raise. Called inside a catch block.
[[noreturn]] void failReader(ConnectionPtr& connection, const char* operation)
{
    std::string info = support::Err_GetConnectionErrors(connection);
    try {
        support::Sql_CloseConnection(connection);
    } catch (...) {
        connection.reset();  // the failure being reported wins over a failing close
    }
    support::Err_Raise(std::string("Corvane.Currency.") + operation, Variant(info));
    throw;
}

const Variant& field(const Recordset& rs, const char* name) { return rs.GetFields()->Item(std::string_view(name))->Value(); }

Variant nullOrInteger(const Variant& v) { return v.isNull() ? Variant::null() : Variant(CInt(v)); }

// The currency record of the current row of a CURRENCY query.
std::shared_ptr<Dictionary> currencyRecord(const Recordset& rs)
{
    auto record = Dictionary::create();
    record->Add(Variant("CURRENCYCODE"), Variant(Trim(CStr(field(rs, "CURRENCYCODE")))));
    record->Add(Variant("HOMECURRENCY"), Variant(CBool(field(rs, "HOMECURRENCY"))));
    record->Add(Variant("EURO"), Variant(CBool(field(rs, "EURO"))));
    record->Add(Variant("EPC"), Variant(CBool(field(rs, "EPC"))));
    record->Add(Variant("DECIMALS"), Variant(CInt(field(rs, "DECIMALS"))));
    record->Add(Variant("LOCALEID"), nullOrInteger(field(rs, "LOCALEID")));
    return record;
}

std::shared_ptr<Command> command(const ConnectionPtr& connection, const char* sql)
{
    auto cmd = Command::create();
    cmd->setActiveConnection(connection);
    cmd->setCommandText(sql);
    cmd->setCommandType(adCmdText);
    return cmd;
}

void addCodeParameter(Command& cmd, const Variant& code)
{
    cmd.GetParameters()->Append(cmd.CreateParameter("CurrencyCode", adWChar, adParamInput, 3, code));
}

void addDateParameter(Command& cmd, const char* name, Date date)
{
    cmd.GetParameters()->Append(cmd.CreateParameter(name, adDBTimeStamp, adParamInput, 0, Variant(date)));
}

// The rates a conversion works with: a rate record's two rates (a Null rate reads as 0)
// and its factor.
struct Rates {
    double home = 1.0;
    double euro = 1.0;
    double factor = 1.0;
};

// The euro currency's rates (the unit rate record).
constexpr Rates kUnitRates{};

Rates ratesOf(const std::shared_ptr<Dictionary>& record)
{
    auto rate = [&](const char* name) { return support::Gen_NullToZero(record->Item(Variant(name))); };
    return Rates{rate("HOMESALESRATE"), rate("EUROSALESRATE"),
                 static_cast<double>(CLng(record->Item(Variant("RATEFACTOR"))))};
}

// Double arithmetic faults as the run time raises them.
double checked(double value)
{
    if (!std::isfinite(value))
        raiseStandard(err::Overflow, CorvaneSource);
    return value;
}

double divide(double a, double b)
{
    if (b == 0)
        raiseStandard(a == 0 ? err::Overflow : err::DivisionByZero, CorvaneSource);
    return checked(a / b);
}

double DivideByRate(double a, double k, double r) { return divide(a, checked(k * r)); }
double MultiplyByRate(double a, double k, double r) { return checked(checked(a * r) * k); }
double ConvertViaRates(double a, double k1, double r1, double k2, double r2)
{
    return checked(divide(a, checked(k1 * r1)) * checked(k2 * r2));
}

// Whether an error only says that a currency or its rates are missing or unusable (the
// answer is then False), rather than that the database could not be read.
bool isNoAnswer(int32_t number)
{
    return isCorvaneError(number) || (number > 0 && number < 65536) || number == hr::DataOverflow;
}

// The answers: False where a rate or currency is missing or unusable; a database that
// cannot be read is an error, reported with the answer's name.
template <class F>
bool answer(const char* operation, F&& body)
{
    try {
        return body();
    } catch (...) {
        if (isNoAnswer(support::currentError().Number))
            return false;
        support::Err_Raise(std::string("Corvane.Currency.") + operation);
        throw;
    }
}

std::string codeOf(const std::shared_ptr<Dictionary>& record)
{
    return record ? CStr(record->Item(Variant("CURRENCYCODE"))) : std::string();
}

}  // namespace

void Currency::SetHomeCurrencyObject(const DictionaryPtr& iHomeCurrencyObject)
{
    currencycache::setHome(currencycache::copyOf(iHomeCurrencyObject));
}

Currency::DictionaryPtr Currency::readCurrencyRecord(const char* sql, const char* operation)
{
    ConnectionPtr connection;
    try {
        connection = openConnection();
        auto rs = connection->Execute(sql);
        DictionaryPtr record = rs->AtEOF() ? nullptr : currencyRecord(*rs);
        rs->Close();
        support::Sql_CloseConnection(connection);
        return record;
    } catch (...) {
        failReader(connection, operation);
    }
}

Currency::DictionaryPtr Currency::GetHomeCurrency()
{
    // Read on every call, so a home flag that went away empties the held record.
    DictionaryPtr row = readCurrencyRecord(kHomeSql, "GetHomeCurrency");
    if (!row) {
        currencycache::setHome(nullptr);
        return nullptr;
    }
    DictionaryPtr held = currencycache::home();
    if (!held) {
        held = row;
        currencycache::setHome(held);
    }
    return currencycache::copyOf(held);
}

Currency::DictionaryPtr Currency::GetEuroCurrency()
{
    DictionaryPtr held = currencycache::euro();
    if (!held) {
        held = readCurrencyRecord(kEuroSql, "GetEuroCurrency");
        if (!held)
            return nullptr;
        currencycache::setEuro(held);
    }
    return currencycache::copyOf(held);
}

std::string Currency::GetHomeCurrencyCode()
{
    try {
        return codeOf(GetHomeCurrency());
    } catch (...) {
        return {};  // the reader has logged it
    }
}

std::string Currency::GetEuroCurrencyCode()
{
    try {
        return codeOf(GetEuroCurrency());
    } catch (...) {
        return {};
    }
}

bool Currency::GetCurrency(const Variant& iCurrencyCode)
{
    if (iCurrencyCode.isNull() || iCurrencyCode.isEmpty())
        raise(MissingCurrencyCode, "MissingCurrencyCode");
    ConnectionPtr connection;
    try {
        connection = openConnection();
        auto cmd = command(connection, kCurrencySql);
        addCodeParameter(*cmd, iCurrencyCode);
        auto rs = cmd->Execute();
        if (rs->AtEOF())
            raise(CurrencyNotFound, "Currency '" + CStr(iCurrencyCode) + "' not found");
        const Variant& name = field(*rs, "CURRENCYNAME");
        Variant newName = name.isNull() ? Variant::null() : Variant(Trim(CStr(name)));
        Variant home(CBool(field(*rs, "HOMECURRENCY")));
        Variant euro(CBool(field(*rs, "EURO")));
        Variant epc(CBool(field(*rs, "EPC")));
        Variant decimals(CInt(field(*rs, "DECIMALS")));
        Variant locale = nullOrInteger(field(*rs, "LOCALEID"));
        rs->Close();
        support::Sql_CloseConnection(connection);
        CurrencyCode = iCurrencyCode;
        CurrencyName = std::move(newName);
        HomeCurrency = home;
        EuroCurrency = euro;
        EPC = epc;
        Decimals = decimals;
        LocaleID = std::move(locale);
        return true;
    } catch (...) {
        failReader(connection, "GetCurrency");
    }
}

Currency::DictionaryPtr Currency::rateRecord(const char* operation, const char* sql, const Variant& code, Date date,
                                             bool validity, bool nullRateAsZero)
{
    ConnectionPtr connection;
    try {
        if (code.isNull() || code.isEmpty())
            raise(MissingCurrencyCode, "MissingCurrencyCode");
        connection = openConnection();
        auto cmd = command(connection, sql);
        addCodeParameter(*cmd, code);
        addDateParameter(*cmd, "EffectiveDate", date);
        if (validity)
            addDateParameter(*cmd, "ExpiryDate", date);
        auto rs = cmd->Execute();
        if (rs->AtEOF()) {
            rs->Close();
            support::Sql_CloseConnection(connection);
            raise(CurrencyRateNotFound, "CurrencyRateNotFound");
        }
        auto rate = [&](const char* name) {
            const Variant& v = field(*rs, name);
            if (v.isNull())
                return nullRateAsZero ? Variant(int16_t(0)) : Variant::null();
            return Variant(CDbl(v));
        };
        const Variant& expiry = field(*rs, "EXPIRYDATE");
        auto record = Dictionary::create();
        record->Add(Variant("CURRENCYCODE"), Variant(Trim(CStr(field(*rs, "CURRENCYCODE")))));
        record->Add(Variant("EFFECTIVEDATE"), Variant(CDate(field(*rs, "EFFECTIVEDATE"))));
        record->Add(Variant("EXPIRYDATE"), expiry.isNull() ? Variant::null() : Variant(CDate(expiry)));
        record->Add(Variant("HOMESALESRATE"), rate("HOMESALESRATE"));
        record->Add(Variant("EUROSALESRATE"), rate("EUROSALESRATE"));
        record->Add(Variant("RATEFACTOR"), Variant(CLng(field(*rs, "RATEFACTOR"))));
        rs->Close();
        support::Sql_CloseConnection(connection);
        return record;
    } catch (...) {
        failReader(connection, operation);
    }
}

Currency::DictionaryPtr Currency::GetCurrencyRate(const Variant& iCurrencyCode, Date iOrderDate)
{
    return rateRecord("GetCurrencyRate", kValidRateSql, iCurrencyCode, iOrderDate, true, true);
}

Currency::DictionaryPtr Currency::GetSpecificCurrencyRate(const Variant& iCurrencyCode, Date iEffectiveDate)
{
    if (iCurrencyCode.isNull() || iCurrencyCode.isEmpty())
        raise(MissingCurrencyCode, "MissingCurrencyCode");
    return rateRecord("GetSpecificCurrencyRate", kSpecificRateSql, iCurrencyCode, iEffectiveDate, false, false);
}

platform::Currency Currency::ConvertAmount(const std::string& iFromCurrencyCode, const std::string& iToCurrencyCode,
                                           platform::Currency iAmount, Date iDate)
{
    try {
        if (iToCurrencyCode == iFromCurrencyCode)
            return iAmount;
        DictionaryPtr home = currencycache::home();
        if (!home)
            home = GetHomeCurrency();
        if (!home)
            raise(CurrencyNotFound, "CurrencyNotFound");
        const Rates rh = flag(home->Item(Variant("EURO"))) ? kUnitRates
                                                           : ratesOf(GetCurrencyRate(home->Item(Variant("CURRENCYCODE")), iDate));
        const double a = iAmount.toDouble();

        // The amount in the home currency.
        double h = a;
        GetCurrency(Variant(iFromCurrencyCode));
        if (CBool(EuroCurrency)) {
            h = ConvertViaRates(a, 1, 1.0, rh.factor, rh.euro);
        } else if (!CBool(HomeCurrency)) {
            const Rates s = ratesOf(GetCurrencyRate(Variant(iFromCurrencyCode), iDate));
            if (CBool(EPC)) {
                if (s.euro <= 0)
                    raise(EuroRateNotDefined, "EuroRateNotDefined");
                if (rh.euro <= 0)
                    raise(EuroRateNotDefinedForHomeCurrency, "EuroRateNotDefinedForHomeCurrency");
                h = ConvertViaRates(a, s.factor, s.euro, rh.factor, rh.euro);
            } else {
                if (s.home <= 0)
                    raise(HomeRateNotDefined, "HomeRateNotDefined");
                h = DivideByRate(a, s.factor, s.home);
            }
        }

        // The home amount in the target currency.
        double result = h;
        GetCurrency(Variant(iToCurrencyCode));
        if (CBool(EuroCurrency)) {
            result = ConvertViaRates(h, rh.factor, rh.euro, 1, 1.0);
        } else {
            const Rates t = ratesOf(GetCurrencyRate(Variant(iToCurrencyCode), iDate));
            if (CBool(EPC)) {
                if (rh.euro <= 0)
                    raise(EuroRateNotDefinedForHomeCurrency, "EuroRateNotDefinedForHomeCurrency");
                if (t.euro <= 0)
                    raise(EuroRateNotDefined, "EuroRateNotDefined");
                result = ConvertViaRates(h, rh.factor, rh.euro, t.factor, t.euro);
            } else if (!CBool(HomeCurrency)) {
                if (t.home <= 0)
                    raise(HomeRateNotDefined, "HomeRateNotDefined");
                result = MultiplyByRate(h, t.factor, t.home);
            }
        }
        return platform::Currency::fromDouble(result);
    } catch (...) {
        support::Err_Raise("Corvane.Currency.ConvertAmount");
        throw;
    }
}

Currency::DictionaryPtr Currency::ConvertTo(const DictionaryPtr& iFromCurrency, const Variant& iNewCurrencyCode,
                                            platform::Currency iPrice, platform::Currency iDiscountAmount,
                                            Date iOrderDate)
{
    try {
        GetCurrency(iNewCurrencyCode);
        const Rates n = CBool(EuroCurrency) ? kUnitRates : ratesOf(GetCurrencyRate(iNewCurrencyCode, iOrderDate));
        const double price = iPrice.toDouble(), discount = iDiscountAmount.toDouble();
        double newPrice, newDiscount;
        if (CBool(EPC)) {
            if (n.euro <= 0)
                raise(EuroRateNotDefined, "EuroRateNotDefined");
            if (!iFromCurrency)
                raiseStandard(err::ObjectVariableNotSet, CorvaneSource);
            if (flag(iFromCurrency->Item(Variant("EURO")))) {
                newPrice = MultiplyByRate(price, n.factor, n.euro);
                newDiscount = MultiplyByRate(discount, n.factor, n.euro);
            } else {
                const Rates f = ratesOf(GetCurrencyRate(iFromCurrency->Item(Variant("CURRENCYCODE")), iOrderDate));
                if (f.euro <= 0)
                    raise(EuroRateNotDefinedForHomeCurrency, "EuroRateNotDefinedForHomeCurrency");
                newPrice = ConvertViaRates(price, f.factor, f.euro, n.factor, n.euro);
                newDiscount = ConvertViaRates(discount, f.factor, f.euro, n.factor, n.euro);
            }
        } else {
            // The amounts are taken to be in the home currency.
            if (n.home <= 0)
                raise(HomeRateNotDefined, "HomeRateNotDefined");
            newPrice = MultiplyByRate(price, n.factor, n.home);
            newDiscount = MultiplyByRate(discount, n.factor, n.home);
        }
        auto result = Dictionary::create();
        result->Add(Variant("PRICE"), Variant(platform::Currency::fromDouble(newPrice)));
        result->Add(Variant("DISCOUNTAMOUNT"), Variant(platform::Currency::fromDouble(newDiscount)));
        return result;
    } catch (...) {
        support::Err_Raise("Corvane.Currency.ConvertTo");
        throw;
    }
}

Currency::RecordsetPtr Currency::GetCurrencies()
{
    ConnectionPtr connection;
    try {
        connection = openConnection();
        auto rs = Recordset::create();
        rs->setCursorLocation(adUseClient);
        rs->Open(Variant(kCurrenciesSql), Variant(connection), adOpenKeyset, adLockReadOnly, adCmdText);
        rs->setActiveConnection(ConnectionPtr());
        support::Sql_CloseConnection(connection);
        return rs->Clone();
    } catch (...) {
        failReader(connection, "GetCurrencies");
    }
}

Currency::DictionaryPtr Currency::GetCurrenciesInDictionary()
{
    try {
        auto rs = GetCurrencies();
        auto codes = Dictionary::create();
        while (!rs->AtEOF()) {
            Variant code = field(*rs, "CURRENCYCODE");
            codes->Add(code, code);
            rs->MoveNext();
        }
        return codes;
    } catch (...) {
        support::MTS_SetAbort();
        support::ErrorRecord e = support::currentError();
        support::Err_Raise(Error(UnexpectedGetCurrency, e.Source, e.Description, e.HelpFile, e.HelpContext),
                           " / Corvane.Currency.GetCurrenciesInDictionary");
    }
}

Currency::DictionaryPtr Currency::GetCurrencyAsDict(const Variant& istrCurrencyCode)
{
    ConnectionPtr connection;
    DictionaryPtr result;
    try {
        connection = openConnection();
        std::string sql =
            "SELECT CURRENCYCODE, CURRENCYNAME, HOMECURRENCY, EURO, EPC, DECIMALS, LOCALEID FROM CURRENCY WHERE "
            "CURRENCYCODE=N'" +
            support::Gen_SqlQuote(CStr(istrCurrencyCode)) + "'";
        auto rs = Recordset::create();
        rs->Open(Variant(sql), Variant(connection), adOpenForwardOnly, adLockReadOnly, adCmdText);
        if (!rs->AtEOF()) {
            auto text = [&](const char* name) { return Variant(support::Gen_NullToString(field(*rs, name))); };
            auto truth = [&](const char* name) { return Variant(flag(field(*rs, name)) ? "True" : "False"); };
            result = Dictionary::create();
            result->Add(Variant("CURRENCYCODE"), text("CURRENCYCODE"));
            result->Add(Variant("CURRENCYNAME"), text("CURRENCYNAME"));
            result->Add(Variant("HOMECURRENCY"), truth("HOMECURRENCY"));
            result->Add(Variant("EURO"), truth("EURO"));
            result->Add(Variant("EPC"), truth("EPC"));
            result->Add(Variant("DECIMALS"), text("DECIMALS"));
            result->Add(Variant("LOCALEID"), nullOrInteger(field(*rs, "LOCALEID")));
        }
        rs->Close();
        support::Sql_CloseConnection(connection);
    } catch (...) {
        try {
            support::Sql_CloseConnection(connection);
        } catch (...) {
            connection.reset();
        }
        support::ErrorRecord e = support::currentError();
        support::Err_Raise(Error(UnexpectedGetCurrencyAsDict, e.Source, e.Description, e.HelpFile, e.HelpContext),
                           " / Corvane.Currency.GetCurrencyAsDict");
    }
    if (!result) {
        try {
            support::MTS_SetAbort();
        } catch (...) {
        }
        support::Err_RaiseRecord(support::ErrorRecord{CurrencyNotFound, "Corvane.Currency.GetCurrencyAsDict",
                                                      "Currency " + CStr(istrCurrencyCode) + " not found", "", 0});
    }
    return result;
}

void Currency::Release() { support::MTS_SetComplete(); }

bool Currency::HasValidCurrencyRate(const std::string& istrCurrencyCode, Date idteDate)
{
    return answer("HasValidCurrencyRate", [&] { return hasValidRate(istrCurrencyCode, idteDate, false); });
}

bool Currency::HasValidCurrencyRateEx(const std::string& istrCurrencyCode, Date idteDate, bool iblnStrict)
{
    return answer("HasValidCurrencyRateEx", [&] { return hasValidRate(istrCurrencyCode, idteDate, iblnStrict); });
}

bool Currency::hasValidRate(const std::string& code, Date date, bool strict)
{
    // The readers themselves, not the ...Code helpers, so that a database failure is seen.
    const std::string H = codeOf(GetHomeCurrency());
    const std::string E = codeOf(GetEuroCurrency());
    if (H.empty())
        return false;
    // The euro currency needs no rate row.
    if (!E.empty() && code == E)
        return true;
    GetCurrency(Variant(code));
    const bool isHome = CBool(HomeCurrency), isEpc = CBool(EPC);
    const Rates r = ratesOf(GetCurrencyRate(Variant(code), date));
    if (isHome) {
        if (E.empty())
            return r.home == 1.0;
        if (r.home == 1.0 && r.euro > 0)
            return true;
        if (strict)
            return false;
    }
    const Rates rh = H != E ? ratesOf(GetCurrencyRate(Variant(H), date)) : kUnitRates;
    if (rh.home != 1.0)
        return false;
    if (!E.empty() && rh.euro <= 0 && strict)
        return false;
    return isEpc ? r.euro > 0 && rh.euro > 0 : r.home > 0;
}

bool Currency::CanConvertToHomeCurrency(const std::string& istrCurrencyCode, Date idteDate)
{
    return answer("CanConvertToHomeCurrency", [&] {
        const std::string home = codeOf(GetHomeCurrency());
        if (home.empty())
            return false;
        return ConvertAmount(istrCurrencyCode, home, platform::Currency{10000}, idteDate).scaled > 0;
    });
}

Currency::DictionaryPtr Currency::GetCurrencyCodesHavingAnyCurrencyRate()
{
    try {
        auto rs = support::Sql_GetDisconnectedRecordset("SELECT DISTINCT CURRENCYCODE FROM CURRENCYRATE ORDER BY CURRENCYCODE",
                                                        ConnectionString("Corvane.Currency.ConnectionString"));
        auto codes = Dictionary::create();
        while (!rs->AtEOF()) {
            Variant code(CStr(field(*rs, "CURRENCYCODE")));
            codes->Add(code, code);
            rs->MoveNext();
        }
        support::Sql_CloseRecordset(rs);
        return codes;
    } catch (...) {
        return nullptr;
    }
}

Currency::DictionaryPtr Currency::GetCurrencyCodesHavingValidCurrencyRate(Date idteDate)
{
    try {
        const std::string d = support::Gen_FormatUSDate(Variant(idteDate));
        auto rs = support::Sql_GetDisconnectedRecordset(
            "SELECT DISTINCT CURRENCYCODE FROM CURRENCYRATE WHERE EFFECTIVEDATE<='" + d +
                "' AND (EXPIRYDATE IS NULL OR EXPIRYDATE>'" + d + "') ORDER BY CURRENCYCODE",
            ConnectionString("Corvane.Currency.ConnectionString"));
        auto codes = Dictionary::create();
        while (!rs->AtEOF()) {
            std::string code = CStr(field(*rs, "CURRENCYCODE"));
            if (HasValidCurrencyRate(code, idteDate))
                codes->Add(Variant(code), Variant(code));
            rs->MoveNext();
        }
        support::Sql_CloseRecordset(rs);
        return codes;
    } catch (...) {
        return nullptr;
    }
}

Currency::DictionaryPtr Currency::GetCurrencyCodesHavingNoValidCurrencyRate(Date idteDate)
{
    DictionaryPtr valid = GetCurrencyCodesHavingValidCurrencyRate(idteDate);
    DictionaryPtr any = GetCurrencyCodesHavingAnyCurrencyRate();
    if (!valid || !any)
        return nullptr;
    auto result = Dictionary::create();
    for (const auto& e : any->entries())
        if (!valid->Exists(e.key))
            result->setItem(e.key, e.key);
    return result;
}

bool Currency::AreCurrencyRatesValid(Date idteDate)
{
    try {
        DictionaryPtr invalid = GetCurrencyCodesHavingNoValidCurrencyRate(idteDate);
        return invalid && invalid->Count() == 0;
    } catch (...) {
        return false;
    }
}

void Currency::Deprecated(const char* name)
{
    support::Err_Raise(Error(-1, CorvaneSource, standardErrorText(-1)),
                       std::string("This method is depricated, Use Corvane.TCurrency.") + name + " Method");
}

}  // namespace corvane
