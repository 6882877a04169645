// TCurrency: the transactional writer of CURRENCY and CURRENCYRATE.
//
// Two ways in, both checked by the same validations (TCurrencyValidation.cpp):
// - the direct writers (TCurrency.cpp) take column values as arguments and write them
//   with parameterised commands; a failed check raises;
// - the business rules (TCurrencyRules.cpp) take one record as a business data object
//   (a dictionary of column values whose "METAObjectID" names its kind), run the rules
//   in order, write only a record that passed them all, and answer with a result object
//   whose message keys say why a record was refused. A refused record is not an error:
//   the rules vote commit. Only an unexpected failure votes abort and raises.
//
// The class requires a transaction, so everything one call reads and writes (the checks
// included) shares one database transaction and one physical connection. Rate writes
// lock the rate table first, so two writers cannot both pass the period checks.
// Error texts name the class Currency, as the pages have always seen them.
#pragma once

#include <memory>
#include <string>

#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Variant.h"
#include "platform/context/ObjectControl.h"

namespace corvane {

class RuleResult;

class TCurrency : public platform::Object, public platform::context::ObjectControl {
public:
    static constexpr const char* ProgID = "Corvane.TCurrency";
    static constexpr const char* ClassID = "{A8E8A9F4-01B8-45F5-844F-90294059B673}";

    using Variant = platform::Variant;
    using ObjectPtr = platform::ObjectPtr;
    using DictionaryPtr = std::shared_ptr<platform::Dictionary>;

    TCurrency();
    std::string className() const override { return "TCurrency"; }
    const platform::DispatchTable& dispatchTable() const override;
    // The activation ended: the next call starts without the last one's currency.
    void Deactivate() override;

    // Direct maintenance.
    bool AddCurrency(const Variant& i_vCurrencyCode, const Variant& i_vCurrencyName, const Variant& i_vHomeCurrency,
                     const Variant& i_vEuroCurrency, const Variant& i_vEPC, const Variant& i_vDecimals,
                     const Variant& i_vLocaleID);
    bool UpdateCurrency(const Variant& i_vCurrencyCode, const Variant& i_vCurrencyName, const Variant& i_vHomeCurrency,
                        const Variant& i_vEuroCurrency, const Variant& i_vEPC, const Variant& i_vDecimals,
                        const Variant& i_vLocaleID);
    bool DeleteCurrency(const Variant& i_vCurrencyCode);
    bool CurrencyDelete(const std::string& iCurrencyCode);
    bool AddCurrencyRate(const Variant& iCurrencyCode, const Variant& iEffectiveDate, const Variant& iExpiryDate,
                         const Variant& iHomeSalesRate, const Variant& iEuroSalesRate, const Variant& iRateFactor,
                         const Variant& iEPC);
    bool UpdateCurrencyRate(const Variant& iCurrencyCode, const Variant& iEffectiveDate, const Variant& iExpiryDate,
                            const Variant& iHomeSalesRate, const Variant& iEuroSalesRate, const Variant& iRateFactor,
                            const Variant& iEPC);
    bool DeleteCurrencyRate(const Variant& iCurrencyCode, const Variant& iEffectiveDate);
    void Release();

    // Script operations: parallel arrays of column names and values to a record.
    ObjectPtr InsertFromScript(const std::string& iTableName, const Variant& iKeyArray, const Variant& iValuesArray);
    ObjectPtr UpdateFromScript(const std::string& iTableName, const Variant& iKeyArray, const Variant& iValuesArray);
    ObjectPtr DeleteFromScript(const std::string& iTableName, const Variant& iKeyArray, const Variant& iValuesArray);

    // BusinessRules.
    ObjectPtr Insert(const DictionaryPtr& iBDO);
    ObjectPtr Update(const DictionaryPtr& iBDO);
    ObjectPtr Delete(const DictionaryPtr& iBDO);
    Variant GetInstance(const Variant&) { return Variant::nothing(); }

    // IReferentialIntegrity: whether a currency code exists.
    bool Exists(const Variant& iOrigin, const Variant& iKeys, const Variant& iValues);
    bool BeforeDelete(const Variant& iOrigin, const Variant& iKeys, const Variant& iValues);

private:
    // The currency under check, read by ValidateCurrency.
    struct WorkingFields {
        Variant code, name, home, euro, epc, decimals, localeId;
    };
    enum class Operation { Insert, Update, Delete };
    using Rules = void (TCurrency::*)(platform::Dictionary&, RuleResult&);

    // Validations (TCurrencyValidation.cpp); each failure raises a CorvaneError member.
    bool ValidateCurrency();
    bool ValidateCurrencyRate(const Variant& code, const Variant& effectiveDate, const Variant& expiryDate,
                              const Variant& homeSalesRate, const Variant& euroSalesRate, const Variant& rateFactor,
                              const Variant& epc, bool insertCheck);
    bool CheckExistenceUsingSQL(const std::string& sql);
    // Locks the rate table for the rest of the transaction before the period checks.
    void lockRates();

    // The rules of each kind and operation (TCurrencyRules.cpp).
    ObjectPtr fromScript(Operation operation, const char* name, const std::string& table, const Variant& keys,
                         const Variant& values);
    ObjectPtr runRules(Operation operation, const char* name, platform::Dictionary& record);
    void insertCurrency(platform::Dictionary& record, RuleResult& rules);
    void insertRate(platform::Dictionary& record, RuleResult& rules);
    void updateCurrency(platform::Dictionary& record, RuleResult& rules);
    void updateRate(platform::Dictionary& record, RuleResult& rules);
    void deleteCurrency(platform::Dictionary& record, RuleResult& rules);
    void deleteRate(platform::Dictionary& record, RuleResult& rules);
    void copyWorkingFields(platform::Dictionary& record);
    void validateCurrencyInto(RuleResult& rules, const char* otherErrorPrefix);
    void validateRateInto(platform::Dictionary& record, RuleResult& rules, bool insertCheck);
    bool rateKeyExists(const Variant& code, const Variant& effectiveDate);
    Variant epcOfCurrency(const Variant& code);

    WorkingFields m_currency;
    DictionaryPtr m_home;  // fetched by the rate validation on first need
    platform::SafeArray m_currencyFieldNames, m_currencyFieldTypes, m_rateFieldNames, m_rateFieldTypes;
    DictionaryPtr m_updateKeys;  // the row an accepted update writes
};

}  // namespace corvane
