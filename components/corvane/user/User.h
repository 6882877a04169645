// User: the read side of users and offices. A user's profile lives in the membership
// component (QxMembership.User); each getter reads one property of the member and falls
// back, where its rule allows, to the value the member inherits and then to the column of
// the same name in the OFFICE row of the user's administrative office. Membership lists
// (buyers, approvers, suppliers, internal users, users by type or project role) are handed
// out a page at a time through a start key the caller carries between calls.
//
// An object keeps one bound membership user and the properties of one office; both caches
// live until the object is released or a page ends its activation with Release. Writes of
// users and offices belong to TUser; the old write methods here only name it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "components/corvane/user/BoundMember.h"
#include "platform/ado/Connection.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace corvane {

enum EUserErrors : int32_t {
    eUserNotFound = static_cast<int32_t>(0x80040064),
    eOfficeNotFound = static_cast<int32_t>(0x80040065),
    eWarehouseNotFound = static_cast<int32_t>(0x80040066),
    eWorkcenterNotFound = static_cast<int32_t>(0x80040067),
    eProjectRoleNotFound = static_cast<int32_t>(0x80040068),
    eProjectRoleBlank = static_cast<int32_t>(0x80040069),
    eBusinessProcessInvalid = static_cast<int32_t>(0x8004006A),
    eInvalidArray = static_cast<int32_t>(0x8004006B),
};

enum OfficeType : int16_t { Administrative = 1, Purchase = 2 };

enum CreditCard : int16_t { Visa = 0, MasterCard = 1, Amex = 2, OTHER = 3 };

class User : public platform::Object {
public:
    static constexpr const char* ProgID = "Corvane.User";
    static constexpr const char* ClassID = "{7C3E5A12-9D4B-4F61-8A2E-3B6D1C0F4E57}";

    using Variant = platform::Variant;
    using ObjectPtr = platform::ObjectPtr;
    using ConnectionPtr = std::shared_ptr<platform::ado::Connection>;
    using DictionaryPtr = std::shared_ptr<platform::Dictionary>;
    using CollectionPtr = std::shared_ptr<platform::Collection>;

    std::string className() const override { return "User"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Profile getters.
    int16_t GetUserLocale(const std::string& iUserID);
    int16_t GetUserLanguage(const std::string& iUserID);
    std::string GetUsername(const std::string& iUserID);
    std::string GetEmailAddress(const std::string& iUserID);
    int32_t GetAddressID(const std::string& iUserID);
    std::string GetPurOffice(const std::string& iUserID);
    std::string GetAdminOffice(const std::string& iUserID);
    bool GetBuyerRole(const std::string& iUserID);
    bool GetRequisitionerRole(const std::string& iUserID);
    bool GetApproverRole(const std::string& iUserID);
    bool GetFinancialRole(const std::string& iUserID);
    bool GetExternalRole(const std::string& iUserID);
    double GetSpendLimit(const std::string& iUserID);
    int32_t GetPropertyGroup(const std::string& iUserID);
    std::string GetReqPrefix(const std::string& iUserID);
    std::string GetWhReqPrefix(const std::string& iUserID);
    std::string GetDefaultURL(int32_t i_lAppID, const std::string& i_sUserId);
    std::string GetCompany(const std::string& iUserID);
    std::string GetCompanyNumber(const std::string& i_sUserId);
    void SetCompanyNumber(const std::string& i_sCompanyNumber, const std::string& i_sUserId);
    std::string GetFinancialCompanyAdmin(const std::string& i_sUserId);
    std::string GetFinancialCompanyCardUser(const std::string& i_sUserId);
    int16_t GetProjectUserType(const std::string& iUserID);
    std::string GetEmployee(const std::string& iUserID);
    std::string GetCreditCardNumber(const std::string& iUserID);
    Variant GetNullCreditCardExpiry(const std::string& iUserID);
    int16_t GetCreditCardType(const std::string& iUserID);
    std::string GetRequisitionerManager(const std::string& iUserID);
    int32_t GetBillToBusinessPartnerID(const std::string& iUserID);
    int32_t GetBusinessPartnerID(const std::string& iUserID);
    std::string GetSubstituteApprover(const std::string& iUserID);
    std::string GetShipToContactInformation(const std::string& iUserID);
    std::string GetCostCenter(const std::string& iUserID);
    std::string GetCurrencyCode(const std::string& iUserID);
    std::string GetWarehouseOfUser(Variant& iUserID);
    bool IsUserOutOfOffice(const std::string& iUserID);
    std::string GetSubstituteBuyer(const std::string& iUserID);
    double GetApproverLimit(const std::string& iUserID);
    double GetBuyerApprovalLimit(const std::string& iUserID);
    double GetBuyerContractLimit(const std::string& iUserID);
    std::string GetBuyerManager(const std::string& iUserID);
    std::string GetCardUserManager(const std::string& iUserID);
    bool IsChargeLinesAllowed(const std::string& iUserID);
    std::string GetApproverManager(const std::string& iUserID);
    bool IsCostCenter(Variant& I_sWorkCenterCode);
    void Release();

    // Offices and the employee directory.
    CollectionPtr GetAllAdministrativeOffices();
    CollectionPtr GetAllPurchaseOffices();
    DictionaryPtr GetOfficeParams(const std::string& iOffice);
    DictionaryPtr GetEmployeeDetails(const std::string& iEmployee);
    // A recordset, or Nothing when no employee is found; iFields: names of EMPLOYEE columns.
    Variant GetAllEmployees(const Variant& iFields = Variant::missing());
    Variant GetRangeOfEmployees(const std::string& i_sFromEmp, const std::string& i_sToEmp, const std::string& i_sFromDep,
                                const std::string& i_sToDep);
    Variant GetAllEmployeesbyDepartment(const std::string& iDepartment);
    DictionaryPtr GetAllDepartments();
    bool CheckUserExists(Variant& iUserID);

    // Warehouses and work centres: code to description, or the columns of one code.
    DictionaryPtr GetAllWarehouses();
    DictionaryPtr GetWarehouseDetails(Variant& iWarehouseCode);
    DictionaryPtr GetWarehousesByBISID(Variant& iBISID);
    DictionaryPtr GetAllWorkcenters();
    DictionaryPtr GetWorkcenterDetails(Variant& iWorkcenterCode);
    DictionaryPtr GetWorkcentersByBISID(Variant& iBISID);

    // Mail from one user to another through the CDO message; attachments are files of
    // the site's attachment folder, their names joined by "|".
    void SendEmail(const std::string& iUserIDTo, const std::string& iUserIDFrom, const std::string& iSubject,
                   const std::string& iBody);
    void SendEmailwithAttachment(const std::string& iUserIDTo, const std::string& iUserIDFrom,
                                 const std::string& iSubject, const std::string& iBody, const std::string& iAttachment);
    // One page of EMPLOYEE rows through Omrial's DRecordset, with or without a page object.
    ObjectPtr GetEmployeeData(const ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo, int16_t i_iPageSize,
                              const Variant& i_asEmployeeIDs = Variant::missing(),
                              const std::string& i_sSortTableFieldNames = "");

    // Project roles (table ROLE, a user's list in the membership profile) and the
    // business processes their flag columns grant.
    DictionaryPtr GetAllProjectRoles();
    DictionaryPtr GetProjectRoles(const std::string& i_sUserId);
    std::string GetDefaultProjectRole(const std::string& iUserID);
    void SetDefaultProjectRole(const std::string& i_sDefaultRole, const std::string& i_sUserId);
    DictionaryPtr GetBusinessProcessPerRole(const std::string& iRole);
    DictionaryPtr GetBusinessProcessForUser(const std::string& iUser, const Variant& iRole = Variant::missing());
    bool IsValidBusinessProcess(const std::string& iRole, int32_t iBusinessProcess);
    DictionaryPtr GetUsersByBusinessProcess(const Variant& i_aBusinessProcess, Variant& io_vFromUserID,
                                            const Variant& i_vPageSize = Variant::missing());
    bool IsValidBusinessProcessForUser(const std::string& iUser, int32_t iBusinessProcess,
                                       const Variant& iRole = Variant::missing());

    // Membership lists: a page of ids from the start key on; the key comes back as the
    // page's last id followed by "!", or "" when the list is exhausted.
    CollectionPtr GetAllBuyers(Variant& io_vFromUserID, const Variant& i_vPageSize = Variant::missing());
    CollectionPtr GetAllApprovers(Variant& io_vFromUserID, const Variant& i_vPageSize = Variant::missing());
    CollectionPtr GetAllSuppliers(Variant& io_vFromUserID, const Variant& i_vPageSize = Variant::missing());
    DictionaryPtr GetAllInternalUsers(Variant& io_vFromUserID, const Variant& i_vPageSize = Variant::missing());
    DictionaryPtr GetUserDetails(const std::string& i_sUserId, const Variant& i_aAttribNames);
    CollectionPtr GetUsersByUserType(int16_t iUserType, Variant& io_vFromUserID,
                                     const Variant& i_vPageSize = Variant::missing());
    CollectionPtr GetUsersByProjectRole(const std::string& iRole, Variant& io_vFromUserID,
                                        const Variant& i_vPageSize = Variant::missing());
    CollectionPtr SearchOfficesByUser(const std::string& iSearchString);
    CollectionPtr GetAllSuppliersForBP(int32_t i_lBPID);

    // The old writers: each raises -1 naming its TUser replacement.
    [[noreturn]] static void deprecated(const std::string& replacement);

    // Inside the class (public for the tests).
    ObjectPtr GetAUObject(const std::string& userId) { return m_member.get(userId); }
    Variant GetUserField(const std::string& userId, const std::string& fieldName, bool office, const Variant& defaultValue,
                         const Variant& value, const Variant& unsetMarker);
    Variant getOfficeField(const std::string& office, const std::string& fieldName);
    DictionaryPtr getOfficeProperties(const std::string& office);
    ConnectionPtr GetConnection();
    std::string ConnectionString();

    // The paging walks over an id list.
    static CollectionPtr getPagedCollection(const platform::Collection& ids, Variant& startKey,
                                            const Variant& pageSize = Variant::missing());
    static DictionaryPtr getPagedDictionary(const platform::Dictionary& ids, Variant& startKey,
                                            const Variant& pageSize = Variant::missing());

private:
    // Reads `property` of the member bound for the id and hands it to GetUserField.
    Variant profileField(const std::string& userId, const char* property, const char* fieldName, bool office,
                         const Variant& defaultValue, const Variant& unsetMarker);
    CollectionPtr getOffices(const std::string& sql);
    DictionaryPtr rowAsDictionary(const std::string& sql, const std::string& method);
    CollectionPtr GetQxUsers(const Variant& filters = Variant::missing());
    CollectionPtr getQxUsersHavingRole(int16_t role);

    BoundMember m_member;
    std::string m_officeName;
    DictionaryPtr m_officeProperties;
};

}  // namespace corvane
