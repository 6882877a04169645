// TCurrency's business rules: a record in, the rules in order, the write of a record
// that passed them all, a result object out.
//
// The steps of every business-rule writer:
// 1. fromScript: the page's parallel arrays become a record of the columns the kind knows;
// 2. runRules: a result object, the record's kind, the rules of that kind, each refusing
//    with a message key; any unexpected failure votes abort and raises;
// 3. the write of an accepted record through the shared table writer, which votes and
//    reports its own failures;
// 4. a commit vote, and the result object back: a refused record is no error.
#include <vector>

#include "components/corvane/CommonConnection.h"
#include "components/corvane/CorvaneError.h"
#include "components/corvane/RuleResult.h"
#include "components/corvane/currency/CurrencyCache.h"
#include "components/corvane/currency/TCurrency.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "components/support/Validate.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace corvane {

using namespace platform;
using support::ConnectionPtr;
using support::Val_IsFilled;

namespace {

// The kind names a record carries in METAObjectID; fromScript writes them and runRules matches on
// them to pick the rules and the table.
constexpr const char* kCurrencyKind = "CurrencyDataObject";
constexpr const char* kRateKind = "CurrencyRateDataObject";

// The columns the script operations copy for each table and operation.
struct CurrencyTable {
    // The table name as the page passes it; fromScript compares it case-sensitively, so only these
    // exact spellings are known.
    const char* name;
    const char* kind;
    // Copied for Insert and Update; a column the page does not send is left out of the record
    // rather than added.
    std::vector<const char*> columns;
    // Copied for Delete in place of columns, so a delete record holds only the key.
    std::vector<const char*> keyColumns;
};
// Each entry pairs a table with the kind whose rules runRules picks for it.
const CurrencyTable kCurrencyTables[] = {
    {"CURRENCY", kCurrencyKind,
     {"CURRENCYCODE", "CURRENCYNAME", "HOMECURRENCY", "EURO", "EPC", "DECIMALS", "LOCALEID"},
     {"CURRENCYCODE"}},
    {"CURRENCYRATE", kRateKind,
     {"CURRENCYCODE", "EFFECTIVEDATE", "EXPIRYDATE", "HOMESALESRATE", "EUROSALESRATE", "RATEFACTOR"},
     {"CURRENCYCODE", "EFFECTIVEDATE"}},
};

// The message key of each currency check, by the error the currency validation raises.
const std::pair<int32_t, const char*> kCurrencyKeys[] = {
    {MissingCurrencyCode, "QKVCO5017"}, {MissingCurrencyName, "QKVCO5018"},   {MissingHomeCurrency, "QKVCO5022"},
    {MissingEuroCurrency, "QKVCO5021"}, {MissingEPC, "QKVCO5020"},            {MissingDecimals, "QKVCO5019"},
    {InvalidDecimals, "QKVCO5011"},     {InvalidLocaleID, "QKVCO5015"},       {DuplicateHomeCurrency, "QKVCO5006"},
    {DuplicateEuroCurrency, "QKVCO5005"},
};

// The required currency columns in the order they are checked, with their keys.
const std::pair<const char*, const char*> kRequiredCurrencyColumns[] = {
    {"CURRENCYCODE", "QKVCO5017"}, {"CURRENCYNAME", "QKVCO5018"}, {"HOMECURRENCY", "QKVCO5022"},
    {"EURO", "QKVCO5021"},         {"EPC", "QKVCO5020"},          {"DECIMALS", "QKVCO5019"},
};

// Returns a reference into the record, so the callers read the stored entry itself.
Variant& entry(Dictionary& record, const char* column) { return record.Item(Variant(column)); }

// A value as text; Null as "".
std::string valueText(const Variant& value) { return support::Gen_NullToString(value); }

// A euro currency is always converted through its euro rate.
void euroIsEpc(Dictionary& record)
{
    // A Null EURO leaves EPC as sent, and so does a false one; only a true EURO forces EPC to
    // true, e.g. EURO true with EPC false becomes EPC true before the type and required-column
    // checks see it.
    const Variant& euro = entry(record, "EURO");
    if (!euro.isNull() && CBool(euro))
        record.setItem(Variant("EPC"), Variant(true));
}

}  // namespace

// Step 1: the script operations.

ObjectPtr TCurrency::InsertFromScript(const std::string& iTableName, const Variant& iKeyArray, const Variant& iValuesArray)
{
    // Each script entry point passes its own name, which the error raised on failure carries after
    // "Corvane.Currency.".
    return fromScript(Operation::Insert, "InsertFromScript", iTableName, iKeyArray, iValuesArray);
}

ObjectPtr TCurrency::UpdateFromScript(const std::string& iTableName, const Variant& iKeyArray, const Variant& iValuesArray)
{
    return fromScript(Operation::Update, "UpdateFromScript", iTableName, iKeyArray, iValuesArray);
}

ObjectPtr TCurrency::DeleteFromScript(const std::string& iTableName, const Variant& iKeyArray, const Variant& iValuesArray)
{
    return fromScript(Operation::Delete, "DeleteFromScript", iTableName, iKeyArray, iValuesArray);
}

// Builds a record from two parallel arrays: keys holds column names and values holds the value at
// the same index.
ObjectPtr TCurrency::fromScript(Operation operation, const char* name, const std::string& table, const Variant& keys,
                                const Variant& values)
{
    try {
        const CurrencyTable* known = nullptr;
        // A table named by no entry leaves known null; the loop keeps the last match.
        for (const auto& t : kCurrencyTables)
            if (table == t.name)
                known = &t;
        // An unknown table is no error: the vote is complete and no result object comes back.
        if (!known) {
            support::MTS_SetComplete();
            return nullptr;
        }
        auto record = Dictionary::create();
        // The kind goes in first so that runRules can find the rules of this table.
        record->Add(Variant("METAObjectID"), Variant(known->kind));
        const SafeArray& names = keys.asArray();
        for (const char* column : operation == Operation::Delete ? known->keyColumns : known->columns) {
            // The first position that names the column, in any letter case.
            for (int32_t i = 0; i <= names.ubound(); ++i) {
                // The name is upper-cased before the compare, so "currencyCode" at index 2 copies
                // values[2] into CURRENCYCODE.
                if (UCase(CStr(names.at(i))) == column) {
                    record->Add(Variant(column), values.asArray().at(i));
                    break;
                }
            }
        }
        // The rules run in the same call, so a record refused there still returns its result
        // object with a complete vote.
        ObjectPtr result = operation == Operation::Insert   ? Insert(record)
                           : operation == Operation::Update ? Update(record)
                                                            : Delete(record);
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise(std::string("Corvane.Currency.") + name);
        throw;
    }
}

// Steps 2 to 4: the business rules.

ObjectPtr TCurrency::Insert(const DictionaryPtr& iBDO)
{
    // A null record raises before any rule runs, and no vote is cast here.
    if (!iBDO)
        raiseStandard(err::ObjectRequired, CorvaneSource);
    return runRules(Operation::Insert, "BusinessRules_Insert", *iBDO);
}

ObjectPtr TCurrency::Update(const DictionaryPtr& iBDO)
{
    if (!iBDO)
        raiseStandard(err::ObjectRequired, CorvaneSource);
    return runRules(Operation::Update, "BusinessRules_Update", *iBDO);
}

ObjectPtr TCurrency::Delete(const DictionaryPtr& iBDO)
{
    if (!iBDO)
        raiseStandard(err::ObjectRequired, CorvaneSource);
    return runRules(Operation::Delete, "BusinessRules_Delete", *iBDO);
}

// Finds the rules of the operation and the record's kind, runs them into a result object, then
// writes an accepted insert or update itself; a delete is carried out inside its rules.
ObjectPtr TCurrency::runRules(Operation operation, const char* name, Dictionary& record)
{
    struct Rule {
        Operation operation;
        const char* kind;
        const char* table;
        Rules rules;
    };
    // Each row ties an operation and a kind to a table and a member function; no two rows share
    // both operation and kind.
    static const Rule kRules[] = {
        {Operation::Insert, kCurrencyKind, "CURRENCY", &TCurrency::insertCurrency},
        {Operation::Insert, kRateKind, "CURRENCYRATE", &TCurrency::insertRate},
        {Operation::Update, kCurrencyKind, "CURRENCY", &TCurrency::updateCurrency},
        {Operation::Update, kRateKind, "CURRENCYRATE", &TCurrency::updateRate},
        {Operation::Delete, kCurrencyKind, "CURRENCY", &TCurrency::deleteCurrency},
        {Operation::Delete, kRateKind, "CURRENCYRATE", &TCurrency::deleteRate},
    };

    const Rule* rule = nullptr;
    ObjectPtr result;
    bool accepted = false;
    try {
        // The result object is created inside the handler, so a failure to get the component votes
        // abort and raises too.
        RuleResult rules(support::Gen_GetComponent("Traxis.ResultObject"));
        std::string kind = CStr(entry(record, "METAObjectID"));
        // The kind is removed so that the table writer does not see it as a column.
        record.Remove(Variant("METAObjectID"));
        for (const auto& r : kRules)
            if (r.operation == operation && kind == r.kind)
                rule = &r;
        // Cleared on every call so that an update can never use keys left over from an earlier
        // record; only updateCurrency and updateRate set them again.
        m_updateKeys.reset();
        // A kind that matches no row runs no rules and writes nothing; the result object still
        // comes back with a complete vote.
        if (rule)
            (this->*rule->rules)(record, rules);
        result = rules.result();
        accepted = rules.accepted();
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise(std::string("Corvane.Currency.") + name);
        throw;
    }

    // The write has no handler here: the table writer votes abort and reports its failure.
    if (rule && accepted && operation != Operation::Delete) {
        // A fresh common connection is opened for each write.
        ConnectionPtr connection = OpenCommonConnection("Corvane.Currency.ConnectionString");
        if (operation == Operation::Insert)
            result = support::Sql_InsertTable(rule->table, record, connection);
        else
            result = support::Sql_UpdateTable(rule->table, record, *m_updateKeys, connection);
        // Only a currency write tells the currency cache that its tables changed; a rate write
        // does not.
        if (rule->kind == std::string_view(kCurrencyKind))
            currencycache::tablesChanged();
    }
    support::MTS_SetComplete();
    return result;
}

// The rules of each kind. Reading an entry the record lacks adds it with Empty, as the
// dictionary does: the checks that follow see it, and so does the write.

void TCurrency::insertCurrency(Dictionary& record, RuleResult& rules)
{
    // Runs first so that the type check, the required checks and the working fields all see the
    // forced EPC.
    euroIsEpc(record);
    ObjectPtr types = support::Val_CheckFieldTypes(record, Variant(m_currencyFieldNames), Variant(m_currencyFieldTypes));
    // A type refusal does not stop the checks that follow; every refusal collects in the result
    // object.
    if (!RuleResult::succeeded(types))
        rules.refuseWith(types);
    for (const auto& [column, key] : kRequiredCurrencyColumns)
        if (!Val_IsFilled(record, column, true))
            rules.refuse(key);
    const std::string code = valueText(entry(record, "CURRENCYCODE"));
    // The code is quoted and written as a Unicode literal; a code already in CURRENCY is refused.
    if (CheckExistenceUsingSQL("SELECT CURRENCYCODE FROM CURRENCY WHERE CURRENCYCODE = N'" + support::Gen_SqlQuote(code) + "'"))
        rules.refuse("QKVCO5040");
    // The referential check runs only while nothing has been refused yet.
    if (rules.accepted() &&
        Exists(Variant("CURRENCY"), Variant(SafeArray::vector({Variant("CURRENCYCODE")})), Variant(SafeArray::vector({Variant(code)}))))
        rules.refuse("internal referential integrity conflict");
    // The working fields are copied after every check, so the validation sees the record as it
    // will be written.
    copyWorkingFields(record);
    // The empty prefix leaves an unmapped validation message as it is.
    validateCurrencyInto(rules, "");
}

void TCurrency::updateCurrency(Dictionary& record, RuleResult& rules)
{
    euroIsEpc(record);
    // A missing code refuses with no message; the keys below are still built from whatever the
    // entry holds.
    if (!Val_IsFilled(record, "CURRENCYCODE"))
        rules.refuseSilently();
    // The update keys name the row that the write in runRules updates.
    m_updateKeys = Dictionary::create();
    m_updateKeys->Add(Variant("CURRENCYCODE"), entry(record, "CURRENCYCODE"));
    for (const auto& [column, key] : kRequiredCurrencyColumns)
        if (std::string_view(column) != "CURRENCYCODE" && !Val_IsFilled(record, column, true))
            rules.refuse(key);
    copyWorkingFields(record);
    validateCurrencyInto(rules, "No valid currency : ");
}

// Every user table is checked before anything is deleted, and the delete runs only when none of
// them refused.
void TCurrency::deleteCurrency(Dictionary& record, RuleResult& rules)
{
    // Every check runs, so the page learns all that still uses the currency.
    const std::pair<const char*, const char*> users[] = {
        {"CURRENCYRATE", "QKVCO4027"}, {"OFFICE", "QKVCO4028"}, {"BUSINESSPARTNER", "QKVCO4029"}};
    for (const auto& [table, key] : users) {
        // Each user table gets its own connection.
        ConnectionPtr connection = OpenCommonConnection("Corvane.Currency.ConnectionString");
        // The record's CURRENCYCODE is matched against the CURRENCYCODE column of the user table.
        if (support::Sql_ExistsInTable(table, record, Variant("CURRENCYCODE"), "CURRENCYCODE", connection))
            rules.refuse(key);
    }
    // A failed delete is a refusal, not an error.
    if (rules.accepted() && !CurrencyDelete(valueText(entry(record, "CURRENCYCODE"))))
        rules.refuse("QKVCO4026");
}

void TCurrency::insertRate(Dictionary& record, RuleResult& rules)
{
    // The lock comes before the checks, so the key and overlap queries run while it is held.
    lockRates();
    ObjectPtr types = support::Val_CheckFieldTypes(record, Variant(m_rateFieldNames), Variant(m_rateFieldTypes));
    if (!RuleResult::succeeded(types))
        rules.refuseWith(types);
    // Both key checks share one message, so a record lacking both gets it twice.
    if (!Val_IsFilled(record, "CURRENCYCODE"))
        rules.refuse("Primary key field is empty");
    if (!Val_IsFilled(record, "EFFECTIVEDATE"))
        rules.refuse("Primary key field is empty");
    if (!Val_IsFilled(record, "HOMESALESRATE"))
        rules.refuse("HomeSalesRate is empty");
    // The key query runs only while nothing has been refused yet; a non-date effective date makes
    // it report no match.
    if (rules.accepted() && rateKeyExists(entry(record, "CURRENCYCODE"), entry(record, "EFFECTIVEDATE")))
        rules.refuse("internal referential integrity conflict");
    // true makes the validation also refuse a start date inside another rate's period.
    validateRateInto(record, rules, true);
}

void TCurrency::updateRate(Dictionary& record, RuleResult& rules)
{
    lockRates();
    // Either key missing refuses silently; the keys are still recorded from the entries.
    if (!Val_IsFilled(record, "CURRENCYCODE") || !Val_IsFilled(record, "EFFECTIVEDATE"))
        rules.refuseSilently();
    m_updateKeys = Dictionary::create();
    m_updateKeys->Add(Variant("CURRENCYCODE"), entry(record, "CURRENCYCODE"));
    m_updateKeys->Add(Variant("EFFECTIVEDATE"), entry(record, "EFFECTIVEDATE"));
    // false skips the start-inside check, so an updated rate may keep its own start date.
    validateRateInto(record, rules, false);
}

void TCurrency::deleteRate(Dictionary& record, RuleResult& rules)
{
    // The code and date entries are passed as they are; a false return refuses with its key.
    if (!DeleteCurrencyRate(entry(record, "CURRENCYCODE"), entry(record, "EFFECTIVEDATE")))
        rules.refuse("QKVCO4030");
}

// The validation regions: what the validations raise becomes a message, never an error.

void TCurrency::copyWorkingFields(Dictionary& record)
{
    // find is used so that a missing LOCALEID stays out of the record; it becomes Null in the
    // working fields, while the other six columns are read through entry.
    const Variant* locale = record.find(Variant("LOCALEID"));
    m_currency = {entry(record, "CURRENCYCODE"), entry(record, "CURRENCYNAME"),
                  entry(record, "HOMECURRENCY"), entry(record, "EURO"),
                  entry(record, "EPC"),          entry(record, "DECIMALS"),
                  locale ? *locale : Variant::null()};
}

void TCurrency::validateCurrencyInto(RuleResult& rules, const char* otherErrorPrefix)
{
    try {
        // The validation reads only the working fields copied just before it.
        ValidateCurrency();
    } catch (...) {
        support::ErrorRecord error = support::currentError();
        // The first error number that matches yields its key and ends the handler, e.g.
        // DuplicateHomeCurrency refuses with QKVCO5006.
        for (const auto& [number, key] : kCurrencyKeys) {
            if (number == error.Number) {
                rules.refuse(key);
                return;
            }
        }
        // An error with no key refuses with its description after the prefix, e.g. "No valid
        // currency : " plus the text on update.
        rules.refuse(otherErrorPrefix + error.Description);
    }
}

void TCurrency::validateRateInto(Dictionary& record, RuleResult& rules, bool insertCheck)
{
    // The look-up runs outside the try, so a failing query reaches runRules' handler, which votes
    // abort and raises, instead of becoming a message.
    Variant epc = epcOfCurrency(entry(record, "CURRENCYCODE"));
    try {
        ValidateCurrencyRate(entry(record, "CURRENCYCODE"), entry(record, "EFFECTIVEDATE"), entry(record, "EXPIRYDATE"),
                             entry(record, "HOMESALESRATE"), entry(record, "EUROSALESRATE"), entry(record, "RATEFACTOR"),
                             epc, insertCheck);
    } catch (...) {
        // Every rate validation failure becomes one message, whatever its number.
        rules.refuse("No valid currency rate : " + support::currentError().Description);
    }
}

// A rate record carries no EPC flag: it is its currency's. Empty when there is no such
// currency, which the rate validation refuses.
Variant TCurrency::epcOfCurrency(const Variant& code)
{
    // A Null or Empty code skips the query and returns Empty.
    if (code.isNull() || code.isEmpty())
        return Variant();
    auto connection = OpenCommonConnection("Corvane.Currency.ConnectionString");
    auto cmd = platform::ado::Command::create();
    cmd->setActiveConnection(connection);
    cmd->setCommandText("SELECT EPC FROM CURRENCY WHERE CURRENCYCODE=?");
    cmd->setCommandType(platform::ado::adCmdText);
    // The code goes in as a 3-character Unicode parameter.
    cmd->GetParameters()->Append(cmd->CreateParameter("CurrencyCode", platform::ado::adWChar, platform::ado::adParamInput, 3, code));
    auto rs = cmd->Execute();
    Variant epc;
    // No row leaves epc Empty; a row with a Null EPC yields false.
    if (!rs->AtEOF()) {
        const Variant& value = rs->GetFields()->Item(int32_t(0))->Value();
        epc = Variant(!value.isNull() && CBool(value));
    }
    rs->Close();
    support::Sql_CloseConnection(connection);
    return epc;
}

// The rate's own key: one rate per currency and effective date.
bool TCurrency::rateKeyExists(const Variant& code, const Variant& effectiveDate)
{
    // A non-date skips the query.
    if (!IsDate(effectiveDate))
        return false;  // the rate validation refuses it
    auto connection = OpenCommonConnection("Corvane.Currency.ConnectionString");
    auto cmd = platform::ado::Command::create();
    cmd->setActiveConnection(connection);
    cmd->setCommandText("SELECT CURRENCYCODE FROM CURRENCYRATE WHERE CURRENCYCODE=? AND EFFECTIVEDATE=?");
    cmd->setCommandType(platform::ado::adCmdText);
    auto parameters = cmd->GetParameters();
    parameters->Append(cmd->CreateParameter("CurrencyCode", platform::ado::adWChar, platform::ado::adParamInput, 3, code));
    // The date is passed as a converted timestamp parameter, not as text.
    parameters->Append(cmd->CreateParameter("EffectiveDate", platform::ado::adDBTimeStamp, platform::ado::adParamInput, 0,
                                            Variant(CDate(effectiveDate))));
    auto rs = cmd->Execute();
    bool found = !rs->AtEOF();
    rs->Close();
    support::Sql_CloseConnection(connection);
    return found;
}

// IReferentialIntegrity.

bool TCurrency::Exists(const Variant& iOrigin, const Variant& iKeys, const Variant& iValues)
{
    try {
        bool found = false;
        const SafeArray& keys = iKeys.asArray();
        // Keys and values pair by index; only a key named CURRENCYCODE in any case queries, and
        // when several appear the last one decides.
        for (int32_t i = keys.lbound(); i <= keys.ubound(); ++i)
            if (UCase(CStr(keys.at(i))) == "CURRENCYCODE")
                found = CheckExistenceUsingSQL("SELECT CURRENCYCODE FROM CURRENCY WHERE CURRENCYCODE = N'" +
                                               support::Gen_SqlQuote(CStr(iValues.asArray().at(i))) + "'");
        // Without a CURRENCYCODE key the answer is false.
        return found;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.Currency.IReferentialIntegrity_Exists");
        throw;
    }
}

// Whatever it is passed, it calls Release and always allows the delete.
bool TCurrency::BeforeDelete(const Variant&, const Variant&, const Variant&)
{
    Release();
    return true;
}

}  // namespace corvane
