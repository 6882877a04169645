// BusinessPartner's members in interface slot order for late binding, then the members of
// the server interfaces it implements (BusinessRules, IReferentialIntegrity), which the
// server and the referential checker call by name.
#include "components/corvane/partner/BusinessPartner.h"

#include "components/corvane/VariantValues.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace corvane {

using platform::Args;
using platform::CBool;
using platform::CInt;
using platform::CLng;
using platform::CStr;
using platform::Variant;

namespace {

// A missing position gives an empty string, so the callee cannot tell a missing argument from an
// empty one. A present value is converted with CStr.
std::string optionalText(Args& a, size_t i) { return a.isMissing(i) ? std::string() : CStr(a[i]); }
// A null recordset pointer is returned as Nothing, so a late-bound caller always gets an object
// reference it can test rather than an empty value.
Variant recordset(const BusinessPartner::RecordsetPtr& rs) { return rs ? Variant(rs) : Variant::nothing(); }

// Turns a business-rule argument into a Dictionary and reports the two ways that can fail with
// different standard errors.
std::shared_ptr<platform::Dictionary> record(const Variant& v)
{
    // A number, a string or an empty value is rejected as ObjectRequired.
    if (!v.isObject())
        platform::raiseStandard(platform::err::ObjectRequired, "Corvane.BusinessPartner");
    auto dictionary = v.as<platform::Dictionary>();
    // An object of another class is rejected as TypeMismatch, which tells the caller the object
    // itself was the wrong kind.
    if (!dictionary)
        platform::raiseStandard(platform::err::TypeMismatch, "Corvane.BusinessPartner");
    return dictionary;
}

}  // namespace

// Every instance shares one table, built on the first call and returned unchanged afterwards.
const platform::DispatchTable& BusinessPartner::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<BusinessPartner>;
    using R = BusinessPartner;
    // Every entry below is a method; no entry is a property.
    const auto M = platform::InvokeKind::Method;
    // A function-local static, so C++ initialises it once even with concurrent first calls. Each
    // entry holds a name, a kind, a declared argument count and an adapter. The adapter converts
    // Args positions to typed parameters and wraps the result; methods returning nothing answer an
    // empty Variant.
    static const platform::DispatchTable table = platform::DispatchTable::of<BusinessPartner>({
        E{"GetAddress", M, 1, [](R& r, Args& a) { return recordset(r.GetAddress(a.required(0))); }},
        E{"GetAddresses", M, 1, [](R& r, Args& a) { return recordset(r.GetAddresses(optional(a, 0))); }},
        E{"GetBISAddressCodeFromAddressID", M, 1, [](R& r, Args& a) { return Variant(r.GetBISAddressCodeFromAddressID(a.required(0))); }},
        E{"GetAddressIdByName", M, 2, [](R& r, Args& a) { return Variant(r.GetAddressIdByName(CStr(a.required(0)), CLng(a.required(1)))); }},
        E{"GetAddressIdbyBISAddressCode", M, 1, [](R& r, Args& a) { return Variant(r.GetAddressIdbyBISAddressCode(CStr(a.required(0)))); }},
        E{"GetAllAddresses", M, 0, [](R& r, Args&) { r.GetAllAddresses(); return Variant(); }},
        E{"GetAddressData", M, 5, [](R& r, Args& a) {
              // Position 0 is read with a[0] and handed to pageOf. Positions 1 and 2 are required
              // and become a string and an int. Position 3 goes through optional, and position 4
              // through optionalText, which yields "" when missing.
              return Variant(r.GetAddressData(pageOf(a[0]), CStr(a.required(1)), CInt(a.required(2)), optional(a, 3), optionalText(a, 4)));
          }},
        E{"GetAllTransportCarriers", M, 0, [](R& r, Args&) { return recordset(r.GetAllTransportCarriers()); }},
        E{"GetBusinessPartner", M, 1, [](R& r, Args& a) { r.GetBusinessPartner(CLng(a.required(0))); return Variant(); }},
        E{"GetBusinessPartnerIDByBISID", M, 2, [](R& r, Args& a) { return Variant(r.GetBusinessPartnerIDByBISID(a.required(0), CInt(a.required(1)))); }},
        E{"GetBusinessPartnerIDByBusinessID", M, 1, [](R& r, Args& a) { return Variant(r.GetBusinessPartnerIDByBusinessID(CStr(a.required(0)))); }},
        E{"GetBusinessPartnerID", M, 0, [](R& r, Args&) { return r.GetBusinessPartnerID(); }},
        E{"GetBusinessID", M, 1, [](R& r, Args& a) { return Variant(r.GetBusinessID(optional(a, 0))); }},
        E{"GetBusinessPartnerName", M, 1, [](R& r, Args& a) { return Variant(r.GetBusinessPartnerName(optional(a, 0))); }},
        E{"GetBusinessPartnerData", M, 7, [](R& r, Args& a) {
              // Same layout as GetAddressData, with two required booleans at positions 3 and 4,
              // which moves the optional pair to 5 and 6. A call with five arguments therefore
              // leaves 5 to optional and gives "" for 6.
              return Variant(r.GetBusinessPartnerData(pageOf(a[0]), CStr(a.required(1)), CInt(a.required(2)), CBool(a.required(3)),
                                                      CBool(a.required(4)), optional(a, 5), optionalText(a, 6)));
          }},
        E{"GetBusinessPartnerNames", M, 6, [](R& r, Args&) { r.GetBusinessPartnerNames(); return Variant(); }},
        E{"GetBusinessPartnerUserId", M, 1, [](R& r, Args& a) { return Variant(r.GetBusinessPartnerUserId(a.isMissing(0) ? 0 : CLng(a[0]))); }},
        E{"GetBusinessPartnerPricingMethod", M, 1, [](R& r, Args& a) { return Variant(r.GetBusinessPartnerPricingMethod(optional(a, 0))); }},
        E{"GetBuyer", M, 1, [](R& r, Args& a) { return Variant(r.GetBuyer(optional(a, 0))); }},
        E{"GetCurrency", M, 1, [](R& r, Args& a) { return Variant(r.GetCurrency(optional(a, 0))); }},
        E{"GetOrderRequestUrl", M, 1, [](R& r, Args& a) { return Variant(r.GetOrderRequestUrl(optional(a, 0))); }},
        E{"GetHvbEnabled", M, 1, [](R& r, Args& a) { return Variant(r.GetHvbEnabled(optional(a, 0))); }},
        E{"GetBusinessPartnerUrl", M, 1, [](R& r, Args& a) { return Variant(r.GetBusinessPartnerUrl(optional(a, 0))); }},
        E{"GetCountries", M, 1, [](R& r, Args& a) { return recordset(r.GetCountries(optional(a, 0))); }},
        E{"GetAllCustomers", M, 0, [](R& r, Args&) { return recordset(r.GetAllCustomers()); }},
        E{"GetAllSuppliersFromBP", M, 0, [](R& r, Args&) { return recordset(r.GetAllSuppliersFromBP()); }},
        E{"GetCustomerData", M, 7, [](R& r, Args& a) {
              // Same seven-position layout as GetBusinessPartnerData.
              return Variant(r.GetCustomerData(pageOf(a[0]), CStr(a.required(1)), CInt(a.required(2)), CBool(a.required(3)),
                                               CBool(a.required(4)), optional(a, 5), optionalText(a, 6)));
          }},
        E{"GetAllCustomersFromBP", M, 0, [](R& r, Args&) { r.GetAllCustomersFromBP(); return Variant(); }},
        E{"GetBusinessPartnerDetails", M, 1, [](R& r, Args& a) { return recordset(r.GetBusinessPartnerDetails(CInt(a.required(0)))); }},
        E{"GetCustomersByPartOfName", M, 1, [](R& r, Args& a) { return recordset(r.GetCustomersByPartOfName(CStr(a.required(0)))); }},
        E{"GetCustomerCarrier", M, 1, [](R& r, Args& a) { return Variant(r.GetCustomerCarrier(optional(a, 0))); }},
        E{"GetCustomerCode", M, 1, [](R& r, Args& a) { return Variant(r.GetCustomerCode(optional(a, 0))); }},
        E{"GetCCCustomerCode", M, 1, [](R& r, Args& a) { return Variant(r.GetCCCustomerCode(optional(a, 0))); }},
        E{"GetInvoiceCustomerCode", M, 1, [](R& r, Args& a) { return Variant(r.GetInvoiceCustomerCode(optional(a, 0))); }},
        E{"GetCustomerCurrency", M, 1, [](R& r, Args& a) { return Variant(r.GetCustomerCurrency(optional(a, 0))); }},
        E{"GetCustomerDiscountPercentage", M, 1, [](R& r, Args& a) { return Variant(r.GetCustomerDiscountPercentage(optional(a, 0))); }},
        E{"GetCustomerName", M, 1, [](R& r, Args& a) { return Variant(r.GetCustomerName(optional(a, 0))); }},
        E{"GetCustomerPricingMethod", M, 1, [](R& r, Args& a) { return Variant(r.GetCustomerPricingMethod(optional(a, 0))); }},
        E{"GetISOCountryCode", M, 1, [](R& r, Args& a) { return Variant(r.GetISOCountryCode(CStr(a.required(0)))); }},
        E{"GetPostalAddress", M, 1, [](R& r, Args& a) { return recordset(r.GetPostalAddress(optional(a, 0))); }},
        E{"GetPostalAddressID", M, 1, [](R& r, Args& a) { return Variant(r.GetPostalAddressID(optional(a, 0))); }},
        E{"GetRemainingBusinessPartners", M, 1, [](R& r, Args& a) { return recordset(r.GetRemainingBusinessPartners(optional(a, 0))); }},
        E{"GetShippingAddress", M, 1, [](R& r, Args& a) { return recordset(r.GetShippingAddress(optional(a, 0))); }},
        E{"GetShippingAddressID", M, 1, [](R& r, Args& a) { return Variant(r.GetShippingAddressID(optional(a, 0))); }},
        E{"GetSupplierCode", M, 1, [](R& r, Args& a) { return Variant(r.GetSupplierCode(optional(a, 0))); }},
        E{"GetSuppliersByCodeRange", M, 2, [](R& r, Args& a) { return recordset(r.GetSuppliersByCodeRange(CStr(a.required(0)), CStr(a.required(1)))); }},
        E{"GetSuppliersByNameRange", M, 2, [](R& r, Args& a) { return recordset(r.GetSuppliersByNameRange(CStr(a.required(0)), CStr(a.required(1)))); }},
        E{"GetSuppliersByPartOfName", M, 1, [](R& r, Args& a) { return recordset(r.GetSuppliersByPartOfName(CStr(a.required(0)))); }},
        E{"GetTransportCarrier", M, 1, [](R& r, Args& a) { return recordset(r.GetTransportCarrier(optional(a, 0))); }},
        E{"Release", M, 0, [](R& r, Args&) { r.Release(); return Variant(); }},
        E{"SupplierExists", M, 1, [](R& r, Args& a) { return Variant(r.SupplierExists(CStr(a.required(0)))); }},
        E{"checkBusinessPartnerIDByBusinessID", M, 1, [](R& r, Args& a) { return Variant(r.checkBusinessPartnerIDByBusinessID(CStr(a.required(0)))); }},
        E{"GetBusinessPartnersByPartOfName", M, 1, [](R& r, Args& a) { return recordset(r.GetBusinessPartnersByPartOfName(CStr(a.required(0)))); }},
        E{"AddExistingAddress", M, 2, [](R& r, Args& a) { return Variant(r.AddExistingAddress(CLng(a.required(0)), optional(a, 1))); }},
        E{"AddNewAddress", M, 2, [](R& r, Args& a) { return Variant(r.AddNewAddress(a.required(0).as<platform::Dictionary>(), optional(a, 1))); }},
        E{"AddNewAddressEx", M, 2, [](R& r, Args& a) { return Variant(r.AddNewAddressEx(a.required(0).as<platform::Dictionary>(), optional(a, 1))); }},
        E{"IsCustomer", M, 0, [](R& r, Args&) { return Variant(r.IsCustomer()); }},
        E{"IsInvoiceCustomer", M, 0, [](R& r, Args&) { return Variant(r.IsInvoiceCustomer()); }},
        E{"IsCCCustomer", M, 0, [](R& r, Args&) { return Variant(r.IsCCCustomer()); }},
        E{"IsSupplier", M, 0, [](R& r, Args&) { return Variant(r.IsSupplier()); }},
        E{"IsInternalBusinessPartner", M, 1, [](R& r, Args& a) { return Variant(r.IsInternalBusinessPartner(optional(a, 0))); }},
        E{"IsOneTimeBusinessPartner", M, 1, [](R& r, Args& a) { return Variant(r.IsOneTimeBusinessPartner(optional(a, 0))); }},
        E{"InsertFromScript", M, 3, [](R& r, Args& a) { return objectOrNothing(r.InsertFromScript(CStr(a.required(0)), a[1], a[2])); }},
        E{"UpdateFromScript", M, 3, [](R& r, Args& a) { return objectOrNothing(r.UpdateFromScript(CStr(a.required(0)), a[1], a[2])); }},
        E{"DeleteFromScript", M, 3, [](R& r, Args& a) { return objectOrNothing(r.DeleteFromScript(CStr(a.required(0)), a[1], a[2])); }},
        // Delete of the default interface takes a partner id; BusinessRules.Delete, called by
        // the same name, a business data object.
        E{"Delete", M, 1, [](R& r, Args& a) {
              // One name serves two interfaces; the argument's kind decides which overload runs.
              const Variant& v = a.required(0);
              // An object goes through record, so a non-Dictionary raises ObjectRequired or
              // TypeMismatch before the business-rule Delete runs. Its result is wrapped by
              // objectOrNothing.
              if (v.isObject())
                  return objectOrNothing(r.Delete(record(v)));
              // Anything else is converted with CLng and deleted as a partner id, e.g. 42 calls
              // Delete(42) and returns its boolean.
              return Variant(r.Delete(CLng(v)));
          }},
        E{"AddressDelete", M, 1, [](R& r, Args& a) { return Variant(r.AddressDelete(CLng(a.required(0)))); }},
        E{"CustomerDelete", M, 1, [](R& r, Args& a) { return Variant(r.CustomerDelete(CLng(a.required(0)))); }},
        E{"GetDefaultSupplierCode", M, 1, [](R& r, Args& a) {
              // A missing position becomes nullopt and a present one is converted with CLng. This
              // lets the method tell "no id given" from id 0, unlike GetBusinessPartnerUserId,
              // which maps a missing id to 0.
              return Variant(r.GetDefaultSupplierCode(a.isMissing(0) ? std::nullopt : std::optional<int32_t>(CLng(a[0]))));
          }},
        E{"GetDUNSNumber", M, 1, [](R& r, Args& a) {
              // Missing becomes nullopt, exactly as for GetDefaultSupplierCode.
              return Variant(r.GetDUNSNumber(a.isMissing(0) ? std::nullopt : std::optional<int32_t>(CLng(a[0]))));
          }},
        E{"GetGlobalPartnerClassificationCode", M, 1, [](R& r, Args& a) {
              // Missing becomes nullopt, exactly as for GetDefaultSupplierCode.
              return Variant(r.GetGlobalPartnerClassificationCode(a.isMissing(0) ? std::nullopt : std::optional<int32_t>(CLng(a[0]))));
          }},
        E{"GetBusinessPartnerIDByDUNS", M, 1, [](R& r, Args& a) { return Variant(r.GetBusinessPartnerIDByDUNS(CStr(a.required(0)))); }},
        E{"GetBusinessPartnersLimited", M, 7, [](R& r, Args& a) {
              // Same seven-position layout as GetBusinessPartnerData.
              return Variant(r.GetBusinessPartnersLimited(pageOf(a[0]), CStr(a.required(1)), CInt(a.required(2)), CBool(a.required(3)),
                                                          CBool(a.required(4)), optional(a, 5), optionalText(a, 6)));
          }},
        E{"GetAllBusinessPartners", M, 3, [](R& r, Args&) { r.GetAllBusinessPartners(); return Variant(); }},
        E{"GetBusinessPartners", M, 1, [](R& r, Args&) { r.GetBusinessPartners(); return Variant(); }},
        E{"SetOneTimeBusinessPartner", M, 2, [](R& r, Args& a) {
              // Position 0 is the partner id and position 1 the flag; both are required.
              r.SetOneTimeBusinessPartner(CLng(a.required(0)), CBool(a.required(1)));
              // The setter returns nothing, so the caller gets an empty Variant.
              return Variant();
          }},
        E{"IsBusinessPartnerPresent", M, 2, [](R& r, Args& a) { return Variant(r.IsBusinessPartnerPresent(CStr(a.required(0)), CLng(a.required(1)))); }},
        E{"GetBusinessPartnerIDByBISID2", M, 2, [](R& r, Args& a) { return Variant(r.GetBusinessPartnerIDByBISID2(a.required(0), CInt(a.required(1)))); }},
        E{"GetSoldToAddress", M, 1, [](R& r, Args& a) { return recordset(r.GetSoldToAddress(optional(a, 0))); }},
        E{"GetSoldToAddressID", M, 1, [](R& r, Args& a) { return Variant(r.GetSoldToAddressID(optional(a, 0))); }},
        E{"GetSalesRepresentativeBPs", M, 1, [](R& r, Args& a) { return Variant(r.GetSalesRepresentativeBPs(CStr(a.required(0)))); }},
        E{"IsLinkedBP", M, 2, [](R& r, Args& a) { return Variant(r.IsLinkedBP(CStr(a.required(0)), CLng(a.required(1)))); }},
        E{"AddBPToBPGroup", M, 3, [](R& r, Args& a) {
              // Positions are partner id, group id and level, in the order of AddBPToBPGroup's
              // parameters.
              return Variant(r.AddBPToBPGroup(CLng(a.required(0)), CLng(a.required(1)), CLng(a.required(2))));
          }},
        E{"RemoveBPFromBPGroup", M, 2, [](R& r, Args& a) { return Variant(r.RemoveBPFromBPGroup(CLng(a.required(0)), CLng(a.required(1)))); }},
        E{"UpdateBusinessPartnerLevel", M, 3, [](R& r, Args& a) {
              // Same order as AddBPToBPGroup: partner id, group id, level.
              return Variant(r.UpdateBusinessPartnerLevel(CLng(a.required(0)), CLng(a.required(1)), CLng(a.required(2))));
          }},
        E{"GetBusinessPartnersbyBPGroup", M, 2, [](R& r, Args& a) {
              // The second position may be left out. The short-circuit means a missing value is
              // never converted and counts as false, which returns ids rather than names.
              return recordset(r.GetBusinessPartnersbyBPGroup(CLng(a.required(0)), !a.isMissing(1) && CBool(a[1])));
          }},
        E{"GetBPGroupsbyBusinessPartner", M, 2, [](R& r, Args& a) {
              // A missing second position counts as false, as for GetBusinessPartnersbyBPGroup.
              return recordset(r.GetBPGroupsbyBusinessPartner(CLng(a.required(0)), !a.isMissing(1) && CBool(a[1])));
          }},
        E{"isBusinessPartnerInBPGroup", M, 2, [](R& r, Args& a) { return Variant(r.isBusinessPartnerInBPGroup(CLng(a.required(0)), CLng(a.required(1)))); }},
        E{"GetCostCenters", M, 0, [](R& r, Args&) { return recordset(r.GetCostCenters()); }},
        E{"GetTaxNumber", M, 1, [](R& r, Args& a) { return Variant(r.GetTaxNumber(optional(a, 0))); }},
        E{"GetCountryName", M, 1, [](R& r, Args& a) { return Variant(r.GetCountryName(a.required(0))); }},
        // BusinessRules
        E{"Insert", M, 1, [](R& r, Args& a) { return objectOrNothing(r.Insert(record(a.required(0)))); }},
        E{"Update", M, 1, [](R& r, Args& a) { return objectOrNothing(r.Update(record(a.required(0)))); }},
        E{"GetInstance", M, 1, [](R& r, Args& a) { return r.GetInstance(a[0]); }},
        // IReferentialIntegrity
        E{"Exists", M, 3, [](R& r, Args& a) { return Variant(r.Exists(CStr(a.required(0)), a.required(1), a.required(2))); }},
        E{"BeforeDelete", M, 3, [](R& r, Args& a) { return Variant(r.BeforeDelete(CStr(a[0]), a[1], a[2])); }},
    });
    return table;
}

}  // namespace corvane
