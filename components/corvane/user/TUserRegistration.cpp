// TUser's user writers: members created in the membership component, the self-registration
// of a bidding supplier, user deletes under the referential checker, and the company
// number and default project role written back to the member.
//
// A registration is one unit: the address, the partner and its address link are written
// by BusinessPartner in the caller's transaction, then the member is created. Any refusal
// or failure votes abort, so the rows written before it go with the transaction. The
// membership component may keep its members in a directory that takes no part in the
// transaction, so a member created for a registration is deleted again when the
// transaction rolls back after all.
#include <algorithm>
#include <array>
#include <vector>

#include "components/corvane/VariantValues.h"
#include "components/corvane/user/TUser.h"
#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/MTS.h"
#include "components/support/Sql.h"
#include "components/support/UserLib.h"
#include "components/support/Utilities.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"
#include "platform/context/ObjectContext.h"
#include "platform/context/Transaction.h"

namespace corvane {

using namespace platform;

namespace {

constexpr int32_t kMemberExists = static_cast<int32_t>(0x8004032A);
constexpr int32_t kMemberRefused = static_cast<int32_t>(0x8004044F);

// What a self-registered member may give itself: who the person is, the partner and
// address that registered it, and how the portal speaks to it, and the supplier role
// (role 6, alone) that makes it one of its partner's suppliers. Other roles, profiles,
// limits, managers and substitutes are an administrator's to grant, never a registrant's.
constexpr std::array kRegistrantAttributes = {
    "GivenName", "Surname", "Email", "CompanyName", "CompanyNumber", "BusinessPartnerID", "AddressID",
    "LanguageID", "Locale",
};
constexpr const char* kRegistrantSupplierRole = "6";

void requireRegistrantAttributes(const Variant& names, const Variant& values)
{
    if (names.isEmpty() || names.isNull())
        return;
    std::vector<Variant> items = names.isArray() ? names.asArray().items() : std::vector<Variant>{names};
    std::vector<Variant> given = values.isArray() ? values.asArray().items() : std::vector<Variant>{values};
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string name = CStr(items[i]);
        bool allowed = std::any_of(kRegistrantAttributes.begin(), kRegistrantAttributes.end(),
                                   [&](const char* a) { return UCase(a) == UCase(name); });
        if (!allowed && UCase(name) == "ROLES" && i < given.size() && !given[i].isNull())
            allowed = CStr(given[i]) == kRegistrantSupplierRole;
        if (!allowed)
            throw Error(err::InvalidProcedureCall, "Corvane.TUser",
                        "The attribute " + name + " cannot be given to a registered member.");
    }
}

// A registered member belongs to the partner just written: the first user attribute
// receives its id, and no other attribute may name a partner of the caller's choosing.
void requireOwnPartner(const Variant& names)
{
    const SafeArray& keys = names.asArray();
    for (int32_t i = keys.lbound() + 1; i <= keys.ubound(); ++i)
        if (UCase(CStr(keys.at(i))) == "BUSINESSPARTNERID")
            throw Error(err::InvalidProcedureCall, "Corvane.TUser",
                        "A registered member belongs to the partner registered with it; BusinessPartnerID must be "
                        "the first user attribute.");
}

// A one-dimensional array from index 0 holding the elements of `array` and then `extra`.
Variant appended(const Variant& array, Variant extra)
{
    std::vector<Variant> items = array.asArray().items();
    items.push_back(std::move(extra));
    return Variant(SafeArray::vector(std::move(items)));
}

int32_t returnKey(const ObjectPtr& result, const char* name)
{
    auto keys = result->get("ReturnKeys").as<Dictionary>();
    if (!keys)
        raiseStandard(err::ObjectRequired, "Corvane.TUser");
    return CLng(keys->Item(Variant(name)));
}

// Deletes a member created inside a transaction once that transaction has rolled back.
// It runs after the database's own rollback, outside any transaction; a member that is
// already gone needs nothing.
class MemberCreatedInTransaction : public context::TransactionResource {
public:
    explicit MemberCreatedInTransaction(std::string userId) : m_userId(std::move(userId)) {}
    void commit() override {}
    void rollback() override
    {
        try {
            ObjectPtr members = CreateObject("QxMembership.Members");
            const std::string naming = CStr(members->get("NamingAttribute"));
            Variant found = members->call(
                "SearchMembers",
                single(Variant(naming + "=" + support::Utilities().LDAPEncodeStr(m_userId))), "", Variant::missing());
            if (found.isObject() && found.asObject() && !CBool(found.asObject()->get("EOF")))
                members->call("DeleteMember", m_userId);
        } catch (...) {
            support::Err_LogError("Corvane.TUser.InsertBiddingUser");
        }
    }

private:
    std::string m_userId;
};

}  // namespace

void TUser::deleteMemberOnRollback(context::Transaction& transaction, const std::string& userId)
{
    transaction.resource("QxMembership.Member:" + userId,
                         [&] { return std::make_shared<MemberCreatedInTransaction>(userId); });
}

TUser::ObjectPtr TUser::CreateUserWithAttributes(const std::string& i_sUserName, const std::string& i_sPassword,
                                                 const Variant& i_aAttrNames, const Variant& i_aAttrValues)
{
    try {
        ObjectPtr members = support::UL_CreateMO();
        Variant member = members->call("CreateMember", i_sUserName, i_sPassword, i_aAttrNames, i_aAttrValues);
        support::MTS_SetComplete();
        return member.isObject() ? member.asObject() : nullptr;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.CreateUserWithAttributes");
        throw;
    }
}

TUser::ObjectPtr TUser::InsertBiddingUser(Variant i_aAddressKeys, Variant i_aAddressValues, Variant i_aBPKeys,
                                          Variant i_aBPValues, Variant i_aUserKeys, Variant i_aUserValues,
                                          const std::string& i_sUserId, const std::string& i_sPassword)
{
    ObjectPtr partner = support::Gen_GetComponent("Corvane.BusinessPartner");
    ObjectPtr address = partner->call("InsertFromScript", "ADDRESS", i_aAddressKeys, i_aAddressValues).asObject();
    if (!address)
        raiseStandard(err::ObjectRequired, "Corvane.TUser");
    if (!CBool(address->get("Success"))) {
        // The address result carries the refusal's keys; the page shows them.
        support::MTS_SetAbort();
        return address;
    }

    ObjectPtr result;
    Variant userValues;
    int32_t addressId = 0, partnerId = 0;
    try {
        addressId = returnKey(address, "ADDRESSID");
        Variant names = appended(i_aBPKeys, Variant("ADDRESSID"));
        Variant values = appended(i_aBPValues, Variant(addressId));
        result = partner->call("InsertFromScript", "BUSINESSPARTNER", names, values).asObject();
        if (!result)
            raiseStandard(err::ObjectRequired, "Corvane.TUser");
        if (!CBool(result->get("Success"))) {
            support::MTS_SetAbort();
            return result;
        }
        partnerId = returnKey(result, "BUSINESSPARTNERID");
        // The first user attribute receives the new partner's id; the caller's array stays as it was.
        SafeArray copy = i_aUserValues.asArray();
        copy.at(copy.lbound()) = Variant(partnerId);
        userValues = Variant(std::move(copy));
    } catch (...) {
        // The address is written already: the registration is one unit, so it goes too.
        support::MTS_SetAbort();
        throw;
    }

    bool created = false;
    bool linked = false;
    try {
        linked = CBool(partner->call("AddExistingAddress", addressId, partnerId));
    } catch (...) {
        result->call("AddError", support::currentError().Description);
    }
    if (!linked) {
        result->call("AddError", "QKVCO8337");
    } else {
        try {
            requireRegistrantAttributes(i_aUserKeys, userValues);
            requireOwnPartner(i_aUserKeys);
            created = CreateUserWithAttributes(i_sUserId, i_sPassword, i_aUserKeys, userValues) != nullptr;
        } catch (...) {
            support::ErrorRecord error = support::currentError();
            if (error.Number == kMemberExists)
                result->call("AddError", "QKVCO8572");
            else if (error.Number == kMemberRefused)
                result->call("AddError", "QKVCO8501");
            else
                result->call("AddError", error.Description);
        }
        if (!created) {
            result->call("AddError", "QKVCO8339");
        } else if (auto transaction = context::currentTransaction()) {
            deleteMemberOnRollback(*transaction, i_sUserId);
        }
    }
    if (created)
        support::MTS_SetComplete();
    else
        support::MTS_SetAbort();
    return result;
}

void TUser::SetCompanyNumber(const std::string& i_sCompanyNumber, const std::string& i_sUserId)
{
    ObjectPtr member;
    try {
        member = GetAUObject(i_sUserId);
        member->put("CompanyNumber", Variant(i_sCompanyNumber));
        member.reset();
    } catch (...) {
        member.reset();
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.SetCompanyNumber");
        throw;
    }
}

TUser::DictionaryPtr TUser::GetProjectRoles(const std::string& userId)
{
    support::RecordsetPtr rs;
    try {
        if (userId.empty())
            support::Err_RaiseRecord(
                {static_cast<int32_t>(0x80040069), "Corvane.User.GetProjectRoles", "UserID not passed", "", 0});
        Variant roles = GetAUObject(userId)->get("ProjectRoles");
        auto dictionary = Dictionary::create();
        const SafeArray& codes = roles.asArray();
        const Variant& first = codes.at(codes.lbound());
        if (!first.isEmpty() && !first.isNull() && !CStr(first).empty()) {
            std::string list;
            for (int32_t i = codes.lbound(); i <= codes.ubound(); ++i)
                list += "N'" + support::Gen_SqlQuote(CStr(codes.at(i))) + "',";
            list.pop_back();
            rs = support::Sql_GetDisconnectedRecordset(
                "SELECT ROLE, DESCRIPTION FROM ROLE WHERE ROLE IN (" + list + ") ORDER BY ROLE", ConnectionString(),
                true);
            for (; !rs->AtEOF(); rs->MoveNext()) {
                auto fields = rs->GetFields();
                // A role without a description is still the user's role.
                dictionary->Add(Variant(CStr(fields->Item(int32_t(0))->Value())),
                                Variant(support::Gen_NullToString(fields->Item(int32_t(1))->Value())));
            }
            support::Sql_CloseRecordset(rs);
        }
        return dictionary;
    } catch (...) {
        if (rs)
            rs->Close();
        support::Err_Raise("Corvane.TUser.GetProjectRoles:" + userId);
        throw;
    }
}

void TUser::SetDefaultProjectRole(const std::string& i_sDefaultRole, const std::string& i_sUserId)
{
    try {
        DictionaryPtr roles = GetProjectRoles(i_sUserId);
        if (!roles->Exists(Variant(i_sDefaultRole)))
            support::Err_RaiseRecord({static_cast<int32_t>(0x80040068), "Corvane.TUser.SetDefaultProjectRole",
                                      "Project Role Not Present for the User.", "", 0});
        SafeArray codes = roles->Keys();
        for (int32_t i = codes.lbound(); i <= codes.ubound(); ++i) {
            if (CStr(codes.at(i)) == i_sDefaultRole) {
                codes.at(i) = codes.at(codes.lbound());
                codes.at(codes.lbound()) = Variant(i_sDefaultRole);
                break;
            }
        }
        GetAUObject(i_sUserId)->put("ProjectRoles", Variant(std::move(codes)));
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.SetDefaultProjectRole");
        throw;
    }
}

bool TUser::Delete(const std::string& userId)
{
    try {
        ObjectPtr checker = support::Gen_GetComponent("Traxis.ReferentialChecker");
        if (!CBool(checker->call("CheckDelete", "Corvane", "USER", single(Variant("USERID")), single(Variant(userId))))) {
            support::MTS_SetAbort();
            return false;
        }
        ObjectPtr members = support::UL_CreateMO();
        try {
            members->call("DeleteMember", userId);
        } catch (...) {
            support::MTS_SetAbort();
            support::Err_LogError("Corvane.TUser.Delete");
            return false;
        }
        support::MTS_SetComplete();
        return true;
    } catch (...) {
        support::MTS_SetAbort();
        support::Err_Raise("Corvane.TUser.Delete");
        throw;
    }
}

}  // namespace corvane
