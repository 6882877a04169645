// Currency: the read side of the portal's currencies. Reads CURRENCY and CURRENCYRATE of
// the common database, converts amounts through the home currency or the euro with the
// rates valid on a day, and answers whether those rates are there and usable.
//
// Activated without a transaction. The object holds only its seven properties, which
// GetCurrency (and so every conversion) overwrites with the last currency it loaded; the
// home and euro records live per thread (CurrencyCache). Its own writers are deprecated:
// they raise -1 and name the TCurrency operation to use instead.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/Recordset.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"
#include "platform/context/ObjectControl.h"

namespace corvane {

class Currency : public platform::Object, public platform::context::ObjectControl {
public:
    static constexpr const char* ProgID = "Corvane.Currency";
    static constexpr const char* ClassID = "{5E144EA8-441C-4351-8DDE-DC5766EA804A}";

    using DictionaryPtr = std::shared_ptr<platform::Dictionary>;
    using RecordsetPtr = std::shared_ptr<platform::ado::Recordset>;

    std::string className() const override { return "Currency"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Properties, Empty until set or loaded by GetCurrency.
    platform::Variant CurrencyCode, CurrencyName, HomeCurrency, EuroCurrency, LocaleID, EPC, Decimals;

    std::string GetError() const { return {}; }
    void SetHomeCurrencyObject(const DictionaryPtr& iHomeCurrencyObject);
    DictionaryPtr GetHomeCurrencyObject() { return GetHomeCurrency(); }
    DictionaryPtr GetHomeCurrency();
    DictionaryPtr GetEuroCurrency();
    DictionaryPtr ConvertTo(const DictionaryPtr& iFromCurrency, const platform::Variant& iNewCurrencyCode,
                            platform::Currency iPrice, platform::Currency iDiscountAmount, platform::Date iOrderDate);
    platform::Currency ConvertAmount(const std::string& iFromCurrencyCode, const std::string& iToCurrencyCode,
                                     platform::Currency iAmount, platform::Date iDate);
    bool GetCurrency(const platform::Variant& iCurrencyCode);
    DictionaryPtr GetCurrencyRate(const platform::Variant& iCurrencyCode, platform::Date iOrderDate);
    DictionaryPtr GetSpecificCurrencyRate(const platform::Variant& iCurrencyCode, platform::Date iEffectiveDate);
    RecordsetPtr GetCurrencies();
    DictionaryPtr GetCurrenciesInDictionary();
    DictionaryPtr GetCurrencyAsDict(const platform::Variant& istrCurrencyCode);
    void Release();
    std::string GetEuroCurrencyCode();
    std::string GetHomeCurrencyCode();
    bool HasValidCurrencyRate(const std::string& istrCurrencyCode, platform::Date idteDate);
    bool HasValidCurrencyRateEx(const std::string& istrCurrencyCode, platform::Date idteDate, bool iblnStrict);
    bool CanConvertToHomeCurrency(const std::string& istrCurrencyCode, platform::Date idteDate);
    DictionaryPtr GetCurrencyCodesHavingValidCurrencyRate(platform::Date idteDate);
    DictionaryPtr GetCurrencyCodesHavingAnyCurrencyRate();
    DictionaryPtr GetCurrencyCodesHavingNoValidCurrencyRate(platform::Date idteDate);
    bool AreCurrencyRatesValid(platform::Date idteDate);

    // The writers that moved to TCurrency: each raises -1 naming its replacement.
    [[noreturn]] static void Deprecated(const char* name);

private:
    DictionaryPtr readCurrencyRecord(const char* where, const char* method);
    DictionaryPtr rateRecord(const char* method, const char* sql, const platform::Variant& code,
                             platform::Date date, bool dateTwice, bool nullRateAsZero);
    bool hasValidRate(const std::string& code, platform::Date date, bool strict);
};

}  // namespace corvane
