// User's frame: the bound membership user, the generic field reader with its fall-back to
// the administrative office, the office properties read from OFFICE, the connections to
// the common database, and the profile getters built on them.
#include "components/corvane/user/User.h"

#include "components/corvane/CommonConnection.h"
#include "components/corvane/VariantValues.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/Sql.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"
#include "platform/context/ObjectContext.h"

namespace corvane {

using namespace platform;
using support::Err_Raise;

namespace {

// The office columns in the order they are read, with what a NULL column reads as and
// what an office without a row reads as.
struct OfficeColumn {
    const char* name;
    Variant whenNull;
    Variant withoutRow;
};

// Builds the column list once, on first use, through a function-local static. getOfficeProperties
// walks it in this order for both the found-row and no-row cases.
const std::vector<OfficeColumn>& officeColumns()
{
    static const std::vector<OfficeColumn> columns = [] {
        const Variant none(int32_t{-1});
        const Variant text("");
        std::vector<OfficeColumn> c = {
            {"OFFICEDESCRIPTION", text, text},   {"ADDRESSID", none, none},
            {"BIS_BISID", none, none},           {"BUSINESSPARTNERID", none, none},
            {"CURRENCYCODE", text, text},        {"OFFICETYPE", none, none},
            {"CREDITCARDNUMBER", text, text},    {"CREDITCARDEXPIRY", Variant(), text},
            {"CREDITCARDTYPE", none, none},      {"COSTCENTER", text, text},
            {"WAREHOUSE", text, text},           {"SHIPTOCONTACTINFORMATION", text, text},
            {"FINANCIALDIMENSION1", text, text}, {"FINANCIALDIMENSION2", text, text},
            {"FINANCIALDIMENSION3", text, text}, {"FINANCIALDIMENSION4", text, text},
            {"FINANCIALDIMENSION5", text, text}, {"PROJECTPROP", none, none},
            {"PLANPROP", none, none},            {"EXTENSIONPROP", none, none},
            {"COSTCOMPONENTPROP", none, none},   {"ACTIVITYPROP", none, none},
            {"ELEMENTPROP", none, none},         {"PROPERTYGROUPID", none, Variant()},
        };
        return c;
    }();
    return columns;
}

// Numbers, dates and booleans all count as numeric here. That lets isUnset compare a date value
// with a date marker, or a boolean with a boolean marker, by value through Compare.
bool isNumeric(const Variant& v) { return v.isNumber() || v.type() == vbDate || v.type() == vbBoolean; }

// Whether a profile value equals a getter's unset marker: numbers by value, texts by their
// characters; a number never equals a text.
bool isUnset(const Variant& value, const Variant& marker)
{
    if (value.isString() && marker.isString())
        return value.asString() == marker.asString();
    if (isNumeric(value) && isNumeric(marker))
        return Compare(value, marker) == 0;
    // Reached when the two sides are not both texts and not both numeric. If either side is Empty,
    // Equals decides. Any other mix, such as a text value against a number marker, is never unset.
    if (value.isEmpty() || marker.isEmpty())
        return Equals(value, marker);
    return false;
}

// Empty reads as an empty string, so a getter whose chain ends in Empty still returns "". Any
// other value goes through CStr.
std::string text(const Variant& v) { return v.isEmpty() ? std::string() : CStr(v); }

}  // namespace

// ---- the frame --------------------------------------------------------------------------

Variant User::GetUserField(const std::string& userId, const std::string& fieldName, bool office,
                           const Variant& defaultValue, const Variant& value, const Variant& unsetMarker)
{
    // Precedence is the member's own value unless it matches the marker. Only when office is true
    // does it then try the inherited value, then the admin office's column, then defaultValue.
    // With office false, fieldName is used only in the error text.
    try {
        if (!isUnset(value, unsetMarker))
            return value;
        // Example: GetSpendLimit passes office false, so a member SpendLimit of 0 matches the zero
        // marker and comes back as the -1 default. A SpendLimit of 250 comes back unchanged.
        if (!office)
            return defaultValue;
        // Binds the member again for the id and takes the first element of its InheritedValues. A
        // non-Empty result wins over the office column.
        Variant inherited = firstElement(GetAUObject(userId)->get("InheritedValues"));
        if (!inherited.isEmpty())
            return inherited;
        // GetAdminOffice runs its own profileField with office false, so this lookup never
        // recurses further.
        std::string adminOffice = GetAdminOffice(userId);
        if (adminOffice.empty())
            return defaultValue;
        // Example for GetAddressID: member AddressID 0 is unset and there is no inherited value.
        // The admin office row's ADDRESSID is returned, or -1 when that column is NULL or the
        // office has no row.
        return getOfficeField(adminOffice, fieldName);
    } catch (...) {
        // Err_Raise gets a message naming the user and field, and the bare throw then rethrows the
        // original exception to the caller.
        Err_Raise("Corvane.User.GetUserField User: " + userId + " Field:" + fieldName);
        throw;
    }
}

Variant User::getOfficeField(const std::string& office, const std::string& fieldName)
{
    try {
        // An empty office name returns Empty without touching the cache. The cached office stays
        // as it was.
        if (office.empty())
            return Variant();
        // The cache holds one office at a time. Asking for a different office replaces the
        // dictionary, so alternating between two offices re-queries OFFICE each time.
        if (!m_officeProperties || office != m_officeName) {
            m_officeProperties = getOfficeProperties(office);
            m_officeName = office;
        }
        // Reading an absent name adds it with Empty, as the scripting dictionary does.
        return m_officeProperties->Item(Variant(fieldName));
    } catch (...) {
        Err_Raise("Corvane.User.getOfficeField Field: " + fieldName + " Office: " + office);
        throw;
    }
}

User::DictionaryPtr User::getOfficeProperties(const std::string& office)
{
    try {
        auto cn = GetConnection();
        auto rs = cn->Execute("select * from OFFICE where OFFICEDESCRIPTION=N'" + support::Gen_SqlQuote(office) + "'",
                              nullptr, -1);
        auto properties = Dictionary::create();
        // With no row, each column whose no-row value is Empty is skipped, except
        // CREDITCARDEXPIRY. PROPERTYGROUPID is therefore absent, and a later read adds it as
        // Empty.
        if (rs->AtEOF()) {
            for (const auto& c : officeColumns())
                if (!c.withoutRow.isEmpty() || std::string_view(c.name) == "CREDITCARDEXPIRY")
                    properties->Add(Variant(c.name), c.withoutRow);
        } else {
            const auto& fields = *rs->GetFields();
            for (const auto& c : officeColumns()) {
                // With a row, every listed column is added. A NULL is replaced by that column's
                // whenNull value, which for CREDITCARDEXPIRY is Empty.
                Variant v = fields.Item(std::string_view(c.name))->Value();
                properties->Add(Variant(c.name), v.isNull() ? c.whenNull : v);
            }
        }
        // The recordset and connection are closed before IsCostCenter runs, because IsCostCenter
        // opens a connection of its own.
        rs->Close();
        cn->Close();
        // The office's default cost centre counts only when it names a cost-centre work centre.
        Variant costCenter = properties->Item(Variant("COSTCENTER"));
        // A COSTCENTER that no work centre flags as a cost centre is blanked in the cache. Every
        // later reader of this office sees "" instead.
        if (!IsCostCenter(costCenter))
            properties->setItem(Variant("COSTCENTER"), Variant(""));
        return properties;
    } catch (...) {
        Err_Raise("Corvane.User.getOfficeProperties");
        throw;
    }
}

bool User::IsCostCenter(Variant& I_sWorkCenterCode)
{
    ConnectionPtr cn;
    std::shared_ptr<ado::Recordset> rs;
    try {
        // The code is converted with CStr and quoted through Gen_SqlQuote before it is placed in
        // the query text.
        std::string code = CStr(I_sWorkCenterCode);
        cn = GetConnection();
        rs = cn->Execute("select COSTCENTER from WORKCENTER WHERE WORKCENTERCODE = N'" + support::Gen_SqlQuote(code) + "'",
                         nullptr, -1);
        bool costCenter = false;
        // No matching work centre, or a NULL COSTCENTER column, both give false. Otherwise the
        // column's boolean value decides.
        if (!rs->AtEOF()) {
            Variant v = rs->GetFields()->Item(0)->Value();
            costCenter = !v.isNull() && CBool(v);
        }
        support::Sql_CloseRecordset(rs);
        support::Sql_CloseConnection(cn);
        return costCenter;
    } catch (...) {
        // Cleanup on failure is wrapped so that an error while closing cannot replace the original
        // exception, which is rethrown after Err_Raise.
        try {
            support::Sql_CloseRecordset(rs);
            support::Sql_CloseConnection(cn);
        } catch (...) {
        }
        Err_Raise("Corvane.User.IsCostCenter");
        throw;
    }
}

// Each call opens a fresh common connection. Callers here close it themselves once their query is
// done.
User::ConnectionPtr User::GetConnection() { return OpenCommonConnectionFromRequest(); }

// The store connection string comes from StoreConnectionString, tagged with this method's name.
std::string User::ConnectionString() { return StoreConnectionString("Corvane.User.ConnectionString"); }

void User::Release()
{
    // The caches are dropped only when an object context exists. Without one, SetComplete is not
    // called and the bound member and office stay cached.
    if (auto* ctx = context::GetObjectContext()) {
        ctx->SetComplete();
        // The vote ends the activation, and with it what the object had cached.
        m_member.reset();
        m_officeProperties.reset();
        m_officeName.clear();
    }
}

void User::deprecated(const std::string& replacement)
{
    try {
        // The error is thrown only so the catch can pass it through Err_Raise with the
        // replacement's name before rethrowing. The function never returns normally, which matches
        // its [[noreturn]] declaration.
        throw Error(-1, "Corvane", "Application-defined or object-defined error");
    } catch (...) {
        Err_Raise("This method is depricated, Use Corvane.TUser." + replacement + " Method");
        throw;
    }
}

// ---- profile getters --------------------------------------------------------------------

Variant User::profileField(const std::string& userId, const char* property, const char* fieldName, bool office,
                           const Variant& defaultValue, const Variant& unsetMarker)
{
    // Every profile getter funnels through here. Each getter differs only in the member property,
    // the office column, the office flag, the default and the marker.
    Variant value = GetAUObject(userId)->get(property);
    return GetUserField(userId, fieldName, office, defaultValue, value, unsetMarker);
}

namespace {
const Variant kText("");
const Variant kNo(false);
const Variant kZero(int16_t{0});
const Variant kNone(int16_t{-1});
}  // namespace

// The marker is "", so an empty-string Locale falls through to the Empty default before CInt
// converts it.
int16_t User::GetUserLocale(const std::string& id) { return CInt(profileField(id, "Locale", "LOCALE", false, Variant(), kText)); }
int16_t User::GetUserLanguage(const std::string& id)
{
    // An empty LanguageID reads as the 1033 default.
    return CInt(profileField(id, "LanguageID", "LANGUAGE", false, Variant(int16_t{1033}), kText));
}
std::string User::GetUsername(const std::string& id) { return text(profileField(id, "Surname", "SURNAME", false, kText, kText)); }
std::string User::GetEmailAddress(const std::string& id) { return text(profileField(id, "Email", "EMAIL", false, kText, kText)); }
// One of the few getters with office true: a zero AddressID falls back to inherited values and
// then to the admin office's ADDRESSID.
int32_t User::GetAddressID(const std::string& id) { return CLng(profileField(id, "AddressID", "ADDRESSID", true, kNone, kZero)); }
std::string User::GetPurOffice(const std::string& id) { return text(profileField(id, "PurOffice", "PUROFFICE", false, kText, kText)); }
std::string User::GetAdminOffice(const std::string& id)
{
    return text(profileField(id, "AdminOffice", "ADMINOFFICE", false, kText, kText));
}
bool User::GetBuyerRole(const std::string& id) { return CBool(profileField(id, "BuyerRole", "BUYERROLE", false, kNo, kNo)); }
bool User::GetRequisitionerRole(const std::string& id)
{
    return CBool(profileField(id, "RequisitionerRole", "REQUISITIONERROLE", false, kNo, kNo));
}
bool User::GetApproverRole(const std::string& id) { return CBool(profileField(id, "ApproverRole", "APPROVERROLE", false, kNo, kNo)); }
bool User::GetFinancialRole(const std::string& id) { return CBool(profileField(id, "FinancialRole", "FINANCIALROLE", false, kNo, kNo)); }
bool User::GetExternalRole(const std::string& id) { return CBool(profileField(id, "ExternalRole", "EXTERNALROLE", false, kNo, kNo)); }
// Zero counts as no limit set and comes back as -1. The same rule holds for the approver, RFQ and
// contract limits below.
double User::GetSpendLimit(const std::string& id) { return CDbl(profileField(id, "SpendLimit", "SPENDLIMIT", false, kNone, kZero)); }
int32_t User::GetPropertyGroup(const std::string& id)
{
    // With office true, PROPERTYGROUPID can come from the office. An office without a row never
    // holds that key, so the lookup reads Empty.
    return CLng(profileField(id, "PropertyGroupID", "PROPERTYGROUPID", true, kZero, kZero));
}
std::string User::GetReqPrefix(const std::string& id) { return text(profileField(id, "ReqPrefix", "REQPREFIX", false, kText, kText)); }
std::string User::GetWhReqPrefix(const std::string& id) { return text(profileField(id, "WhReqPrefix", "WHREQPREFIX", false, kText, kText)); }
std::string User::GetDefaultURL(int32_t, const std::string& id)
{
    // The start address of the portal's own application, whichever application asks.
    Variant value = GetAUObject(id)->call("DefaultURL", int32_t{17});
    // The member's DefaultURL is treated like any text property: "" gives "".
    return text(GetUserField(id, "DefaultURL", false, kText, value, kText));
}
std::string User::GetCompany(const std::string& id) { return text(profileField(id, "CompanyName", "CompanyName", false, kText, kText)); }
std::string User::GetCompanyNumber(const std::string& id)
{
    return text(profileField(id, "CompanyNumber", "CompanyNumber", false, kText, kText));
}
void User::SetCompanyNumber(const std::string& number, const std::string& id)
{
    try {
        ObjectPtr member = GetAUObject(id);
        // Writes straight to the bound member's CompanyNumber property. Any failure is reported
        // through Err_Raise and rethrown.
        member->put("CompanyNumber", Variant(number));
    } catch (...) {
        Err_Raise("Corvane.User.SetCompanyNumber");
        throw;
    }
}
std::string User::GetFinancialCompanyAdmin(const std::string& id)
{
    return text(profileField(id, "FinancialCompanyAdmin", "FinancialCompanyAdmin", false, kText, kText));
}
std::string User::GetFinancialCompanyCardUser(const std::string& id)
{
    return text(profileField(id, "FinancialCompanyCardUser", "FinancialCompanyCardUser", false, kText, kText));
}
int16_t User::GetProjectUserType(const std::string& id)
{
    return CInt(profileField(id, "ProjectUserType", "ProjectUserType", false, Variant(), kText));
}
std::string User::GetEmployee(const std::string& id) { return text(profileField(id, "EmployeeNumber", "EmployeeNumber", false, kText, kText)); }
std::string User::GetRequisitionerManager(const std::string& id)
{
    // The office column name passed here is used only in error text, since office is false.
    return text(profileField(id, "RequisitionerManager", "QXU_USERID", false, kText, kText));
}
int32_t User::GetBillToBusinessPartnerID(const std::string& id)
{
    // Both business-partner getters share the office's BUSINESSPARTNERID column. They differ only
    // in the member property read first.
    return CLng(profileField(id, "BillToBusinessPartnerID", "BUSINESSPARTNERID", true, kNone, kZero));
}
int32_t User::GetBusinessPartnerID(const std::string& id)
{
    return CLng(profileField(id, "BusinessPartnerID", "BUSINESSPARTNERID", true, kNone, kZero));
}
bool User::IsUserOutOfOffice(const std::string& id)
{
    Variant v = profileField(id, "OutOfOfficeOn", "OUTOFOFFICEON", false, kNo, kNo);
    // A Null profile value reads as not out of office rather than reaching CBool.
    return !v.isNull() && CBool(v);
}
double User::GetApproverLimit(const std::string& id) { return CDbl(profileField(id, "ApproverLimit", "APPROVERLIMIT", false, kNone, kZero)); }
double User::GetBuyerApprovalLimit(const std::string& id) { return CDbl(profileField(id, "LimitForRFQ", "LIMITFORRFQ", false, kNone, kZero)); }
double User::GetBuyerContractLimit(const std::string& id)
{
    return CDbl(profileField(id, "LimitForContract", "LIMITFORCONTRACT", false, kNone, kZero));
}
std::string User::GetBuyerManager(const std::string& id) { return text(profileField(id, "BuyerManager", "BUYERMANAGER", false, kText, kText)); }
std::string User::GetCardUserManager(const std::string& id)
{
    return text(profileField(id, "CardUserManager", "CARDUSERMANAGER", false, kText, kText));
}
bool User::IsChargeLinesAllowed(const std::string& id) { return CBool(profileField(id, "ChargeLines", "CHARGELINES", false, kNo, kNo)); }
std::string User::GetApproverManager(const std::string& id)
{
    return text(profileField(id, "ApproverManager", "APPROVERMANAGER", false, kText, kText));
}

// Getters with rules of their own.

std::string User::GetSubstituteApprover(const std::string& id)
{
    // Without a substitute, the user approves for himself.
    Variant v = profileField(id, "OutOfOfficeApprover", "OUTOFFICEAPPROVER", false, kText, kText);
    // A Null, empty or all-blank substitute makes the user his own substitute approver.
    if (v.isNull() || Trim(text(v)).empty())
        return id;
    return text(v);
}

std::string User::GetSubstituteBuyer(const std::string& id)
{
    Variant v = profileField(id, "SubstituteBuyer", "SUBSTITUTEBUYER", false, kText, kText);
    // Unlike the approver case, a blank substitute buyer comes back as "".
    if (v.isNull() || Trim(text(v)).empty())
        return {};
    return text(v);
}

std::string User::GetCreditCardNumber(const std::string& id)
{
    // The trimmed number is only tested for blankness. A non-blank number is returned untrimmed.
    std::string number = text(profileField(id, "CreditCardNumber", "USERCREDITCARDNUMBER", false, kText, kText));
    if (!Trim(number).empty())
        return number;
    // With no admin office, getOfficeField returns Empty and the result is "".
    return text(getOfficeField(GetAdminOffice(id), "CREDITCARDNUMBER"));
}

Variant User::GetNullCreditCardExpiry(const std::string& id)
{
    // A default-constructed Date counts as unset and reads as Empty, which sends the lookup to the
    // office.
    Variant expiry = profileField(id, "CreditCardExpiry", "USERCREDITCARDEXPIRY", false, Variant(), Variant(Date{}));
    if (!expiry.isEmpty())
        return expiry;
    expiry = getOfficeField(GetAdminOffice(id), "CREDITCARDEXPIRY");
    // An office whose row has a NULL expiry yields Empty here, so callers receive Null rather than
    // Empty.
    return expiry.isEmpty() ? Variant::null() : expiry;
}

int16_t User::GetCreditCardType(const std::string& id)
{
    // The type comes from the member's CreditCardType attribute rather than a property. A missing
    // attribute is turned into -1 so that it matches the marker.
    Variant attribute = firstElement(GetAUObject(id)->call("GetAttribute", "CreditCardType"));
    if (attribute.isEmpty())
        attribute = kNone;
    // Example: attribute 2 returns 2. A missing attribute becomes -1, then the default 5, which
    // sends the lookup to the admin office.
    int16_t type = CInt(GetUserField(id, "USERCREDITCARDTYPE", false, Variant(int16_t{5}), attribute, kNone));
    if (type != 5)
        return type;
    Variant office = getOfficeField(GetAdminOffice(id), "CREDITCARDTYPE");
    // From the office: a NULL column or a missing row gives -1. No admin office gives Empty and so
    // 5.
    return office.isEmpty() ? int16_t{5} : CInt(office);
}

std::string User::GetShipToContactInformation(const std::string& id)
{
    // Read only from the admin office, with no member property consulted. No admin office gives
    // "".
    return text(getOfficeField(GetAdminOffice(id), "SHIPTOCONTACTINFORMATION"));
}

std::string User::GetCurrencyCode(const std::string& id) { return text(getOfficeField(GetAdminOffice(id), "CURRENCYCODE")); }

std::string User::GetCostCenter(const std::string& id)
{
    std::string result;
    try {
        // Asks the member details for just COSTCENTER. An empty dictionary skips straight to the
        // office's value.
        auto details = GetUserDetails(id, Variant(SafeArray::vector({Variant("COSTCENTER")})));
        if (details->Count() > 0) {
            std::string own = text(firstElement(details->Item(Variant("COSTCENTER"))));
            Variant code(own);
            // The user's own code counts only if it names a cost-centre work centre. Otherwise the
            // office's code, already filtered in getOfficeProperties, is used.
            if (!own.empty() && IsCostCenter(code))
                result = own;
        }
        // Reached both when the user has no valid own code and when the details held none.
        if (result.empty())
            result = text(getOfficeField(GetAdminOffice(id), "COSTCENTER"));
    } catch (...) {
        // A cost centre is a suggestion for a form; without one the form stays empty.
        return {};
    }
    return result;
}

std::string User::GetWarehouseOfUser(Variant& iUserID)
{
    std::string id = CStr(iUserID);
    ConnectionPtr cn;
    std::shared_ptr<ado::Recordset> rs;
    try {
        std::string office = GetAdminOffice(id);
        cn = GetConnection();
        // Queries OFFICE directly instead of the cached office dictionary. A missing row, or a
        // NULL WAREHOUSE read through Gen_NullToString, gives "".
        rs = cn->Execute("SELECT OFFICE.WAREHOUSE FROM OFFICE WHERE OFFICE.OFFICEDESCRIPTION  =N'" +
                         support::Gen_SqlQuote(office) + "'");
        std::string warehouse;
        if (!rs->AtEOF())
            warehouse = support::Gen_NullToString(rs->GetFields()->Item(std::string_view("WAREHOUSE"))->Value());
        support::Sql_CloseRecordset(rs);
        support::Sql_CloseConnection(cn);
        return warehouse;
    } catch (...) {
        try {
            support::Sql_CloseRecordset(rs);
            support::Sql_CloseConnection(cn);
        } catch (...) {
        }
        // The message carries the user id. Closing errors during cleanup are swallowed before the
        // rethrow.
        Err_Raise("Corvane.User.GetWarehouseOfUser(" + id + ")");
        throw;
    }
}

}  // namespace corvane
