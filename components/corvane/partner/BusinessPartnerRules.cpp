// BusinessPartner's business rules: partner, address, customer and partner-group records
// in, the rules of their kind in order, the write of a record that passed them all, a
// result object out. The steps are TCurrency's:
// 1. fromScript: the page's parallel arrays become a record of the columns the kind knows;
// 2. runRules: a result object, the record's kind, the rules of that kind, each refusing
//    with a message key; any unexpected failure votes abort and raises;
// 3. the write of an accepted record;
// 4. the vote: a refused insert or update dooms the caller's transaction, a refused
//    delete does not.
//
// The class requires a transaction, so a rule's checks and its write share one database
// transaction and one physical connection. Before the uniqueness checks the rule locks the
// table it writes, so two writers of the same business id, DUNS number, short description
// or group name cannot both pass the checks.
#include <vector>

#include "components/corvane/RuleResult.h"
#include "components/corvane/VariantValues.h"
#include "components/corvane/partner/BusinessPartner.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "components/support/Validate.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace corvane {

using namespace platform;
using namespace support;

namespace {

// Maps four record kinds, partner, address, customer and partner group, to their tables and to one
// insert, update and delete rule each, and runs those rules on records held in a Dictionary.
// Script callers go through fromScript, which builds the record from parallel key and value arrays
// using kTables; other callers hand the record to Insert, Update or Delete directly. runRules
// strips the METAObjectID kind marker, dispatches through kRules, and votes on the transaction,
// while every rule records its refusals in one shared RuleResult that is checked with accepted()
// before any write. Deletes go to id-based delete methods, except the group delete, which first
// checks for member rows and deletes by SQL.
constexpr const char* kPartnerKind = "BPDataObject";
constexpr const char* kAddressKind = "AddressDataObject";
constexpr const char* kCustomerKind = "CustomerDataObject";
constexpr const char* kGroupKind = "BPGroupDataObject";

// The columns the script operations take over for each table; the first is the key.
struct Table {
    const char* name;
    const char* kind;
    std::vector<const char*> columns;
};
// fromScript searches these by exact, case-sensitive table name; the key must stay first, since a
// delete copies only columns[0].
const Table kTables[] = {
    {"BUSINESSPARTNER", kPartnerKind,
     {"BUSINESSPARTNERID", "GLOBALPARTNERCLASSIFICATIONCODE", "SHIPPINGADDRESSID", "POSTALADDRESSID",
      "SOLDTOADDRESSID", "CURRENCYCODE", "NAME", "BISCUSTOMERCODE", "BISSUPPLIERCODE", "USERID",
      "DEFAULTSUPPLIERCODE", "BUSINESSID", "PRICINGMETHOD", "HVBENABLED", "ORDERREQUESTURL", "BPURL",
      "BISCREDITCARDCUSTOMERCODE", "DUNSNUMBER", "ISONETIMEBP", "ISINTERNALBP", "COMPANYNUMBER", "TAXNUMBER"}},
    {"ADDRESS", kAddressKind,
     {"ADDRESSID", "COUNTRYCODE", "NAME1", "NAME2", "STREET1", "STREET2", "CITY1", "CITY2", "STATEPROVINCE",
      "ZIPCODE", "PHONE", "FAX", "SHORTDESCRIPTION", "BISADDRESSCODE"}},
    {"CUSTOMER", kCustomerKind, {"BUSINESSPARTNERID", "CUSTOMERNAME", "ORDERDISCOUNTPERC", "CARRIERCODE"}},
    {"BUSINESSPARTNERGROUP", kGroupKind, {"BUSINESSPARTNERGRPID", "BPGROUPNAME", "BPGROUPDESCRIPTION"}},
};

// A column's value as text, an absent column as "": the record is read without adding to it.
std::string emptyText(const Dictionary& record, const char* column)
{
    const Variant* value = record.find(Variant(column));
    // A NULL value goes through Gen_NullToEmpty, and callers treat "" as no value; checkPartner,
    // for example, skips its uniqueness test on it.
    return value ? Gen_NullToEmpty(*value) : std::string();
}

// Moves the key column out of the record into the key dictionary of an update.
std::shared_ptr<Dictionary> moveKey(Dictionary& record, const char* column)
{
    auto keys = Dictionary::create();
    // valueOf reads the key before it is removed; Add runs even if the column is absent, so the
    // update rules' keys->Item(column) always finds an entry.
    keys->Add(Variant(column), valueOf(record, column));
    // The Exists test keeps Remove from running on a key the record does not hold.
    if (record.Exists(Variant(column)))
        record.Remove(Variant(column));
    return keys;
}

}  // namespace

// ---- step 1: the script operations -------------------------------------------------------

BusinessPartner::ObjectPtr BusinessPartner::InsertFromScript(const std::string& iTableName, const Variant& iKeys,
                                                             const Variant& iValues)
{
    // The three script entry points share fromScript and differ only in operation and in the name
    // used as the error source.
    return fromScript(RuleOperation::Insert, "InsertFromScript", iTableName, iKeys, iValues);
}

BusinessPartner::ObjectPtr BusinessPartner::UpdateFromScript(const std::string& iTableName, const Variant& iKeys,
                                                             const Variant& iValues)
{
    return fromScript(RuleOperation::Update, "UpdateFromScript", iTableName, iKeys, iValues);
}

BusinessPartner::ObjectPtr BusinessPartner::DeleteFromScript(const std::string& iTableName, const Variant& iKeys,
                                                             const Variant& iValues)
{
    return fromScript(RuleOperation::Delete, "DeleteFromScript", iTableName, iKeys, iValues);
}

BusinessPartner::ObjectPtr BusinessPartner::fromScript(RuleOperation operation, const char* name,
                                                       const std::string& table, const Variant& keys,
                                                       const Variant& values)
{
    try {
        const Table* known = nullptr;
        for (const auto& t : kTables)
            if (!known && table == t.name)
                known = &t;
        // An unknown table is ignored for a delete, which votes complete and returns no result
        // object, but raises an invalid-procedure-call error for insert and update.
        if (!known) {
            if (operation == RuleOperation::Delete) {
                MTS_SetComplete();
                return nullptr;
            }
            throw Error(err::InvalidProcedureCall, "Corvane.BusinessPartner",
                        "The table " + table + " has no business rules.");
        }
        auto record = Dictionary::create();
        record->Add(Variant("METAObjectID"), Variant(known->kind));
        // `keys` must be an array of column names and `values` an array holding their values at
        // the same positions; e.g. keys {"name","currencycode"} with values {"North","EUR"} give
        // NAME = "North" and CURRENCYCODE = "EUR".
        const SafeArray& names = keys.asArray();
        // A delete takes only the key column; any other values are dropped.
        size_t count = operation == RuleOperation::Delete ? 1 : known->columns.size();
        // The record follows kTables' column order, not the caller's, and columns the arrays lack
        // are left out rather than set empty.
        for (size_t c = 0; c < count; ++c) {
            const char* column = known->columns[c];
            // The first position that names the column, in any letter case.
            for (int32_t i = names.lbound(); i <= names.ubound(); ++i) {
                // Only the caller's name is upper-cased, so kTables entries must stay upper case
                // to match; the first matching position wins if a name repeats.
                if (UCase(CStr(names.at(i))) == column) {
                    // The value is read at the same index as its name, so both arrays need the
                    // same bounds.
                    record->Add(Variant(column), values.asArray().at(i));
                    break;
                }
            }
        }
        ObjectPtr result = operation == RuleOperation::Insert   ? Insert(record)
                           : operation == RuleOperation::Update ? Update(record)
                                                                : Delete(record);
        // Votes again on the returned object after runRules has voted: a delete always completes,
        // an insert or update only when the result reports success.
        if (operation == RuleOperation::Delete || RuleResult::succeeded(result))
            MTS_SetComplete();
        else
            MTS_SetAbort();
        return result;
    } catch (...) {
        MTS_SetAbort();
        Err_Raise(std::string("Corvane.BusinessPartner.") + name);
        throw;
    }
}

// ---- steps 2 to 4: the business rules ----------------------------------------------------

BusinessPartner::ObjectPtr BusinessPartner::Insert(const DictionaryPtr& iBDO)
{
    return runRules(RuleOperation::Insert, "BusinessRules_Insert", iBDO);
}

BusinessPartner::ObjectPtr BusinessPartner::Update(const DictionaryPtr& iBDO)
{
    return runRules(RuleOperation::Update, "BusinessRules_Update", iBDO);
}

BusinessPartner::ObjectPtr BusinessPartner::Delete(const DictionaryPtr& iBDO)
{
    return runRules(RuleOperation::Delete, "BusinessRules_Delete", iBDO);
}

Variant BusinessPartner::GetInstance(const Variant&)
{
    try {
        MTS_SetComplete();
        return Variant::nothing();
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.BusinessRules_GetInstance");
        throw;
    }
}

BusinessPartner::ObjectPtr BusinessPartner::runRules(RuleOperation operation, const char* name,
                                                     const DictionaryPtr& iBDO)
{
    // One row of the dispatch table: operation and kind select a member function of type RuleSet.
    struct Rule {
        RuleOperation operation;
        const char* kind;
        RuleSet rules;
    };
    // Each kind has exactly one rule per operation, so at most one entry matches; a kind matching
    // none leaves `result` as the untouched result object.
    static const Rule kRules[] = {
        {RuleOperation::Insert, kPartnerKind, &BusinessPartner::insertPartner},
        {RuleOperation::Insert, kAddressKind, &BusinessPartner::insertAddressRecord},
        {RuleOperation::Insert, kCustomerKind, &BusinessPartner::insertCustomer},
        {RuleOperation::Insert, kGroupKind, &BusinessPartner::insertGroup},
        {RuleOperation::Update, kPartnerKind, &BusinessPartner::updatePartner},
        {RuleOperation::Update, kAddressKind, &BusinessPartner::updateAddress},
        {RuleOperation::Update, kCustomerKind, &BusinessPartner::updateCustomer},
        {RuleOperation::Update, kGroupKind, &BusinessPartner::updateGroup},
        {RuleOperation::Delete, kPartnerKind, &BusinessPartner::deletePartner},
        {RuleOperation::Delete, kAddressKind, &BusinessPartner::deleteAddress},
        {RuleOperation::Delete, kCustomerKind, &BusinessPartner::deleteCustomer},
        {RuleOperation::Delete, kGroupKind, &BusinessPartner::deleteGroup},
    };
    try {
        // A null record raises the standard object-required error before any component is created.
        if (!iBDO)
            raiseStandard(err::ObjectRequired, "Corvane.BusinessPartner");
        Dictionary& record = *iBDO;
        // A fresh result object per call; every rule refuses through this RuleResult, and the vote
        // below reads the same state.
        RuleResult rules(Gen_GetComponent("Traxis.ResultObject"));
        // The kind marker is read and then removed, so it never reaches the type check or the SQL
        // write.
        std::string kind = CStr(valueOf(record, "METAObjectID"));
        if (record.Exists(Variant("METAObjectID")))
            record.Remove(Variant("METAObjectID"));
        ObjectPtr result = rules.result();
        for (const auto& r : kRules)
            if (r.operation == operation && kind == r.kind)
                result = (this->*r.rules)(record, rules);
        // The vote uses the shared RuleResult, not the returned object, which for customer and
        // group inserts and for updates is whatever Sql_InsertTable or Sql_UpdateTable returned.
        if (operation == RuleOperation::Delete || rules.accepted())
            MTS_SetComplete();
        else
            MTS_SetAbort();
        return result;
    } catch (...) {
        MTS_SetAbort();
        Err_Raise(std::string("Corvane.BusinessPartner.") + name);
        throw;
    }
}

// ---- shared pieces of the rules ----------------------------------------------------------

void BusinessPartner::checkTypes(Dictionary& record, std::string_view table, RuleResult& rules)
{
    // fieldNames and fieldTypes give the table's columns and types; a failed check passes its
    // whole result to the RuleResult rather than a single message key.
    ObjectPtr types = Val_CheckFieldTypes(record, Variant(fieldNames(table)), Variant(fieldTypes(table)));
    if (!RuleResult::succeeded(types))
        rules.refuseWith(types);
}

void BusinessPartner::lockTable(const char* table)
{
    // Held until the transaction ends: a second writer waits here, then sees the first's row.
    ConnectionPtr connection = OpenConnection();
    // WHERE 0=1 reads no rows: the statement runs only for its TABLOCKX lock.
    connection->Execute(std::string("SELECT * FROM ") + table + " WITH (TABLOCKX, HOLDLOCK) WHERE 0=1");
    Sql_CloseConnection(connection);
}

bool BusinessPartner::keyExists(const char* table, Dictionary& record, const char* column)
{
    ConnectionPtr connection = OpenConnection();
    bool found = Sql_KeyExistsInTable(table, record, Variant(column), connection);
    // The connection is closed only when OpenConnection returned one.
    if (connection)
        Sql_CloseConnection(connection);
    return found;
}

// Whether another row than `key` of the table has the value in `column`.
bool BusinessPartner::otherRowHas(const char* table, const char* keyColumn, const Variant& key, const char* column,
                                  const std::string& value)
{
    // The key goes in as a number through CLng, an Empty key as 0, and the value is escaped by
    // Gen_SqlQuote inside N'...'; e.g. key 12, DUNSNUMBER "123" gives "SELECT BUSINESSPARTNERID
    // FROM BUSINESSPARTNER WHERE NOT BUSINESSPARTNERID=12 AND DUNSNUMBER=N'123'".
    return Sql_RecordExists(std::string("SELECT ") + keyColumn + " FROM " + table + " WHERE NOT " + keyColumn + "=" +
                                std::to_string(CLng(key.isEmpty() ? Variant(int32_t(0)) : key)) + " AND " + column +
                                "=N'" + Gen_SqlQuote(value) + "'",
                            connectionString());
}

// Inserts the record through a recordset opened on no rows and answers the generated key.
int32_t BusinessPartner::insertRecord(const char* table, const char* keyColumn, Dictionary& record)
{
    ConnectionPtr connection = OpenConnection();
    auto rs = ado::Recordset::create();
    // A keyset, optimistic recordset over an empty selection gives an updatable row set without
    // reading any data.
    rs->Open(Variant(std::string("SELECT * FROM ") + table + " WHERE 0=1"), Variant(connection), ado::adOpenKeyset,
             ado::adLockOptimistic, ado::adCmdText);
    rs->AddNew();
    for (const auto& entry : record.entries()) {
        // Empty and Null values are both written as Null; every key left in the record is used as
        // a column name of the table.
        bool none = entry.item.isEmpty() || entry.item.isNull();
        rs->GetFields()->Item(std::string_view(CStr(entry.key)))->setValue(none ? Variant::null() : entry.item);
    }
    rs->Update();
    // The key is read back after Update and before the recordset is closed, once the new row holds
    // its generated value.
    int32_t id = CLng(rs->GetFields()->Item(std::string_view(keyColumn))->Value());
    Sql_CloseRecordset(rs);
    Sql_CloseConnection(connection);
    return id;
}

// The checks a partner insert and update share, after the type check and the key.
void BusinessPartner::checkPartner(Dictionary& record, RuleResult& rules, const Variant* updateKey)
{
    // A refusal does not stop the checks: each failing test adds its key, so one call can report
    // several messages.
    if (!Val_IsFilled(record, "NAME", true))
        rules.refuse("QKVCO2014");
    bool vendara;
    {
        // The configuration component lives only inside this block, so it is released before the
        // remaining checks run.
        ObjectPtr configuration = Gen_GetComponent("Traxis.Configuration");
        configuration->call("LoadSiteStore", false);
        vendara = CBool(configuration->call("HasModule", "Vendara"));
    }
    const std::string pricing = emptyText(record, "PRICINGMETHOD");
    // Pricing method "2" with the module present needs a credit-card or ordinary customer code;
    // e.g. PRICINGMETHOD "2" with both codes empty is refused with QKVBR0022.
    if (pricing == "2" && vendara && !Val_IsFilled(record, "BISCREDITCARDCUSTOMERCODE", true) &&
        !Val_IsFilled(record, "BISCUSTOMERCODE", true))
        rules.refuse("QKVBR0022");
    // An empty pricing method is dropped from the record, so the write does not set that column at
    // all.
    if (pricing.empty() && record.Exists(Variant("PRICINGMETHOD")))
        record.Remove(Variant("PRICINGMETHOD"));

    // The lock comes after the field checks and before the uniqueness queries.
    lockTable("BUSINESSPARTNER");
    const std::pair<const char*, const char*> unique[] = {{"BUSINESSID", "QKVBR0023"}, {"DUNSNUMBER", "QKVBR0027"}};
    // Empty values skip the test; an insert asks whether any row has the value, an update whether
    // a row other than its own key has it.
    for (const auto& [column, key] : unique) {
        const std::string value = emptyText(record, column);
        if (value.empty())
            continue;
        bool taken = updateKey ? otherRowHas("BUSINESSPARTNER", "BUSINESSPARTNERID", *updateKey, column, value)
                               : keyExists("BUSINESSPARTNER", record, column);
        if (taken)
            rules.refuse(key);
    }
    const std::string currency = emptyText(record, "CURRENCYCODE");
    // A given currency must have a valid rate for today's date, as Corvane.Currency reports it.
    if (!currency.empty()) {
        ObjectPtr currencies = Gen_GetComponent("Corvane.Currency");
        if (!CBool(currencies->call("HasValidCurrencyRate", currency, Variant(Today()))))
            rules.refuse("QKVBR0026");
    }
}

void BusinessPartner::checkAddress(Dictionary& record, RuleResult& rules, const Variant* updateKey)
{
    // Insert and update refuse the same missing fields with different message keys.
    if (!Val_IsFilled(record, "SHORTDESCRIPTION"))
        rules.refuse(updateKey ? "QKVBR0014" : "QKVBR0004");
    if (!Val_IsFilled(record, "COUNTRYCODE"))
        rules.refuse(updateKey ? "QKVBR0015" : "QKVBR0005");
    // The PHONE and FAX checks differ only in the flag passed to Val_HasDigits.
    if (!Val_HasDigits(record, Variant("PHONE"), true))
        rules.refuse("QKVBR0020");
    if (!Val_HasDigits(record, Variant("FAX"), false))
        rules.refuse("QKVBR0021");
    lockTable("ADDRESS");
    const std::string shortDescription = emptyText(record, "SHORTDESCRIPTION");
    // On insert keyExists looks up the record's own SHORTDESCRIPTION value in ADDRESS.
    if (!shortDescription.empty() &&
        (updateKey ? otherRowHas("ADDRESS", "ADDRESSID", *updateKey, "SHORTDESCRIPTION", shortDescription)
                   : keyExists("ADDRESS", record, "SHORTDESCRIPTION")))
        rules.refuse("QKVBR0025");
}

// ---- the rules of each kind --------------------------------------------------------------

BusinessPartner::ObjectPtr BusinessPartner::insertPartner(Dictionary& record, RuleResult& rules)
{
    checkTypes(record, "BUSINESSPARTNER", rules);
    checkPartner(record, rules, nullptr);
    // Nothing is written once any check refused; an accepted insert adds the generated
    // BUSINESSPARTNERID to the result as a return key.
    if (rules.accepted())
        rules.result()->call("AddReturnKey", "BUSINESSPARTNERID",
                             insertRecord("BUSINESSPARTNER", "BUSINESSPARTNERID", record));
    return rules.result();
}

BusinessPartner::ObjectPtr BusinessPartner::insertAddressRecord(Dictionary& record, RuleResult& rules)
{
    checkTypes(record, "ADDRESS", rules);
    checkAddress(record, rules, nullptr);
    if (rules.accepted())
        rules.result()->call("AddReturnKey", "ADDRESSID", insertRecord("ADDRESS", "ADDRESSID", record));
    return rules.result();
}

BusinessPartner::ObjectPtr BusinessPartner::insertCustomer(Dictionary& record, RuleResult& rules)
{
    checkTypes(record, "CUSTOMER", rules);
    if (!Val_IsFilled(record, "BUSINESSPARTNERID"))
        rules.refuse("QKVBR0007");
    if (!Val_IsFilled(record, "CUSTOMERNAME"))
        rules.refuse("QKVBR0008");
    if (!Val_IsPercentage(record, Variant("ORDERDISCOUNTPERC")))
        rules.refuse("QKVBR0009");
    // The lock and the duplicate test run only after the field checks passed; a partner id that
    // already has a CUSTOMER row is refused.
    if (rules.accepted()) {
        lockTable("CUSTOMER");
        if (Exists("CUSTOMER", Variant(SafeArray::vector({Variant("BUSINESSPARTNERID")})),
                   Variant(SafeArray::vector({valueOf(record, "BUSINESSPARTNERID")}))))
            rules.refuse("QKVBR0010");
    }
    if (!rules.accepted())
        return rules.result();
    ConnectionPtr connection = OpenConnection();
    // On success Sql_InsertTable's result is returned in place of rules.result().
    return Sql_InsertTable("CUSTOMER", record, connection);
}

BusinessPartner::ObjectPtr BusinessPartner::insertGroup(Dictionary& record, RuleResult& rules)
{
    checkTypes(record, "BUSINESSPARTNERGROUP", rules);
    if (!Val_IsFilled(record, "BPGROUPNAME", true))
        rules.refuse("QKVBR1051");
    if (rules.accepted()) {
        lockTable("BUSINESSPARTNERGROUP");
        // The group name must not already exist in the table, compared as the text Gen_SqlQuote
        // escapes.
        if (Sql_RecordExists("SELECT BPGROUPNAME FROM BUSINESSPARTNERGROUP WHERE BPGROUPNAME = N'" +
                                 Gen_SqlQuote(CStr(valueOf(record, "BPGROUPNAME"))) + "'",
                             connectionString()))
            rules.refuse("QKVBR1052");
    }
    if (!rules.accepted())
        return rules.result();
    ConnectionPtr connection = OpenConnection();
    return Sql_InsertTable("BUSINESSPARTNERGROUP", record, connection);
}

BusinessPartner::ObjectPtr BusinessPartner::updatePartner(Dictionary& record, RuleResult& rules)
{
    checkTypes(record, "BUSINESSPARTNER", rules);
    // A refusal here does not stop the rule: moveKey and checkPartner still run, and writeUpdate
    // then returns the refused result.
    if (!Val_IsFilled(record, "BUSINESSPARTNERID", true))
        rules.refuse("QKVBR0011");
    auto keys = moveKey(record, "BUSINESSPARTNERID");
    // checkPartner takes the key from the key dictionary, since moveKey has taken it out of the
    // record.
    checkPartner(record, rules, &keys->Item(Variant("BUSINESSPARTNERID")));
    return writeUpdate("BUSINESSPARTNER", record, *keys, rules);
}

BusinessPartner::ObjectPtr BusinessPartner::updateAddress(Dictionary& record, RuleResult& rules)
{
    checkTypes(record, "ADDRESS", rules);
    if (!Val_IsFilled(record, "ADDRESSID", true))
        rules.refuse("QKVBR0013");
    auto keys = moveKey(record, "ADDRESSID");
    checkAddress(record, rules, &keys->Item(Variant("ADDRESSID")));
    return writeUpdate("ADDRESS", record, *keys, rules);
}

BusinessPartner::ObjectPtr BusinessPartner::updateCustomer(Dictionary& record, RuleResult& rules)
{
    checkTypes(record, "CUSTOMER", rules);
    // Unlike the partner update, the customer update takes no table lock and makes no uniqueness
    // check.
    if (!Val_IsFilled(record, "BUSINESSPARTNERID"))
        rules.refuse("QKVBR0017");
    auto keys = moveKey(record, "BUSINESSPARTNERID");
    if (!Val_IsFilled(record, "CUSTOMERNAME"))
        rules.refuse("QKVBR0018");
    if (!Val_IsPercentage(record, Variant("ORDERDISCOUNTPERC")))
        rules.refuse("QKVBR0019");
    return writeUpdate("CUSTOMER", record, *keys, rules);
}

BusinessPartner::ObjectPtr BusinessPartner::updateGroup(Dictionary& record, RuleResult& rules)
{
    checkTypes(record, "BUSINESSPARTNERGROUP", rules);
    if (!Val_IsFilled(record, "BUSINESSPARTNERGRPID", true))
        rules.refuse("QKVBR1053");
    if (!Val_IsFilled(record, "BPGROUPNAME", true))
        rules.refuse("QKVBR1051");
    // Unlike the group insert, the group update makes no name-uniqueness check.
    auto keys = moveKey(record, "BUSINESSPARTNERGRPID");
    return writeUpdate("BUSINESSPARTNERGROUP", record, *keys, rules);
}

BusinessPartner::ObjectPtr BusinessPartner::writeUpdate(const char* table, Dictionary& record, Dictionary& keys,
                                                        RuleResult& rules)
{
    if (!rules.accepted())
        return rules.result();
    // A record of nothing but its key changes nothing.
    if (record.Count() == 0)
        return rules.result();
    ConnectionPtr connection = OpenConnection();
    // Returns Sql_UpdateTable's result rather than rules.result().
    return Sql_UpdateTable(table, record, keys, connection);
}

BusinessPartner::ObjectPtr BusinessPartner::deletePartner(Dictionary& record, RuleResult& rules)
{
    // Calls the Delete overload that takes an int32_t id, not the rule entry point; a false answer
    // becomes refusal QKVBR0000.
    if (!Delete(CLng(valueOf(record, "BUSINESSPARTNERID"))))
        rules.refuse("QKVBR0000");
    return rules.result();
}

BusinessPartner::ObjectPtr BusinessPartner::deleteAddress(Dictionary& record, RuleResult& rules)
{
    if (!AddressDelete(CLng(valueOf(record, "ADDRESSID"))))
        rules.refuse("QKVBR0001");
    return rules.result();
}

BusinessPartner::ObjectPtr BusinessPartner::deleteCustomer(Dictionary& record, RuleResult& rules)
{
    if (!CustomerDelete(CLng(valueOf(record, "BUSINESSPARTNERID"))))
        rules.refuse("QKVBR0002");
    return rules.result();
}

BusinessPartner::ObjectPtr BusinessPartner::deleteGroup(Dictionary& record, RuleResult& rules)
{
    // The id reaches SQL as a number, whatever the caller passed.
    const int32_t id = CLng(valueOf(record, "BUSINESSPARTNERGRPID"));
    record.setItem(Variant("BUSINESSPARTNERGRPID"), Variant(id));
    ConnectionPtr connection = OpenConnection();
    // Any BPSBYBUSINESSPARTNERGRP row with this group id blocks the delete with QKVBR1050, and
    // nothing is removed.
    if (Sql_ExistsInTable("BPSBYBUSINESSPARTNERGRP", record, Variant("BUSINESSPARTNERGRPID"), "BUSINESSPARTNERGRPID",
                          connection)) {
        rules.refuse("QKVBR1050");
        return rules.result();
    }
    if (connection)
        Sql_CloseConnection(connection);
    connection = OpenConnection();
    int32_t deleted = 0;
    // Execute's second argument receives the number of rows deleted.
    connection->Execute("DELETE FROM BUSINESSPARTNERGROUP WHERE BUSINESSPARTNERGRPID=" + std::to_string(id), &deleted);
    Sql_CloseConnection(connection);
    // A missing group is a raised error, not a refusal, so runRules' handler votes abort even
    // though this is a delete.
    if (deleted == 0)
        throw Error(BPErrBusinessPartnerNotFound, "Corvane.BusinessPartner.BusinessRules_Delete",
                    "Business Partner Group not found");
    return rules.result();
}

}  // namespace corvane
