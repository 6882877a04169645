// TermsAndConditions: the seven code tables of purchasing terms (payment terms and
// methods, delivery terms and methods, packaging, warranty and penalty terms) in the
// common database. Each table holds one row per term code with its DESCRIPTION and
// whatever further columns the administration pages write.
//
// The object keeps no state: every call opens its own connection and closes it before
// it returns. The class votes nothing itself; the shared table writers it calls do.
// Column names that callers pass must be columns of the term's table; the code is sent
// as a quoted literal, never as it was given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/Dictionary.h"
#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace corvane {

enum ETermsAndConditions : int32_t {
    PaymentTerm = 1,
    PaymentMethod = 2,
    DeliveryTerm = 3,
    DeliveryMethod = 4,
    PackagingTerm = 5,
    WarrantyTerm = 6,
    PenaltyTerm = 7,
};

enum EAllOrSpecific : int32_t { All = 1, Specific = 2 };

// The numbers the writers raise as they are, with an empty source.
enum nErrorType_DML : int32_t {
    ERR_PAYMENTTERMALREADYEXIST = 1,
    ERR_PAYMENTMETHODALREADYEXIST = 2,
    ERR_PACKAGINGTERMALREADYEXIST = 3,
    ERR_DELIVERYTERMALREADYEXIST = 4,
    ERR_DELIVERYMETHODALREADYEXIST = 5,
    ERR_WARRANTYTERMALREADYEXIST = 6,
    ERR_PENALTYTERMALREADYEXIST = 7,
    ERR_PAYMENTTERMNOTEXISTS = 8,
    ERR_PAYMENTMETHODNOTEXISTS = 9,
    ERR_DELIVERYTERMNOTEXISTS = 10,
    ERR_DELIVERYMETHODNOTEXISTS = 11,
    ERR_PACKAGINGTERMNOTEXISTS = 12,
    ERR_WARRANTYTERMNOTEXISTS = 13,
    ERR_PENALTYTERMNOTEXISTS = 14,
    ERR_PAYMENTTERMCANNOTBEDELETED = 15,
    ERR_PAYMENTMETHODCANNOTBEDELETED = 16,
    ERR_DELIVERYTERMCANNOTBEDELETED = 17,
    ERR_DELIVERYMETHODCANNOTBEDELETED = 18,
    ERR_PACKAGINGTERMCANNOTBEDELETED = 19,
    ERR_WARRANTYTERMCANNOTBEDELETED = 20,
    ERR_PENALTYTERMCANNOTBEDELETED = 21,
};

class TermsAndConditions : public platform::Object {
public:
    static constexpr const char* ProgID = "Corvane.TermsAndConditions";
    static constexpr const char* ClassID = "{0447753B-712A-40DF-BC17-C607D2471A68}";

    using Variant = platform::Variant;
    using DictionaryPtr = std::shared_ptr<platform::Dictionary>;

    std::string className() const override { return "TermsAndConditions"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Code -> DESCRIPTION of every term of the kind, by ascending code.
    DictionaryPtr getAllTermsAndConditions(int32_t i_nTCType);
    // Column -> value of one term: all columns, or the named ones and the code; empty
    // when no term has the code.
    DictionaryPtr getTermsAndConditions(int32_t i_nTCType, const std::string& i_sTCCode, int32_t i_nFieldsOfRecord,
                                        const Variant& i_vFieldNames = Variant::missing());
    void InsertTermsAndConditions(int32_t i_nTCType, const std::string& i_sTCCode, const DictionaryPtr& i_oDicTCFields);
    void UpdateTermsAndConditions(int32_t i_nTCType, const std::string& i_sTCCode, const DictionaryPtr& i_oDicTCFields);
    void DeleteTermsAndConditions(int32_t i_nTCType, const std::string& i_sTCCode);
    bool IsTermorConditionPresent(const std::string& i_sTCCode, int32_t i_nTCType);

private:
    std::string ConnectionString();
    bool CheckIfExistsinTable(const Variant& table, const Variant& names, const Variant& values);
    bool codeExists(int32_t type, const std::string& code);
};

}  // namespace corvane
