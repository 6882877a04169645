// BusinessPartner: the companies the portal buys from and sells to (suppliers, customers,
// credit-card, one-time and internal partners), their addresses, customer rows, groups
// and sales representatives, kept in the common database.
//
// Each object keeps one partner loaded (the current partner: its BUSINESSPARTNER row
// joined with its CUSTOMER row). Getters given an id load that partner only when it is
// not the current one; without an id they answer for the partner loaded last. The class
// requires a transaction: a vote ends the activation, and the next call starts with the
// current partner reset (id -1). Readers and writers share the common-database connection
// string that every Corvane class on the thread shares (CommonConnection.h).
//
// Ids always reach SQL as numbers and texts as quoted literals, whatever the caller
// passed; the statement texts are otherwise the ones the pages have always sent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Variant.h"
#include "platform/context/ObjectControl.h"

namespace corvane {

class RuleResult;

// Errors of the class's own type library.
enum EBusinessPartnerErrors : int32_t {
    BPErrBusinessPartnerNotFound = static_cast<int32_t>(0x80040064),
    BPErrDUNSNumberNotFound = static_cast<int32_t>(0x80040065),
};

enum EBusinessPartnerFilter : int32_t {
    AllBPs = 0,
    OnlyOneTimeBPs = 1,
    OnlyNormalBPs = 2,
    OnlyInternalBPs = 4,
    OnlyExternalBPs = 8,
};

// Which back-end code column identifies a partner.
enum UserTypeEnum : int16_t { UserTypeCustomer = 0, UserTypeSupplier = 1, UserTypeCCCustomer = 2 };

class BusinessPartner : public platform::Object, public platform::context::ObjectControl {
public:
    static constexpr const char* ProgID = "Corvane.BusinessPartner";
    static constexpr const char* ClassID = "{0E6B7C52-3F1A-4B8D-9C27-5A41D2E8F903}";

    using Variant = platform::Variant;
    using ObjectPtr = platform::ObjectPtr;
    using RecordsetPtr = std::shared_ptr<platform::ado::Recordset>;
    using ConnectionPtr = std::shared_ptr<platform::ado::Connection>;
    using DictionaryPtr = std::shared_ptr<platform::Dictionary>;

    BusinessPartner();
    std::string className() const override { return "BusinessPartner"; }
    const platform::DispatchTable& dispatchTable() const override;

    // ObjectControl
    void Activate() override;
    void Deactivate() override;
    bool CanBePooled() override { return false; }

    // The declared types of the business-rule writes: column names and type words.
    const platform::SafeArray& fieldNames(std::string_view recordKind) const;
    const platform::SafeArray& fieldTypes(std::string_view recordKind) const;

    // Record and frame.
    void GetBusinessPartner(int32_t iBPID);
    void Release();

    // Look-ups over the current partner; a given id (not missing) is loaded first.
    std::string GetBusinessID(const Variant& iBPID = Variant::missing());
    std::string GetBusinessPartnerName(const Variant& iBPID = Variant::missing());
    int16_t GetBusinessPartnerPricingMethod(const Variant& iBPID = Variant::missing());
    std::string GetBuyer(const Variant& iBPID = Variant::missing());
    std::string GetCurrency(const Variant& iBPID = Variant::missing());
    std::string GetCustomerCurrency(const Variant& iBPID = Variant::missing());
    std::string GetOrderRequestUrl(const Variant& iBPID = Variant::missing());
    bool GetHvbEnabled(const Variant& iBPID = Variant::missing());
    std::string GetBusinessPartnerUrl(const Variant& iBPID = Variant::missing());
    std::string GetCustomerCarrier(const Variant& iBPID = Variant::missing());
    std::string GetCustomerCode(const Variant& iBPID = Variant::missing());
    std::string GetInvoiceCustomerCode(const Variant& iBPID = Variant::missing());
    std::string GetCCCustomerCode(const Variant& iBPID = Variant::missing());
    double GetCustomerDiscountPercentage(const Variant& iBPID = Variant::missing());
    std::string GetCustomerName(const Variant& iBPID = Variant::missing());
    int16_t GetCustomerPricingMethod(const Variant& iBPID = Variant::missing());
    int32_t GetPostalAddressID(const Variant& iBPID = Variant::missing());
    int32_t GetShippingAddressID(const Variant& iBPID = Variant::missing());
    int32_t GetSoldToAddressID(const Variant& iBPID = Variant::missing());
    std::string GetSupplierCode(const Variant& iBPID = Variant::missing());
    bool IsInternalBusinessPartner(const Variant& i_lBusinessPartnerID = Variant::missing());
    bool IsOneTimeBusinessPartner(const Variant& i_lBusinessPartnerID = Variant::missing());
    std::string GetBusinessPartnerUserId(int32_t i_lBusinessPartnerID = 0);
    Variant GetBusinessPartnerID() const { return Variant(m_bp.id); }
    bool IsInvoiceCustomer() const { return !m_bp.invoiceCustomerCode.empty(); }
    bool IsCCCustomer() const { return !m_bp.ccCustomerCode.empty(); }
    bool IsSupplier() const { return !m_bp.supplierCode.empty(); }
    bool IsCustomer();
    std::string GetBusinessPartnerIDByBISID(const Variant& iBISID, int16_t iUserType);
    std::string GetBusinessPartnerIDByBISID2(const Variant& iBISID, int16_t iUserType);
    int32_t GetBusinessPartnerIDByBusinessID(const std::string& iBusinessID);
    bool checkBusinessPartnerIDByBusinessID(const std::string& iBusinessID);
    bool SupplierExists(const std::string& iSupplierCode);

    // Addresses.
    RecordsetPtr GetAddress(const Variant& iAddressID);
    RecordsetPtr GetAddresses(const Variant& iBPID = Variant::missing());
    RecordsetPtr GetPostalAddress(const Variant& iBPID = Variant::missing());
    RecordsetPtr GetShippingAddress(const Variant& iBPID = Variant::missing());
    RecordsetPtr GetSoldToAddress(const Variant& iBPID = Variant::missing());
    std::string GetBISAddressCodeFromAddressID(const Variant& iAddressID);
    int32_t GetAddressIdbyBISAddressCode(const std::string& i_sBISAddressCode);
    int32_t GetAddressIdByName(const std::string& iName1, int32_t iBPID);
    bool AddExistingAddress(int32_t iAddressID, const Variant& iBPID = Variant::missing());
    bool AddNewAddress(const DictionaryPtr& iAddress, const Variant& iBPID = Variant::missing());
    int32_t AddNewAddressEx(const DictionaryPtr& iAddress, const Variant& iBPID = Variant::missing());

    // Lists, searches and paged readers.
    RecordsetPtr GetAllCustomers();
    RecordsetPtr GetAllSuppliersFromBP();
    RecordsetPtr GetBusinessPartnerDetails(int16_t iBPID);
    RecordsetPtr GetRemainingBusinessPartners(const Variant& iIDs = Variant::missing());
    RecordsetPtr GetCustomersByPartOfName(const std::string& iNamePart);
    RecordsetPtr GetSuppliersByPartOfName(const std::string& iNamePart);
    RecordsetPtr GetBusinessPartnersByPartOfName(const std::string& iNamePart);
    RecordsetPtr GetSuppliersByCodeRange(const std::string& iFromCode, const std::string& iToCode);
    RecordsetPtr GetSuppliersByNameRange(const std::string& iFromName, const std::string& iToName);
    RecordsetPtr GetAllTransportCarriers();
    RecordsetPtr GetTransportCarrier(const Variant& iCarrierCode = Variant::missing());
    RecordsetPtr GetCountries(const Variant& iBPID = Variant::missing());
    std::string GetISOCountryCode(const std::string& iCountryCode);
    ObjectPtr GetAddressData(const ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo, int16_t i_iPageSize,
                             const Variant& i_alAddressIDs = Variant::missing(),
                             const std::string& i_sSortTableFieldNames = {});
    ObjectPtr GetBusinessPartnerData(const ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo,
                                     int16_t i_iPageSize, bool i_bSkipOneTimeBusinessPartners,
                                     bool i_bSkipInternalBusinessPartners, const Variant& i_alBPIDs = Variant::missing(),
                                     const std::string& i_sSortTableFieldNames = {});
    ObjectPtr GetCustomerData(const ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo, int16_t i_iPageSize,
                              bool i_bSkipOneTimeBusinessPartners, bool i_bSkipInternalBusinessPartners,
                              const Variant& i_alBPIDs = Variant::missing(),
                              const std::string& i_sSortTableFieldNames = {});
    void GetAllAddresses();
    void GetAllCustomersFromBP();
    void GetBusinessPartnerNames();

    // Deletion and reference checks.
    bool Delete(int32_t iBPID);
    bool AddressDelete(int32_t iAddressID);
    bool CustomerDelete(int32_t iBPID);
    // IReferentialIntegrity
    bool Exists(const std::string& iOrigin, const Variant& iKeys, const Variant& iValues);
    bool BeforeDelete(const std::string& iOrigin, const Variant& iKeys, const Variant& iValues);

    // Business-rule writes of partners, addresses, customer rows and groups: the script
    // operations take parallel arrays of column names and values (BusinessPartnerRules.cpp).
    ObjectPtr InsertFromScript(const std::string& iTableName, const Variant& iKeys, const Variant& iValues);
    ObjectPtr UpdateFromScript(const std::string& iTableName, const Variant& iKeys, const Variant& iValues);
    ObjectPtr DeleteFromScript(const std::string& iTableName, const Variant& iKeys, const Variant& iValues);
    // BusinessRules: a business data object whose "METAObjectID" names its kind.
    ObjectPtr Insert(const DictionaryPtr& iBDO);
    ObjectPtr Update(const DictionaryPtr& iBDO);
    ObjectPtr Delete(const DictionaryPtr& iBDO);
    Variant GetInstance(const Variant& iBDO);

    // Groups, sales representatives and further look-ups.
    bool AddBPToBPGroup(int32_t i_lBPID, int32_t i_lBPGrpID, int32_t i_lBPLevel);
    bool RemoveBPFromBPGroup(int32_t i_lBPID, int32_t i_lBPGrpID);
    bool UpdateBusinessPartnerLevel(int32_t i_lBPID, int32_t i_lBPGrpID, int32_t i_lBPLevel);
    RecordsetPtr GetBusinessPartnersbyBPGroup(int32_t i_lBPGroupID, bool i_bName = false);
    RecordsetPtr GetBPGroupsbyBusinessPartner(int32_t i_lBusinessPartnerID, bool i_bName = false);
    bool isBusinessPartnerInBPGroup(int32_t i_lBusinessPartnerID, int32_t i_lBPGroupID);
    DictionaryPtr GetSalesRepresentativeBPs(const std::string& i_sUserId);
    bool IsLinkedBP(const std::string& i_sUserId, int32_t i_lBPID);
    int32_t GetBusinessPartnerIDByDUNS(const std::string& i_lDUNSNumber);
    int32_t IsBusinessPartnerPresent(const std::string& iBPName, int32_t iBPTYPE);
    ObjectPtr GetBusinessPartnersLimited(const ObjectPtr& i_oPage, const std::string& i_sPersistedStateInfo,
                                         int16_t i_iPageSize, bool i_bSkipOneTimeBusinessPartners,
                                         bool i_bSkipInternalBusinessPartners,
                                         const Variant& i_alBPIDs = Variant::missing(),
                                         const std::string& i_sSortTableFieldNames = {});
    void SetOneTimeBusinessPartner(int32_t i_lBusinessPartnerID, bool i_bIsOneTimeBP);
    // Without an id these answer for the current partner.
    std::string GetDefaultSupplierCode(std::optional<int32_t> i_lBusinessPartnerID = std::nullopt);
    std::string GetDUNSNumber(std::optional<int32_t> i_lBusinessPartnerID = std::nullopt);
    std::string GetGlobalPartnerClassificationCode(std::optional<int32_t> i_lBusinessPartnerID = std::nullopt);
    std::string GetTaxNumber(const Variant& i_lBPID = Variant::missing());
    RecordsetPtr GetCostCenters();
    std::string GetCountryName(const Variant& iCountryCode);
    void GetAllBusinessPartners();
    void GetBusinessPartners();

    // "AND" or "WHERE" joined to the statement with the condition in parentheses.
    static std::string AddSqlCondition(const std::string& sql, const std::string& condition);
    // The elements of a caller's id array as decimal numbers joined by ", "; an array
    // that is empty or holds something other than a number raises.
    static std::string idList(const Variant& ids);

private:
    struct CurrentPartner {
        int32_t id = 0;
        std::string userId, name;
        int16_t pricingMethod = 0;
        std::string customerCode, invoiceCustomerCode, supplierCode, ccCustomerCode;
        bool hasCustomerRow = false;
        std::string customerName;
        int16_t customerPricingMethod = 0;
        double orderDiscount = 0;
        std::string currency, carrier;
        int32_t postalAddressId = 0, shippingAddressId = 0, soldToAddressId = 0;
        std::string buyer, businessId;
        bool hvbEnabled = false;
        std::string orderRequestUrl, partnerUrl, dunsNumber;
        bool oneTime = false, internal = false;
        std::string globalClassificationCode, defaultSupplierCode, taxNumber;
    };

    std::string connectionString();
    ConnectionPtr OpenConnection();
    ConnectionPtr OpenReadCommittedConnection();
    RecordsetPtr read(const std::string& sql, bool readCommitted = true);
    // Loads the partner when an id is given; the Variant converts to a long.
    void loadIfGiven(const Variant& iBPID);
    // The current partner's id for a write; raises when none has been loaded.
    int32_t partnerForWrite() const;
    // The ADDRESS column of an AddressFieldsEnum key.
    const platform::Dictionary& addressFieldNames();
    int32_t insertAddress(const DictionaryPtr& iAddress);
    RecordsetPtr readAddressOf(int32_t addressId);
    ObjectPtr pagedReader(const ObjectPtr& page, const std::string& state, int16_t pageSize,
                          const std::string& sortFields, const std::string& sql, const char* keyField);
    enum class DeleteKind { Partner, Address, Customer };
    bool deleteRow(DeleteKind kind, int32_t id);
    bool beforeDeleteLinks(const std::string& table, int32_t id);
    void raiseNotPresent(DeleteKind kind, int32_t id);
    std::string findPartnerByCode(const std::string& sql, const std::string& messageName, const std::string& code);

    // The business rules (BusinessPartnerRules.cpp).
    enum class RuleOperation { Insert, Update, Delete };
    using RuleSet = ObjectPtr (BusinessPartner::*)(platform::Dictionary&, RuleResult&);
    ObjectPtr fromScript(RuleOperation operation, const char* name, const std::string& table, const Variant& keys,
                         const Variant& values);
    ObjectPtr runRules(RuleOperation operation, const char* name, const DictionaryPtr& iBDO);
    void checkTypes(platform::Dictionary& record, std::string_view table, RuleResult& rules);
    void checkPartner(platform::Dictionary& record, RuleResult& rules, const Variant* updateKey);
    void checkAddress(platform::Dictionary& record, RuleResult& rules, const Variant* updateKey);
    void lockTable(const char* table);
    bool keyExists(const char* table, platform::Dictionary& record, const char* column);
    bool otherRowHas(const char* table, const char* keyColumn, const Variant& key, const char* column,
                     const std::string& value);
    int32_t insertRecord(const char* table, const char* keyColumn, platform::Dictionary& record);
    ObjectPtr writeUpdate(const char* table, platform::Dictionary& record, platform::Dictionary& keys,
                          RuleResult& rules);
    ObjectPtr insertPartner(platform::Dictionary& record, RuleResult& rules);
    ObjectPtr insertAddressRecord(platform::Dictionary& record, RuleResult& rules);
    ObjectPtr insertCustomer(platform::Dictionary& record, RuleResult& rules);
    ObjectPtr insertGroup(platform::Dictionary& record, RuleResult& rules);
    ObjectPtr updatePartner(platform::Dictionary& record, RuleResult& rules);
    ObjectPtr updateAddress(platform::Dictionary& record, RuleResult& rules);
    ObjectPtr updateCustomer(platform::Dictionary& record, RuleResult& rules);
    ObjectPtr updateGroup(platform::Dictionary& record, RuleResult& rules);
    ObjectPtr deletePartner(platform::Dictionary& record, RuleResult& rules);
    ObjectPtr deleteAddress(platform::Dictionary& record, RuleResult& rules);
    ObjectPtr deleteCustomer(platform::Dictionary& record, RuleResult& rules);
    ObjectPtr deleteGroup(platform::Dictionary& record, RuleResult& rules);

    CurrentPartner m_bp;
    DictionaryPtr m_addressFields;
    platform::SafeArray m_partnerNames, m_partnerTypes, m_addressNames, m_addressTypes, m_customerNames,
        m_customerTypes, m_groupNames, m_groupTypes;
};

}  // namespace corvane
