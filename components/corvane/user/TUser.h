// TUser: the transactional writer of users, offices and project roles, the twin of User.
// The class requires a transaction, so its writes and the objects it creates through the
// context (the partner writer, the referential checker, result objects) share the
// caller's. It keeps one bound membership user, like User, and reaches the common
// database through the connection string every Corvane class on the thread shares.
//
// Offices are written under business rules (TUserOffices.cpp): a record in, the rules in
// order, message keys for what they refuse, the write of a record that passed them all.
// Users are created, registered as bidding suppliers and deleted in the membership
// component (TUserRegistration.cpp); the users subsystem's reference checks and the
// sales representatives' partner lists are in UserReferences.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "components/corvane/user/BoundMember.h"
#include "platform/ado/Connection.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Variant.h"

namespace platform::context {
class Transaction;
}

namespace corvane {

class TUser : public platform::Object {
public:
    static constexpr const char* ProgID = "Corvane.TUser";
    static constexpr const char* ClassID = "{7C3E5A13-9D4B-4F61-8A2E-3B6D1C0F4E57}";

    using Variant = platform::Variant;
    using ObjectPtr = platform::ObjectPtr;
    using DictionaryPtr = std::shared_ptr<platform::Dictionary>;
    using ConnectionPtr = std::shared_ptr<platform::ado::Connection>;

    TUser();
    std::string className() const override { return "TUser"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Offices under business rules. The script operations answer Nothing (nullptr) for a
    // table they do not write.
    bool DeleteOffice(const std::string& iOfficeDescription);
    ObjectPtr InsertFromScript(const std::string& iTableName, const Variant& KeyArray, const Variant& ValuesArray);
    ObjectPtr UpdateFromScript(const std::string& iTableName, const Variant& KeyArray, const Variant& ValuesArray);
    ObjectPtr DeleteFromScript(const std::string& iTableName, const Variant& KeyArray, const Variant& ValuesArray);

    // Users in the membership component.
    void SetCompanyNumber(const std::string& i_sCompanyNumber, const std::string& i_sUserId);
    void SetDefaultProjectRole(const std::string& i_sDefaultRole, const std::string& i_sUserId);
    ObjectPtr CreateUserWithAttributes(const std::string& i_sUserName, const std::string& i_sPassword,
                                       const Variant& i_aAttrNames, const Variant& i_aAttrValues);
    // Address, partner, the partner's address link and the member, as one unit.
    ObjectPtr InsertBiddingUser(Variant i_aAddressKeys, Variant i_aAddressValues, Variant i_aBPKeys,
                                Variant i_aBPValues, Variant i_aUserKeys, Variant i_aUserValues,
                                const std::string& i_sUserId, const std::string& i_sPassword);

    // The partners a sales representative may act for (BPSPERUSER).
    bool DeleteBPSPerUser(const std::string& i_sUserId);
    bool InsertBPSPerUser(const std::string& i_sUserId, const Variant& i_vValues, bool i_bDelete);

    // BusinessRules: offices and user deletes.
    ObjectPtr Insert(const DictionaryPtr& iBDO);
    ObjectPtr Update(const DictionaryPtr& iBDO);
    ObjectPtr Delete(const DictionaryPtr& iBDO);
    Variant GetInstance(const Variant&) { return Variant::nothing(); }

    // IReferentialIntegrity: whether a key value is used by an office, a warehouse, a work
    // centre or a membership user.
    bool Exists(const Variant& iOrigin, const Variant& iKeys, const Variant& iValues);
    bool BeforeDelete(const Variant& iOrigin, const Variant& iKeys, const Variant& iValues);

    // Inside the class (public for the tests).
    platform::ObjectPtr GetAUObject(const std::string& userId) { return m_member.get(userId); }
    // A new open connection to the common database; read-committed when asked.
    ConnectionPtr GetConnection(bool readCommitted = false);
    std::string ConnectionString();
    // The user's project roles that the ROLE table knows: code -> description, ROLE order.
    DictionaryPtr GetProjectRoles(const std::string& userId);
    // Deletes the member when the referential checker allows it; False when refused or failed.
    bool Delete(const std::string& userId);
    // Deletes the member again should the transaction roll back after all.
    static void deleteMemberOnRollback(platform::context::Transaction& transaction, const std::string& userId);

private:
    // Whether the query finds a row, read on a read-committed connection of its own.
    bool rowFound(const std::string& sql);
    bool membersFound(const Variant& recordset);
    // The office record a script operation hands to the rules (only the key for a delete).
    DictionaryPtr officeRecord(const Variant& keys, const Variant& values, bool keyOnly);

    // The office record's fields in the order of the script arrays, and the declared
    // types the type rule checks.
    platform::SafeArray m_officeFieldNames, m_officeFieldTypes;
    BoundMember m_member;
};

}  // namespace corvane
