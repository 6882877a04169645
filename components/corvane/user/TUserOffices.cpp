// TUser's office maintenance under business rules, in TCurrency's steps:
// 1. the script operations turn a page's parallel arrays into a record of the office
//    fields (names matched without regard to case, the first of a repeated name wins);
// 2. the rules of the record's kind run in order, each refusing with a message key;
// 3. a record that passed them all is written by the shared table writer;
// 4. the result object goes back with a commit vote: a refused record is no error. Only
//    an unexpected failure votes abort and raises.
// The delete of a "UserDataObject" record is the user delete of TUserRegistration.cpp.
#include <vector>

#include "components/corvane/RuleResult.h"
#include "components/corvane/VariantValues.h"
#include "components/corvane/user/TUser.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "components/support/Validate.h"
#include "platform/ado/AdoEnums.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace corvane {

using namespace platform;

namespace {

// The kind a record carries under METAObjectID. Insert and Update write only records of this kind,
// and Delete sends it to DeleteOffice.
constexpr const char* kOfficeKind = "OfficeDataObject";
// The kind DeleteFromScript gives to a USER record. Delete sends it to the user delete,
// Delete(userId).
constexpr const char* kUserKind = "UserDataObject";
// OFFICETYPE is compared as a double once IsNumeric has passed, so both the text "2" and the
// number 2 count as a purchase office.
constexpr double kPurchase = 2;  // OfficeType Purchase

// The office fields in the order the script operations copy them.
const char* const kOfficeFields[] = {
    "OFFICEDESCRIPTION", "OFFICETYPE", "CURRENCYCODE", "ADDRESSID", "BUSINESSPARTNERID", "CREDITCARDNUMBER",
    "CREDITCARDEXPIRY", "CREDITCARDTYPE", "COSTCENTER", "WAREHOUSE", "SHIPTOCONTACTINFORMATION", "BIS_BISID",
    "FINANCIALDIMENSION1", "FINANCIALDIMENSION2", "FINANCIALDIMENSION3", "FINANCIALDIMENSION4",
    "FINANCIALDIMENSION5", "PROJECTPROP", "PLANPROP", "EXTENSIONPROP", "COSTCOMPONENTPROP", "ACTIVITYPROP",
    "ELEMENTPROP", "PROPERTYGROUPID",
};

// The six property columns of a purchase office, owned by other components.
const char* const kPropertyFields[] = {"PROJECTPROP",       "PLANPROP",     "EXTENSIONPROP",
                                       "COSTCOMPONENTPROP", "ACTIVITYPROP", "ELEMENTPROP"};

// Reads and removes the record's kind.
std::string takeKind(Dictionary& record)
{
    // The kind is read first and then taken out. The record handed to the rules and the table
    // writer then holds only office fields.
    std::string kind = CStr(valueOf(record, "METAObjectID"));
    // The Exists guard lets a record without a kind pass through unchanged.
    if (record.Exists(Variant("METAObjectID")))
        record.Remove(Variant("METAObjectID"));
    return kind;
}

// The property keys and values the cross-component checks pass; a field the record lacks
// is passed as an empty value.
std::pair<Variant, Variant> properties(const Dictionary& record)
{
    // The two vectors stay parallel. Index i of both names and holds the same field in
    // kPropertyFields order, for example PROJECTPROP at 0 and ELEMENTPROP at 5.
    std::vector<Variant> keys, values;
    for (const char* field : kPropertyFields) {
        keys.emplace_back(field);
        values.push_back(valueOf(record, field));
    }
    return {Variant(SafeArray::vector(std::move(keys))), Variant(SafeArray::vector(std::move(values)))};
}

// An Empty, Null or non-numeric type is not a purchase office, so Insert skips the cross-component
// check for it. For example, "2" gives true and "Purchase" gives false.
bool isPurchaseOffice(const Dictionary& record)
{
    Variant type = valueOf(record, "OFFICETYPE");
    return !type.isEmpty() && !type.isNull() && IsNumeric(type) && CDbl(type) == kPurchase;
}

// The ship-to text may be Null (the column allows it); only a text can be too long.
bool shipToWithinLength(Dictionary& record)
{
    // The Null test comes first so the length rule never has to measure a Null.
    if (valueOf(record, "SHIPTOCONTACTINFORMATION").isNull())
        return true;
    // A text longer than 255 is refused with QKVBR1007 on insert and QKVBR1015 on update.
    return support::Val_IsWithinMaxLength(record, "SHIPTOCONTACTINFORMATION", 255);
}

}  // namespace

// ---- step 1: the script operations -----------------------------------------------------------

TUser::ObjectPtr TUser::InsertFromScript(const std::string& iTableName, const Variant& KeyArray,
                                         const Variant& ValuesArray)
{
    try {
        // The table name is compared case-sensitively, so "office" also answers Nothing. No vote
        // is cast on that path.
        if (iTableName != "OFFICE")
            return nullptr;
        // Insert casts its own commit vote. This method votes only in its catch.
        return Insert(officeRecord(KeyArray, ValuesArray, false));
    } catch (...) {
        // Any failure, including one that Insert has already raised, votes abort and is raised
        // again with this method's name as source.
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.InsertFromScript");
        throw;
    }
}

TUser::ObjectPtr TUser::UpdateFromScript(const std::string& iTableName, const Variant& KeyArray,
                                         const Variant& ValuesArray)
{
    try {
        // As with InsertFromScript, Update votes for itself, and any table other than OFFICE
        // answers Nothing.
        if (iTableName != "OFFICE")
            return nullptr;
        return Update(officeRecord(KeyArray, ValuesArray, false));
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.UpdateFromScript");
        throw;
    }
}

TUser::ObjectPtr TUser::DeleteFromScript(const std::string& iTableName, const Variant& KeyArray,
                                         const Variant& ValuesArray)
{
    // Unlike the other two script operations, this one votes commit itself after Delete returns.
    // It does so also for an unknown table, whose result stays Nothing.
    try {
        ObjectPtr result;
        if (iTableName == "OFFICE") {
            // keyOnly makes the record carry only OFFICEDESCRIPTION, the one field the office
            // delete reads.
            result = Delete(officeRecord(KeyArray, ValuesArray, true));
        } else if (iTableName == "USER") {
            auto record = Dictionary::create();
            record->Add(Variant("METAObjectID"), Variant(kUserKind));
            // Only USERID is copied. Names are matched without regard to case and the first match
            // wins. The values array is read at the same index from 0, so both arrays must share
            // their bounds.
            const SafeArray& names = KeyArray.asArray();
            for (int32_t i = 0; i <= names.ubound(); ++i) {
                if (UCase(CStr(names.at(i))) == "USERID") {
                    record->Add(Variant("USERID"), ValuesArray.asArray().at(i));
                    break;
                }
            }
            result = Delete(record);
        }
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.DeleteFromScript");
        throw;
    }
}

// Each field of kOfficeFields is looked up in the page's names. A field the page lacks is simply
// not added to the record.
TUser::DictionaryPtr TUser::officeRecord(const Variant& keys, const Variant& values, bool keyOnly)
{
    auto record = Dictionary::create();
    record->Add(Variant("METAObjectID"), Variant(kOfficeKind));
    const SafeArray& names = keys.asArray();
    for (const char* field : kOfficeFields) {
        for (int32_t i = 0; i <= names.ubound(); ++i) {
            // kOfficeFields is all upper case, so UCase on the page's name makes "OfficeType"
            // match. The break keeps the first of a repeated name.
            if (UCase(CStr(names.at(i))) == field) {
                record->Add(Variant(field), values.asArray().at(i));
                break;
            }
        }
        // OFFICEDESCRIPTION comes first in kOfficeFields, so stopping after one pass gives a
        // delete record with the name alone.
        if (keyOnly)
            break;
    }
    return record;
}

// ---- steps 2 to 4: the business rules --------------------------------------------------------

TUser::ObjectPtr TUser::Insert(const DictionaryPtr& iBDO)
{
    // The catch appends the stage to the error source, for example
    // "Corvane.TUser.BusinessRules_Insert Error Enrich: CC Check".
    std::string stage;
    try {
        // The null check sits inside the try, so it too is raised again with the stage, which is
        // still empty at that point.
        if (!iBDO)
            raiseStandard(err::ObjectRequired, "Corvane.TUser");
        Dictionary& record = *iBDO;
        RuleResult rules(support::Gen_GetComponent("Traxis.ResultObject"));
        // The result the rules fill. It is returned even when the record is refused, so the page
        // receives its message keys.
        ObjectPtr result = rules.result();
        if (takeKind(record) == kOfficeKind) {
            // The first four rules all run even after one of them refuses. This lets the page show
            // every message at once. ok gathers their outcome.
            bool ok = true;
            stage = "Data Type";
            ObjectPtr types =
                support::Val_CheckFieldTypes(record, Variant(m_officeFieldNames), Variant(m_officeFieldTypes));
            if (!RuleResult::succeeded(types)) {
                rules.refuseWith(types);
                ok = false;
            }
            stage = "Domain Check";
            if (!support::Val_IsFilled(record, "OFFICEDESCRIPTION")) {
                rules.refuse("QKVBR1004");
                ok = false;
            }
            stage = "CC Check";
            ObjectPtr card = support::Val_CheckCreditCardFields(record, Variant("CREDITCARDNUMBER"),
                                                                Variant("CREDITCARDTYPE"), Variant("CREDITCARDEXPIRY"));
            if (!RuleResult::succeeded(card)) {
                rules.refuseWith(card);
                ok = false;
            }
            stage = "Max Len";
            if (!shipToWithinLength(record)) {
                rules.refuse("QKVBR1007");
                ok = false;
            }
            stage = "Duplicate";
            bool go = false;
            // The duplicate check runs only when those rules passed. From here, go carries the
            // decision through the later steps.
            if (ok) {
                // The description is passed as one-element key and value arrays. true means the
                // name is already in use, which refuses the record with QKVBR1008.
                bool exists = Exists(Variant("USER"), single(Variant("OFFICEDESCRIPTION")),
                                     single(valueOf(record, "OFFICEDESCRIPTION")));
                go = !exists;
                if (exists)
                    rules.refuse("QKVBR1008");
            }
            stage = "Cross Component";
            // Only a purchase office has its six property values checked by the referential
            // checker. Any other office goes straight to the insert.
            if (go && isPurchaseOffice(record)) {
                auto [keys, values] = properties(record);
                go = CBool(support::Gen_GetComponent("Traxis.ReferentialChecker")
                               ->call("CheckReferences", "Corvane", "OFFICE", keys, values));
                if (!go)
                    rules.refuse("QKVBR1025");
            }
            stage = "Insert";
            if (go) {
                support::ConnectionPtr connection = GetConnection();
                // The table writer's result replaces the rules' result, but only when every rule
                // passed.
                result = support::Sql_InsertTable("OFFICE", record, connection);
            }
        }
        // The vote is commit even for a refused record, since a refusal is a message and not an
        // error.
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.BusinessRules_Insert Error Enrich: " + stage);
        throw;
    }
}

TUser::ObjectPtr TUser::Update(const DictionaryPtr& iBDO)
{
    // This is declared outside the try so that the catch can answer with it. A null iBDO raises
    // before it is set, so that failure is raised rather than returned.
    ObjectPtr refused;  // the result the rules fill, kept for a statement the database refuses
    try {
        if (!iBDO)
            raiseStandard(err::ObjectRequired, "Corvane.TUser");
        Dictionary& record = *iBDO;
        RuleResult rules(support::Gen_GetComponent("Traxis.ResultObject"));
        refused = rules.result();
        ObjectPtr result = rules.result();
        if (takeKind(record) == kOfficeKind) {
            bool ok = true;
            ObjectPtr types =
                support::Val_CheckFieldTypes(record, Variant(m_officeFieldNames), Variant(m_officeFieldTypes));
            if (!RuleResult::succeeded(types)) {
                rules.refuseWith(types);
                ok = false;
            }
            // The filled check runs before the name is moved into the key dictionary below.
            if (!support::Val_IsFilled(record, "OFFICEDESCRIPTION")) {
                rules.refuse("QKVBR1012");
                ok = false;
            }
            // The name is the key of the row; the record keeps only the columns to set.
            auto keys = Dictionary::create();
            keys->Add(Variant("OFFICEDESCRIPTION"), valueOf(record, "OFFICEDESCRIPTION"));
            // The name is removed only after the type rule and the filled rule have read it. The
            // card and length rules do not need it.
            if (record.Exists(Variant("OFFICEDESCRIPTION")))
                record.Remove(Variant("OFFICEDESCRIPTION"));
            ObjectPtr card = support::Val_CheckCreditCardFields(record, Variant("CREDITCARDNUMBER"),
                                                                Variant("CREDITCARDTYPE"), Variant("CREDITCARDEXPIRY"));
            if (!RuleResult::succeeded(card)) {
                rules.refuseWith(card);
                ok = false;
            }
            if (!shipToWithinLength(record)) {
                rules.refuse("QKVBR1015");
                ok = false;
            }
            // An update has no duplicate check because the row is addressed by its name. The
            // property values go to CheckTableReferences, and a refusal gives QKVBR1026.
            if (ok) {
                auto [propertyKeys, propertyValues] = properties(record);
                if (!CBool(support::Gen_GetComponent("Traxis.ReferentialChecker")
                               ->call("CheckTableReferences", "OFFICE", propertyKeys, propertyValues))) {
                    rules.refuse("QKVBR1026");
                } else {
                    support::ConnectionPtr connection = GetConnection();
                    result = support::Sql_UpdateTable("OFFICE", record, *keys, connection);
                }
            }
        }
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        // Only an ErrorsInCommand failure that occurs after the result exists is turned into
        // QKVGE1120 on that result. The vote is still abort.
        if (refused && support::currentError().Number == ado::hr::ErrorsInCommand) {
            // The database refused the statement: a message for the page, not an error.
            refused->call("AddError", "QKVGE1120");
            support::MTS_SetAbort();
            return refused;
        }
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.BusinessRules_Update");
        throw;
    }
}

TUser::ObjectPtr TUser::Delete(const DictionaryPtr& iBDO)
{
    try {
        if (!iBDO)
            raiseStandard(err::ObjectRequired, "Corvane.TUser");
        Dictionary& record = *iBDO;
        // A delete runs no rules. Its messages are added straight to a fresh result object.
        ObjectPtr result = support::Gen_GetComponent("Traxis.ResultObject");
        const std::string kind = takeKind(record);
        if (kind == kOfficeKind) {
            const std::string office = CStr(valueOf(record, "OFFICEDESCRIPTION"));
            // DeleteOffice answers false after a refusal by the checker, which gives QKVBR1023.
            // Any other failure is raised and passes through this catch.
            if (DeleteOffice(office)) {
                // A false answer from the notifier gives the same key, QKVBR1023.
                if (!CBool(support::Gen_GetComponent("Traxis.ReferentialChecker")
                               ->call("NotifyDelete", "OFFICE", single(Variant("OFFICEDESCRIPTION")),
                                      single(Variant(office)))))
                    result->call("AddError", "QKVBR1023");
            } else {
                result->call("AddError", "QKVBR1023");
            }
        } else if (kind == kUserKind) {
            // A refusal by the checker, or a failure of the membership component in the user
            // delete, gives QKVBR1020.
            if (!Delete(CStr(valueOf(record, "USERID"))))
                result->call("AddError", "QKVBR1020");
        }
        support::MTS_SetComplete();
        return result;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.BusinessRules_Delete");
        throw;
    }
}

bool TUser::DeleteOffice(const std::string& iOfficeDescription)
{
    try {
        Variant keys = single(Variant("OFFICEDESCRIPTION"));
        Variant values = single(Variant(iOfficeDescription));
        ObjectPtr checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
        // On a refusal the method votes abort and answers false, and nothing is deleted.
        if (!CBool(checker->call("CheckDelete", "Corvane", "OFFICE", keys, values))) {
            support::MTS_SetAbort();
            return false;
        }
        // The checker is notified before the row is deleted.
        checker->call("NotifyDelete", "OFFICE", keys, values);
        ConnectionPtr connection = GetConnection();
        int32_t deleted = 0;
        // Gen_SqlQuote escapes the name, and the N prefix makes the literal a Unicode string.
        // Execute reports the affected row count in deleted.
        connection->Execute("DELETE FROM OFFICE WHERE OFFICEDESCRIPTION=N'" + support::Gen_SqlQuote(iOfficeDescription) +
                                "'",
                            &deleted);
        // The connection is closed before the row count is checked, so the throw below leaves no
        // connection open.
        connection->Close();
        // When no row matched, the error is raised here, caught below with an abort vote, and
        // raised again under DeleteOffice's name.
        if (deleted == 0)
            throw Error(static_cast<int32_t>(0x80040064), "Corvane.TUser.DeleteOffice", "Office not present");
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.DeleteOffice");
        throw;
    }
}

}  // namespace corvane
