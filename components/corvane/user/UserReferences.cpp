// TUser's reference checks and the sales representatives' partner lists.
//
// Exists answers the referential checker (and the office insert's duplicate rule) for the
// first key it recognises: offices, warehouses and work centres are looked up in the
// common database, users in the membership component. Numeric keys reach the SQL as
// numbers and texts as quoted literals; values placed into membership filters are escaped,
// so a caller's value is only ever compared.
//
// BPSPERUSER holds, per user, the partners the user may act for as sales representative.
// Its rows are replaced or deleted inside the caller's transaction: a failure votes abort,
// so a half-written list goes with the rest of the caller's work.
#include "components/corvane/user/TUser.h"

#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/UserLib.h"
#include "components/support/Utilities.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace corvane {

using namespace platform;

namespace {

constexpr int32_t kBuyerRole = 2;
constexpr int32_t kSupplierRole = 6;

// A key value as an SQL number: a Null or a text that is no number raises, as the
// statement with it would be refused.
std::string number(const Variant& value)
{
    if (value.isEmpty())
        raiseStandard(err::TypeMismatch, "Corvane.TUser");
    return CStr(Variant(CDbl(value)));
}

std::string integer(const Variant& value)
{
    if (value.isEmpty())
        raiseStandard(err::TypeMismatch, "Corvane.TUser");
    return std::to_string(CLng(value));
}

// One "attribute=value" membership filter with the value escaped.
Variant filter(const std::string& attribute, const Variant& value)
{
    return Variant(SafeArray::vector({Variant(attribute + "=" + support::Utilities().LDAPEncodeStr(CStr(value)))}));
}

}  // namespace

bool TUser::rowFound(const std::string& sql)
{
    ConnectionPtr connection = GetConnection(true);
    auto rs = connection->Execute(sql);
    bool found = !rs->AtEOF();
    rs->Close();
    connection->Close();
    return found;
}

bool TUser::membersFound(const Variant& recordset)
{
    if (!recordset.isObject() || !recordset.asObject())
        return false;
    return !CBool(recordset.asObject()->get("EOF"));
}

bool TUser::Exists(const Variant& iOrigin, const Variant& iKeys, const Variant& iValues)
{
    try {
        const SafeArray& keys = iKeys.asArray();
        const bool budget = iOrigin.isString() && iOrigin.asString() == "BUDGET";
        for (int32_t i = keys.lbound(); i <= keys.ubound(); ++i) {
            const std::string key = UCase(CStr(keys.at(i)));
            const Variant& v = iValues.asArray().at(i);
            if (key == "BISID") {
                const std::string value = number(v);
                return rowFound("SELECT BIS_BISID FROM OFFICE WHERE BIS_BISID=" + value) ||
                       rowFound("SELECT BISID FROM WAREHOUSE WHERE BISID=" + value) ||
                       rowFound("SELECT BISID FROM WORKCENTER WHERE BISID=" + value);
            }
            if (key == "BUYERID" || key == "SUPPLIERID") {
                if (budget && v.isNull())
                    return true;
                ObjectPtr members = support::UL_CreateMO();
                const std::string naming = CStr(members->get("NamingAttribute"));
                return membersFound(members->call("FindMembersByRoleFilter",
                                                  key == "BUYERID" ? kBuyerRole : kSupplierRole, filter(naming, v),
                                                  naming));
            }
            if (key == "EMPLOYEEID")
                return membersFound(
                    support::UL_CreateMO()->call("SearchMembers", filter("employeenumber", v), "", Variant::missing()));
            if (key == "OFFICEDESCRIPTION") {
                if (budget && v.isNull())
                    return true;
                return rowFound("SELECT OFFICEDESCRIPTION FROM OFFICE WHERE OFFICEDESCRIPTION = N'" +
                                support::Gen_SqlQuote(CStr(v)) + "'");
            }
            if (key == "PROPERTYID") {
                const std::string value = number(v);
                return rowFound("SELECT OFFICEDESCRIPTION FROM OFFICE WHERE PROJECTPROP=" + value +
                                " OR PLANPROP=" + value + " OR EXTENSIONPROP=" + value +
                                " OR COSTCOMPONENTPROP=" + value + " OR ACTIVITYPROP=" + value +
                                " OR ELEMENTPROP=" + value);
            }
            if (key == "PROPERTYGROUPID") {
                bool office = rowFound("SELECT OFFICEDESCRIPTION FROM OFFICE WHERE PROPERTYGROUPID=" + number(v));
                Variant users =
                    support::UL_CreateMO()->call("SearchMembers", filter("PropertyGroupID", v), "", Variant::missing());
                return office || membersFound(users);
            }
            if (key == "ROLE")
                return membersFound(
                    support::UL_CreateMO()->call("SearchMembers", filter("ProjectRole", v), "", Variant::missing()));
            if (key == "USERID") {
                if (budget && v.isNull())
                    return true;
                ObjectPtr members = support::UL_CreateMO();
                const std::string naming = CStr(members->get("NamingAttribute"));
                return membersFound(members->call("SearchMembers", filter(naming, v), "", Variant::missing()));
            }
        }
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.Exists");
        throw;
    }
}

bool TUser::BeforeDelete(const Variant&, const Variant&, const Variant&)
{
    support::MTS_SetComplete();
    return true;
}

bool TUser::DeleteBPSPerUser(const std::string& i_sUserId)
{
    try {
        ConnectionPtr connection = GetConnection();
        connection->Execute("DELETE FROM BPSPERUSER WHERE USERID=N'" + support::Gen_SqlQuote(i_sUserId) + "'");
        connection->Close();
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.BPSPERUserDelete");
        throw;
    }
}

bool TUser::InsertBPSPerUser(const std::string& i_sUserId, const Variant& i_vValues, bool i_bDelete)
{
    try {
        if (i_bDelete)
            DeleteBPSPerUser(i_sUserId);
        const SafeArray& partners = i_vValues.asArray();
        for (int32_t i = partners.lbound(); i <= partners.ubound(); ++i) {
            // The partner id is written as the number it must be: a text that is no
            // number is refused rather than stored in the integer column.
            const std::string partner = integer(partners.at(i));
            ConnectionPtr connection = GetConnection();
            int32_t inserted = 0;
            connection->Execute("INSERT INTO BPSPERUSER VALUES( N'" + support::Gen_SqlQuote(i_sUserId) + "', '" +
                                    support::Gen_SqlQuote(partner) + "')",
                                &inserted);
            connection->Close();
            if (inserted == 0)
                throw Error(static_cast<int32_t>(0x80040064), "Corvane.TUser.InsertBPSPerUser",
                            "Cannot insert Business partners for user");
        }
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.InsertBPSPerUser");
        throw;
    }
}

}  // namespace corvane
