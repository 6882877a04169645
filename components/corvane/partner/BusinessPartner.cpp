// BusinessPartner: the frame (declared types, activation, connections), the current
// partner and the look-ups over it and by back-end code or business id.
#include "components/corvane/partner/BusinessPartner.h"

#include "components/corvane/CommonConnection.h"
#include "components/corvane/CorvaneError.h"
#include "components/corvane/partner/PartnerSql.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"
#include "platform/context/ObjectContext.h"

namespace corvane {

using namespace platform;
using namespace support;

namespace {

// Builds an array of text values in the order given.
SafeArray textArray(std::initializer_list<const char*> items)
{
    std::vector<Variant> values;
    for (const char* item : items)
        values.emplace_back(item);
    return SafeArray::vector(std::move(values));
}

}  // namespace

// Each names array is parallel to its types array: the type at a position belongs to the name at
// that position, e.g. HVBENABLED at index 11 of the partner names is Boolean at index 11 of the
// partner types.
BusinessPartner::BusinessPartner()
{
    m_partnerNames = textArray({"BUSINESSPARTNERID", "SHIPPINGADDRESSID", "POSTALADDRESSID", "SOLDTOADDRESSID",
                                "CURRENCYCODE", "NAME", "BISCUSTOMERCODE", "BISSUPPLIERCODE", "USERID", "BUSINESSID",
                                "PRICINGMETHOD", "HVBENABLED", "ORDERREQUESTURL", "BPURL", "BISCREDITCARDCUSTOMERCODE",
                                "GLOBALPARTNERCLASSIFICATIONCODE", "DEFAULTSUPPLIERCODE", "DUNSNUMBER", "ISONETIMEBP",
                                "ISINTERNALBP", "TAXNUMBER"});
    m_partnerTypes = textArray({"Long", "Long", "Long", "Long", "String", "String", "String", "String", "String",
                                "String", "Integer", "Boolean", "String", "String", "String", "String", "String",
                                "String", "Boolean", "Boolean", "String"});
    m_addressNames = textArray({"ADDRESSID", "COUNTRYCODE", "NAME1", "NAME2", "STREET1", "STREET2", "CITY1", "CITY2",
                                "STATEPROVINCE", "ZIPCODE", "PHONE", "FAX", "SHORTDESCRIPTION", "BISADDRESSCODE"});
    m_addressTypes = textArray({"Long", "String", "String", "String", "String", "String", "String", "String", "String",
                                "String", "String", "String", "String", "String"});
    m_customerNames = textArray({"BUSINESSPARTNERID", "CUSTOMERNAME", "ORDERDISCOUNTPERC", "CARRIERCODE"});
    m_customerTypes = textArray({"Long", "String", "Double", "String"});
    m_groupNames = textArray({"BUSINESSPARTNERGRPID", "BPGROUPNAME", "BPGROUPDESCRIPTION"});
    m_groupTypes = textArray({"Long", "String", "String"});
}

// Any kind other than the three named ones, an empty one included, gets the partner arrays.
const SafeArray& BusinessPartner::fieldNames(std::string_view recordKind) const
{
    if (recordKind == "ADDRESS")
        return m_addressNames;
    if (recordKind == "CUSTOMER")
        return m_customerNames;
    if (recordKind == "BUSINESSPARTNERGROUP")
        return m_groupNames;
    return m_partnerNames;
}

// Chooses the same way as fieldNames, so the names and types it returns always stay parallel.
const SafeArray& BusinessPartner::fieldTypes(std::string_view recordKind) const
{
    if (recordKind == "ADDRESS")
        return m_addressTypes;
    if (recordKind == "CUSTOMER")
        return m_customerTypes;
    if (recordKind == "BUSINESSPARTNERGROUP")
        return m_groupTypes;
    return m_partnerTypes;
}

void BusinessPartner::Activate()
{
    try {
        // A fresh partner record with id -1, so the first GetBusinessPartner after activation
        // always reads.
        m_bp = CurrentPartner{};
        m_bp.id = -1;
    } catch (...) {
        Err_Raise("Corvane.BusinessPartner.ObjectControl_Activate");
        throw;
    }
}

// Only the address fields are reset; the current partner stays until the next Activate.
void BusinessPartner::Deactivate() { m_addressFields.reset(); }

void BusinessPartner::Release()
{
    // The vote is cast only inside an object context.
    if (context::GetObjectContext())
        MTS_SetComplete();
}

// ---- connections ---------------------------------------------------------------------

std::string BusinessPartner::connectionString() { return ConnectionString("Corvane.BusinessPartner.ConnectionString"); }

// Each call opens a new connection, which the caller must close.
BusinessPartner::ConnectionPtr BusinessPartner::OpenConnection()
{
    auto connection = ado::Connection::create();
    connection->Open(connectionString(), "", "", -1);
    return connection;
}

// The read-committed statement runs on the connection right after it opens.
BusinessPartner::ConnectionPtr BusinessPartner::OpenReadCommittedConnection()
{
    auto connection = OpenConnection();
    connection->Execute(Sql_ReadCommittedStatement);
    return connection;
}

// The rows come back disconnected, read through the partner connection string.
BusinessPartner::RecordsetPtr BusinessPartner::read(const std::string& sql, bool readCommitted)
{
    return Sql_GetDisconnectedRecordset(sql, connectionString(), readCommitted);
}

std::string BusinessPartner::AddSqlCondition(const std::string& sql, const std::string& condition)
{
    return partnersql::addCondition(sql, condition);
}

// Turns an array of ids into a comma list, e.g. {3, "17"} becomes "3, 17"; a non-array raises a
// type mismatch and an empty array raises an invalid call.
std::string BusinessPartner::idList(const Variant& ids)
{
    if (!ids.isArray())
        raiseStandard(err::TypeMismatch, "Corvane.BusinessPartner");
    const SafeArray& array = ids.asArray();
    if (array.size() == 0)
        throw Error(err::InvalidProcedureCall, "Corvane.BusinessPartner", "The list of ids is empty");
    std::string text;
    for (const Variant& id : array.items()) {
        if (!text.empty())
            text += ", ";
        // Each id passes through CLng before it is written, so only numbers reach the list.
        text += std::to_string(CLng(id));
    }
    return text;
}

// ---- the current partner -------------------------------------------------------------

void BusinessPartner::GetBusinessPartner(int32_t iBPID)
{
    // The partner already loaded is not read again; only a different id queries.
    if (iBPID == m_bp.id)
        return;
    const std::string method = "Corvane.BusinessPartner.GetBusinessPartner(" + std::to_string(iBPID) + ")";
    try {
        auto rs = read(partnersql::loadPartner(iBPID));
        // A missing partner raises before the record is reset, so the earlier partner stays
        // loaded.
        if (rs->AtEOF())
            throw Error(BusinessPartnerNotFound, "Corvane.BusinessPartner",
                        "BusinessPartner " + std::to_string(iBPID) + " not found");
        // Reset before filling, so a Null column keeps its default rather than the previous
        // partner's value.
        m_bp = CurrentPartner{};
        m_bp.id = iBPID;
        const auto& fields = *rs->GetFields();
        auto value = [&](const char* name) -> const Variant& { return fields.Item(std::string_view(name))->Value(); };
        // A Null column leaves the field unchanged; trim is asked for on the code columns only.
        auto text = [&](const char* name, std::string& into, bool trim = false) {
            const Variant& v = value(name);
            if (!v.isNull())
                into = trim ? Trim(CStr(v)) : CStr(v);
        };
        // Numbers pass through CDbl and are then cast to the field's own type.
        auto number = [&](const char* name, auto& into) {
            const Variant& v = value(name);
            if (!v.isNull())
                into = static_cast<std::remove_reference_t<decltype(into)>>(CDbl(v));
        };
        auto flag = [&](const char* name, bool& into) {
            const Variant& v = value(name);
            if (!v.isNull())
                into = CBool(v);
        };
        text("NAME", m_bp.name);
        text("BISCUSTOMERCODE", m_bp.customerCode, true);
        // The invoice code starts as the customer code.
        m_bp.invoiceCustomerCode = m_bp.customerCode;
        text("BISSUPPLIERCODE", m_bp.supplierCode, true);
        number("POSTALADDRESSID", m_bp.postalAddressId);
        number("SHIPPINGADDRESSID", m_bp.shippingAddressId);
        number("SOLDTOADDRESSID", m_bp.soldToAddressId);
        // A non-null CUSTOMERNAME marks the customer row; the discount and carrier below are read
        // only when it is there.
        if (!value("CUSTOMERNAME").isNull()) {
            m_bp.hasCustomerRow = true;
            m_bp.customerName = CStr(value("CUSTOMERNAME"));
        }
        if (!value("PRICINGMETHOD").isNull())
            m_bp.pricingMethod = m_bp.customerPricingMethod = CInt(value("PRICINGMETHOD"));
        if (m_bp.hasCustomerRow && !value("ORDERDISCOUNTPERC").isNull())
            m_bp.orderDiscount = CDbl(value("ORDERDISCOUNTPERC"));
        text("CURRENCYCODE", m_bp.currency);
        if (m_bp.hasCustomerRow)
            text("CARRIERCODE", m_bp.carrier);
        text("USERID", m_bp.buyer);
        // The partner's user id is its buyer: the column the record holds for it.
        m_bp.userId = m_bp.buyer;
        text("BUSINESSID", m_bp.businessId);
        flag("HVBENABLED", m_bp.hvbEnabled);
        text("ORDERREQUESTURL", m_bp.orderRequestUrl);
        text("BISCREDITCARDCUSTOMERCODE", m_bp.ccCustomerCode, true);
        text("BPURL", m_bp.partnerUrl);
        text("DUNSNUMBER", m_bp.dunsNumber);
        flag("ISONETIMEBP", m_bp.oneTime);
        flag("ISINTERNALBP", m_bp.internal);
        text("GLOBALPARTNERCLASSIFICATIONCODE", m_bp.globalClassificationCode);
        text("DEFAULTSUPPLIERCODE", m_bp.defaultSupplierCode);
        text("TAXNUMBER", m_bp.taxNumber);
    } catch (...) {
        MTS_SetAbort();
        Err_Raise(method);
        throw;
    }
}

// A missing argument keeps the current partner; any other value is converted with CLng and loaded.
void BusinessPartner::loadIfGiven(const Variant& iBPID)
{
    if (!iBPID.isMissing())
        GetBusinessPartner(CLng(iBPID));
}

int32_t BusinessPartner::partnerForWrite() const
{
    // Before a load the id is that of the reset record, which no partner has.
    if (m_bp.id <= 0)
        throw Error(BusinessPartnerNotFound, "Corvane.BusinessPartner",
                    "No business partner is loaded; give the partner id.");
    return m_bp.id;
}

// ---- getters and predicates (no handler: load failures reach the caller as raised) ----

#define CORVANE_BP_GETTER(Type, Name, member)          \
    Type BusinessPartner::Name(const Variant& iBPID) \
    {                                                  \
        loadIfGiven(iBPID);                            \
        return m_bp.member;                            \
    }

// Each getter loads the partner given, or keeps the current one, and returns one field of it.
CORVANE_BP_GETTER(std::string, GetBusinessID, businessId)
CORVANE_BP_GETTER(std::string, GetBusinessPartnerName, name)
CORVANE_BP_GETTER(int16_t, GetBusinessPartnerPricingMethod, pricingMethod)
CORVANE_BP_GETTER(std::string, GetBuyer, buyer)
CORVANE_BP_GETTER(std::string, GetCurrency, currency)
CORVANE_BP_GETTER(std::string, GetCustomerCurrency, currency)
CORVANE_BP_GETTER(std::string, GetOrderRequestUrl, orderRequestUrl)
CORVANE_BP_GETTER(bool, GetHvbEnabled, hvbEnabled)
CORVANE_BP_GETTER(std::string, GetBusinessPartnerUrl, partnerUrl)
CORVANE_BP_GETTER(std::string, GetCustomerCarrier, carrier)
CORVANE_BP_GETTER(std::string, GetCustomerCode, customerCode)
CORVANE_BP_GETTER(std::string, GetInvoiceCustomerCode, invoiceCustomerCode)
CORVANE_BP_GETTER(std::string, GetCCCustomerCode, ccCustomerCode)
CORVANE_BP_GETTER(double, GetCustomerDiscountPercentage, orderDiscount)
CORVANE_BP_GETTER(std::string, GetCustomerName, customerName)
CORVANE_BP_GETTER(int16_t, GetCustomerPricingMethod, customerPricingMethod)
CORVANE_BP_GETTER(int32_t, GetPostalAddressID, postalAddressId)
CORVANE_BP_GETTER(int32_t, GetShippingAddressID, shippingAddressId)
CORVANE_BP_GETTER(int32_t, GetSoldToAddressID, soldToAddressId)
CORVANE_BP_GETTER(std::string, GetSupplierCode, supplierCode)
CORVANE_BP_GETTER(bool, IsInternalBusinessPartner, internal)
CORVANE_BP_GETTER(bool, IsOneTimeBusinessPartner, oneTime)
CORVANE_BP_GETTER(std::string, GetTaxNumber, taxNumber)

#undef CORVANE_BP_GETTER

std::string BusinessPartner::GetBusinessPartnerUserId(int32_t i_lBusinessPartnerID)
{
    // The id is required here; a repeat of the loaded id does not read again.
    GetBusinessPartner(i_lBusinessPartnerID);
    return m_bp.userId;
}

std::string BusinessPartner::GetDefaultSupplierCode(std::optional<int32_t> i_lBusinessPartnerID)
{
    // An empty optional keeps the current partner.
    if (i_lBusinessPartnerID)
        GetBusinessPartner(*i_lBusinessPartnerID);
    return m_bp.defaultSupplierCode;
}

std::string BusinessPartner::GetDUNSNumber(std::optional<int32_t> i_lBusinessPartnerID)
{
    if (i_lBusinessPartnerID)
        GetBusinessPartner(*i_lBusinessPartnerID);
    return m_bp.dunsNumber;
}

std::string BusinessPartner::GetGlobalPartnerClassificationCode(std::optional<int32_t> i_lBusinessPartnerID)
{
    if (i_lBusinessPartnerID)
        GetBusinessPartner(*i_lBusinessPartnerID);
    return m_bp.globalClassificationCode;
}

// Both predicates are called before the test, then the customer row of the loaded id is looked up
// with a read-committed query.
bool BusinessPartner::IsCustomer()
{
    bool invoice = IsInvoiceCustomer();
    bool creditCard = IsCCCustomer();
    if (!invoice && !creditCard)
        return false;
    return Sql_RecordExists(partnersql::customerRowExists(m_bp.id), connectionString(), true);
}

// ---- look-ups of a partner id --------------------------------------------------------

namespace {

struct CodeColumn {
    const char* column;
    const char* messageName;
};

// messageName is the spelling used in the not-found text; any other user type has no column.
std::optional<CodeColumn> codeColumn(int16_t userType)
{
    switch (userType) {
    case UserTypeCustomer: return CodeColumn{"BISCUSTOMERCODE", "BISCustomercode"};
    case UserTypeSupplier: return CodeColumn{"BISSUPPLIERCODE", "BISSuppliercode"};
    case UserTypeCCCustomer: return CodeColumn{"BISCREDITCARDCUSTOMERCODE", "BISCreditCardCustomercode"};
    default: return std::nullopt;
    }
}

}  // namespace

std::string BusinessPartner::GetBusinessPartnerIDByBISID(const Variant& iBISID, int16_t iUserType)
{
    const char* method = "Corvane.BusinessPartner.GetBusinessPartnerIDByBISID";
    try {
        auto column = codeColumn(iUserType);
        // An unknown type votes abort and raises twice, once in the inner handler and once in the
        // outer one.
        if (!column) {
            // Raised through the handler of its own and then through the operation's.
            try {
                throw Error(UnknownUserType, "Corvane.BusinessPartner",
                            "Unknown user type '" + std::to_string(iUserType) + "'");
            } catch (...) {
                MTS_SetAbort();
                Err_Raise(method);
                throw;
            }
        }
        std::string code = CStr(iBISID);
        auto rs = read(partnersql::partnerByCode(column->column, code));
        // Not found raises with the message name, e.g. "BISSuppliercode 'X' not found".
        if (rs->AtEOF())
            throw Error(BusinessPartnerNotFound, "Corvane.BusinessPartner",
                        std::string(column->messageName) + " '" + code + "' not found");
        // The id is returned as text.
        return CStr(rs->GetFields()->Item(std::string_view("BUSINESSPARTNERID"))->Value());
    } catch (...) {
        MTS_SetAbort();
        Err_Raise(method);
        throw;
    }
}

// Unknown types, missing rows and failures all return "-1"; only a failure votes abort, and
// nothing is raised.
std::string BusinessPartner::GetBusinessPartnerIDByBISID2(const Variant& iBISID, int16_t iUserType)
{
    try {
        auto column = codeColumn(iUserType);
        if (!column)
            return "-1";
        auto rs = read(partnersql::partnerByCode(column->column, CStr(iBISID)));
        if (rs->AtEOF())
            return "-1";
        return CStr(rs->GetFields()->Item(std::string_view("BUSINESSPARTNERID"))->Value());
    } catch (...) {
        MTS_SetAbort();
        return "-1";
    }
}

int32_t BusinessPartner::GetBusinessPartnerIDByBusinessID(const std::string& iBusinessID)
{
    try {
        auto rs = read(partnersql::partnerByBusinessId(iBusinessID));
        // No row returns -1, while a failure raises.
        if (rs->AtEOF())
            return -1;
        return CLng(rs->GetFields()->Item(std::string_view("BUSINESSPARTNERID"))->Value());
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.GetBusinessPartnerIDByBusinessID");
        throw;
    }
}

bool BusinessPartner::checkBusinessPartnerIDByBusinessID(const std::string& iBusinessID)
{
    try {
        // True when any partner carries the business id.
        return !read(partnersql::partnerByBusinessId(iBusinessID))->AtEOF();
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.checkBusinessPartnerIDByBusinessID");
        throw;
    }
}

bool BusinessPartner::SupplierExists(const std::string& iSupplierCode)
{
    try {
        // The code is quoted and matched as a Unicode literal with a read-committed query.
        return Sql_RecordExists(
            "SELECT BUSINESSPARTNERID FROM BUSINESSPARTNER WHERE BISSUPPLIERCODE = N'" + Gen_SqlQuote(iSupplierCode) + "' ",
            connectionString(), true);
    } catch (...) {
        MTS_SetAbort();
        Err_Raise("Corvane.BusinessPartner.SupplierExists(" + iSupplierCode + ")");
        throw;
    }
}

}  // namespace corvane
