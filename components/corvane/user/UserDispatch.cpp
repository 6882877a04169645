// User's members in interface slot order for late binding, then the members of
// BusinessRules and IReferentialIntegrity, which only name their TUser replacements.
#include "components/corvane/user/User.h"

#include "components/corvane/VariantValues.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace corvane {

using platform::Args;
using platform::CInt;
using platform::CLng;
using platform::CStr;
using platform::Variant;

namespace {

// Reads argument i with required and converts it with CStr. Every wrapper whose callee takes a
// string id or text uses it, with i defaulting to the first argument, so GetUsername's one
// argument is read from a(0).
std::string id(Args& a, size_t i = 0) { return CStr(a.required(i)); }
// Declared to return Variant so a refusing lambda has the same return type as every other entry.
// It is [[noreturn]] because User::deprecated, which it ends in, must raise and never come back;
// if it returned, control would fall off the end of this function.
[[noreturn]] Variant refuseDeprecated(const char* replacement)
{
    // The text is passed as given. For User's own members it is the member's name. For the
    // BusinessRules and IReferentialIntegrity members it is prefixed with the interface name and
    // an underscore, as in BusinessRules_Insert, so those bare names stay apart from User's own.
    User::deprecated(replacement);
}

}  // namespace

// Each entry gives the member name, the invoke kind, the argument count and a wrapper. The wrapper
// reads its arguments from Args, converts them to the types the User member takes and wraps any
// result in a Variant. The count matches the arguments each wrapper reads, optional ones included:
// GetAllBuyers counts 2 for its start key and optional page size. Refusing entries keep a count,
// such as InsertBiddingUser's 8, although nothing is read. Inserting or removing an entry moves
// the slot of every entry after it.
const platform::DispatchTable& User::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<User>;
    using R = User;
    // Every entry, the refusing ones included, is a method; none is a property get or put.
    const auto M = platform::InvokeKind::Method;
    // A function-local static, built on the first call and shared by every User; under C++11 its
    // initialisation is thread-safe. The lambdas capture nothing and receive the User as R&, so
    // the table holds no reference to the instance that first built it.
    static const platform::DispatchTable table = platform::DispatchTable::of<User>({
        E{"InsertFromScript", M, 3, [](R&, Args&) { return refuseDeprecated("InsertFromScript"); }},
        E{"UpdateFromScript", M, 3, [](R&, Args&) { return refuseDeprecated("UpdateFromScript"); }},
        E{"DeleteFromScript", M, 3, [](R&, Args&) { return refuseDeprecated("DeleteFromScript"); }},
        E{"GetUserLocale", M, 1, [](R& r, Args& a) { return Variant(r.GetUserLocale(id(a))); }},
        E{"GetUserLanguage", M, 1, [](R& r, Args& a) { return Variant(r.GetUserLanguage(id(a))); }},
        E{"GetUsername", M, 1, [](R& r, Args& a) { return Variant(r.GetUsername(id(a))); }},
        E{"GetEmailAddress", M, 1, [](R& r, Args& a) { return Variant(r.GetEmailAddress(id(a))); }},
        E{"GetAddressID", M, 1, [](R& r, Args& a) { return Variant(r.GetAddressID(id(a))); }},
        E{"GetPurOffice", M, 1, [](R& r, Args& a) { return Variant(r.GetPurOffice(id(a))); }},
        E{"GetAdminOffice", M, 1, [](R& r, Args& a) { return Variant(r.GetAdminOffice(id(a))); }},
        E{"GetBuyerRole", M, 1, [](R& r, Args& a) { return Variant(r.GetBuyerRole(id(a))); }},
        E{"GetRequisitionerRole", M, 1, [](R& r, Args& a) { return Variant(r.GetRequisitionerRole(id(a))); }},
        E{"GetApproverRole", M, 1, [](R& r, Args& a) { return Variant(r.GetApproverRole(id(a))); }},
        E{"GetFinancialRole", M, 1, [](R& r, Args& a) { return Variant(r.GetFinancialRole(id(a))); }},
        E{"GetExternalRole", M, 1, [](R& r, Args& a) { return Variant(r.GetExternalRole(id(a))); }},
        E{"GetSpendLimit", M, 1, [](R& r, Args& a) { return Variant(r.GetSpendLimit(id(a))); }},
        E{"GetPropertyGroup", M, 1, [](R& r, Args& a) { return Variant(r.GetPropertyGroup(id(a))); }},
        E{"GetReqPrefix", M, 1, [](R& r, Args& a) { return Variant(r.GetReqPrefix(id(a))); }},
        E{"GetWhReqPrefix", M, 1, [](R& r, Args& a) { return Variant(r.GetWhReqPrefix(id(a))); }},
        E{"GetDefaultURL", M, 2, [](R& r, Args& a) { return Variant(r.GetDefaultURL(CLng(a.required(0)), id(a, 1))); }},
        E{"GetCompany", M, 1, [](R& r, Args& a) { return Variant(r.GetCompany(id(a))); }},
        E{"GetCompanyNumber", M, 1, [](R& r, Args& a) { return Variant(r.GetCompanyNumber(id(a))); }},
        E{"SetCompanyNumber", M, 2, [](R& r, Args& a) { r.SetCompanyNumber(id(a), id(a, 1)); return Variant(); }},
        E{"GetFinancialCompanyAdmin", M, 1, [](R& r, Args& a) { return Variant(r.GetFinancialCompanyAdmin(id(a))); }},
        E{"GetFinancialCompanyCardUser", M, 1, [](R& r, Args& a) { return Variant(r.GetFinancialCompanyCardUser(id(a))); }},
        E{"GetProjectUserType", M, 1, [](R& r, Args& a) { return Variant(r.GetProjectUserType(id(a))); }},
        E{"GetEmployee", M, 1, [](R& r, Args& a) { return Variant(r.GetEmployee(id(a))); }},
        E{"GetCreditCardNumber", M, 1, [](R& r, Args& a) { return Variant(r.GetCreditCardNumber(id(a))); }},
        E{"GetNullCreditCardExpiry", M, 1, [](R& r, Args& a) { return r.GetNullCreditCardExpiry(id(a)); }},
        E{"GetCreditCardType", M, 1, [](R& r, Args& a) { return Variant(r.GetCreditCardType(id(a))); }},
        E{"GetRequisitionerManager", M, 1, [](R& r, Args& a) { return Variant(r.GetRequisitionerManager(id(a))); }},
        E{"GetBillToBusinessPartnerID", M, 1, [](R& r, Args& a) { return Variant(r.GetBillToBusinessPartnerID(id(a))); }},
        E{"GetBusinessPartnerID", M, 1, [](R& r, Args& a) { return Variant(r.GetBusinessPartnerID(id(a))); }},
        E{"GetSubstituteApprover", M, 1, [](R& r, Args& a) { return Variant(r.GetSubstituteApprover(id(a))); }},
        E{"GetShipToContactInformation", M, 1, [](R& r, Args& a) { return Variant(r.GetShipToContactInformation(id(a))); }},
        E{"GetCostCenter", M, 1, [](R& r, Args& a) { return Variant(r.GetCostCenter(id(a))); }},
        E{"GetCurrencyCode", M, 1, [](R& r, Args& a) { return Variant(r.GetCurrencyCode(id(a))); }},
        E{"GetWarehouseOfUser", M, 1, [](R& r, Args& a) { return Variant(r.GetWarehouseOfUser(a.ref(0))); }},
        E{"SendEmail", M, 4, [](R& r, Args& a) {
              // Arguments run to, from, subject, body. SendEmail itself turns the two ids into
              // addresses, while subject and body go through as text. C++ leaves the order of
              // these four conversions unspecified, so with two bad arguments either may be the
              // one reported.
              r.SendEmail(id(a), id(a, 1), CStr(a.required(2)), CStr(a.required(3)));
              // Void members answer with an empty Variant, as SetCompanyNumber,
              // SetDefaultProjectRole and Release do too.
              return Variant();
          }},
        E{"GetAllAdministrativeOffices", M, 0, [](R& r, Args&) { return Variant(r.GetAllAdministrativeOffices()); }},
        E{"GetAllPurchaseOffices", M, 0, [](R& r, Args&) { return Variant(r.GetAllPurchaseOffices()); }},
        E{"GetOfficeParams", M, 1, [](R& r, Args& a) { return Variant(r.GetOfficeParams(id(a))); }},
        E{"GetEmployeeDetails", M, 1, [](R& r, Args& a) { return Variant(r.GetEmployeeDetails(id(a))); }},
        E{"GetAllEmployees", M, 1, [](R& r, Args& a) { return r.GetAllEmployees(optional(a, 0)); }},
        E{"GetEmployeeData", M, 5, [](R& r, Args& a) {
              // Only the state and page size go through required; the page object is read with
              // a[0] and passed through pageOf. The ids go through optional, so a missing argument
              // stays missing and GetEmployeeData reads every EMPLOYEE row. The sort fields are
              // read only when present and are otherwise empty text, which makes GetEmployeeData
              // skip its column check.
              return Variant(r.GetEmployeeData(pageOf(a[0]), CStr(a.required(1)), CInt(a.required(2)), optional(a, 3),
                                               a.isMissing(4) ? std::string() : CStr(a[4])));
          }},
        E{"GetRangeOfEmployees", M, 4, [](R& r, Args& a) { return r.GetRangeOfEmployees(id(a), id(a, 1), id(a, 2), id(a, 3)); }},
        E{"GetAllEmployeesbyDepartment", M, 1, [](R& r, Args& a) { return r.GetAllEmployeesbyDepartment(id(a)); }},
        E{"GetAllDepartments", M, 0, [](R& r, Args&) { return Variant(r.GetAllDepartments()); }},
        E{"GetAllBuyers", M, 2, [](R& r, Args& a) { return Variant(r.GetAllBuyers(a.ref(0), optional(a, 1))); }},
        E{"GetAllApprovers", M, 2, [](R& r, Args& a) { return Variant(r.GetAllApprovers(a.ref(0), optional(a, 1))); }},
        E{"GetAllSuppliers", M, 2, [](R& r, Args& a) { return Variant(r.GetAllSuppliers(a.ref(0), optional(a, 1))); }},
        E{"GetAllInternalUsers", M, 2, [](R& r, Args& a) { return Variant(r.GetAllInternalUsers(a.ref(0), optional(a, 1))); }},
        E{"GetUserDetails", M, 2, [](R& r, Args& a) { return Variant(r.GetUserDetails(id(a), a[1])); }},
        E{"GetUsersByUserType", M, 3, [](R& r, Args& a) {
              // The start key is passed with ref, so the next page's key that the paging walk
              // writes back reaches the caller's own variable. The user type is narrowed with CInt
              // to the int16_t the member takes.
              return Variant(r.GetUsersByUserType(CInt(a.required(0)), a.ref(1), optional(a, 2)));
          }},
        E{"GetUsersByProjectRole", M, 3, [](R& r, Args& a) {
              // Same shape as GetUsersByUserType, with the project role read as text;
              // GetUsersByProjectRole escapes it for the directory filter, not this wrapper.
              return Variant(r.GetUsersByProjectRole(id(a), a.ref(1), optional(a, 2)));
          }},
        E{"SearchOfficesByUser", M, 1, [](R& r, Args& a) { return Variant(r.SearchOfficesByUser(id(a))); }},
        E{"CheckUserExists", M, 1, [](R& r, Args& a) { return Variant(r.CheckUserExists(a.ref(0))); }},
        E{"DeleteOffice", M, 1, [](R&, Args&) { return refuseDeprecated("DeleteOffice"); }},
        E{"Release", M, 0, [](R& r, Args&) { r.Release(); return Variant(); }},
        E{"GetAllWarehouses", M, 0, [](R& r, Args&) { return Variant(r.GetAllWarehouses()); }},
        E{"GetWarehouseDetails", M, 1, [](R& r, Args& a) { return Variant(r.GetWarehouseDetails(a.ref(0))); }},
        E{"GetWarehousesByBISID", M, 1, [](R& r, Args& a) { return Variant(r.GetWarehousesByBISID(a.ref(0))); }},
        E{"GetAllWorkcenters", M, 0, [](R& r, Args&) { return Variant(r.GetAllWorkcenters()); }},
        E{"GetWorkcenterDetails", M, 1, [](R& r, Args& a) { return Variant(r.GetWorkcenterDetails(a.ref(0))); }},
        E{"GetWorkcentersByBISID", M, 1, [](R& r, Args& a) { return Variant(r.GetWorkcentersByBISID(a.ref(0))); }},
        E{"GetAllProjectRoles", M, 0, [](R& r, Args&) { return Variant(r.GetAllProjectRoles()); }},
        E{"GetProjectRoles", M, 1, [](R& r, Args& a) { return Variant(r.GetProjectRoles(id(a))); }},
        E{"GetDefaultProjectRole", M, 1, [](R& r, Args& a) { return Variant(r.GetDefaultProjectRole(id(a))); }},
        E{"SetDefaultProjectRole", M, 2, [](R& r, Args& a) { r.SetDefaultProjectRole(id(a), id(a, 1)); return Variant(); }},
        E{"GetBusinessProcessPerRole", M, 1, [](R& r, Args& a) { return Variant(r.GetBusinessProcessPerRole(id(a))); }},
        E{"GetBusinessProcessForUser", M, 2, [](R& r, Args& a) { return Variant(r.GetBusinessProcessForUser(id(a), optional(a, 1))); }},
        E{"IsValidBusinessProcess", M, 2, [](R& r, Args& a) { return Variant(r.IsValidBusinessProcess(id(a), CLng(a.required(1)))); }},
        E{"GetUsersByBusinessProcess", M, 3, [](R& r, Args& a) {
              // The business process is handed over as the raw required Variant with no conversion
              // here, unlike IsValidBusinessProcess, which narrows it with CLng.
              return Variant(r.GetUsersByBusinessProcess(a.required(0), a.ref(1), optional(a, 2)));
          }},
        E{"IsValidBusinessProcessForUser", M, 3, [](R& r, Args& a) {
              // The process id is converted with CLng to int32_t, and the third argument stays an
              // optional Variant.
              return Variant(r.IsValidBusinessProcessForUser(id(a), CLng(a.required(1)), optional(a, 2)));
          }},
        E{"SendEmailwithAttachment", M, 5, [](R& r, Args& a) {
              // The fifth argument is the attachment list: one text of names separated by '|',
              // each looked up in the site's attachment folder by the mail code.
              r.SendEmailwithAttachment(id(a), id(a, 1), CStr(a.required(2)), CStr(a.required(3)), CStr(a.required(4)));
              return Variant();
          }},
        E{"GetAllSuppliersForBP", M, 1, [](R& r, Args& a) { return Variant(r.GetAllSuppliersForBP(CLng(a.required(0)))); }},
        E{"IsUserOutOfOffice", M, 1, [](R& r, Args& a) { return Variant(r.IsUserOutOfOffice(id(a))); }},
        E{"GetSubstituteBuyer", M, 1, [](R& r, Args& a) { return Variant(r.GetSubstituteBuyer(id(a))); }},
        E{"GetApproverLimit", M, 1, [](R& r, Args& a) { return Variant(r.GetApproverLimit(id(a))); }},
        E{"GetBuyerApprovalLimit", M, 1, [](R& r, Args& a) { return Variant(r.GetBuyerApprovalLimit(id(a))); }},
        E{"GetBuyerContractLimit", M, 1, [](R& r, Args& a) { return Variant(r.GetBuyerContractLimit(id(a))); }},
        E{"GetBuyerManager", M, 1, [](R& r, Args& a) { return Variant(r.GetBuyerManager(id(a))); }},
        E{"GetCardUserManager", M, 1, [](R& r, Args& a) { return Variant(r.GetCardUserManager(id(a))); }},
        E{"IsChargeLinesAllowed", M, 1, [](R& r, Args& a) { return Variant(r.IsChargeLinesAllowed(id(a))); }},
        E{"GetApproverManager", M, 1, [](R& r, Args& a) { return Variant(r.GetApproverManager(id(a))); }},
        E{"CreateUserWithAttributes", M, 4, [](R&, Args&) { return refuseDeprecated("CreateUserWithAttributes"); }},
        E{"InsertBiddingUser", M, 8, [](R&, Args&) { return refuseDeprecated("InsertBiddingUser"); }},
        E{"IsCostCenter", M, 1, [](R& r, Args& a) { return Variant(r.IsCostCenter(a.ref(0))); }},
        // BusinessRules.
        E{"Insert", M, 1, [](R&, Args&) { return refuseDeprecated("BusinessRules_Insert"); }},
        E{"Update", M, 1, [](R&, Args&) { return refuseDeprecated("BusinessRules_Update"); }},
        E{"Delete", M, 1, [](R&, Args&) { return refuseDeprecated("BusinessRules_Delete"); }},
        E{"GetInstance", M, 1, [](R&, Args&) { return refuseDeprecated("BusinessRules_GetInstance"); }},
        // IReferentialIntegrity.
        E{"Exists", M, 3, [](R&, Args&) { return refuseDeprecated("IReferentialIntegrity_Exists"); }},
        E{"BeforeDelete", M, 3, [](R&, Args&) { return refuseDeprecated("IReferentialIntegrity_BeforeDelete"); }},
    });
    // A reference to the static, valid for the rest of the program.
    return table;
}

}  // namespace corvane
