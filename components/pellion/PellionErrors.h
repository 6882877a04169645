// The error numbers of Pellion and the error its classes raise without a failure of
// their own: a retired operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "components/support/ErrorHandling.h"

namespace pellion {

// PellionErrors: the component's own error numbers.
namespace perr {
constexpr int32_t eProductNotFound = static_cast<int32_t>(0x800400C8);
constexpr int32_t ePropertyNotFound = static_cast<int32_t>(0x800400C9);
constexpr int32_t ePropertyGroupNotFound = static_cast<int32_t>(0x800400CA);
constexpr int32_t eUnitNotFound = static_cast<int32_t>(0x800400CB);
constexpr int32_t eCatalogNotFound = static_cast<int32_t>(0x800400CC);
constexpr int32_t eContractNotFound = static_cast<int32_t>(0x800400CD);
constexpr int32_t eCommodityNotFound = static_cast<int32_t>(0x800400CE);
constexpr int32_t eUNSPSCCodeNotFound = static_cast<int32_t>(0x800400CF);
constexpr int32_t eProductIdNotFound = static_cast<int32_t>(0x800400D0);
constexpr int32_t eGTINNumberNotFound = static_cast<int32_t>(0x800400D1);
constexpr int32_t eBuyerIdNotFound = static_cast<int32_t>(0x800400D2);
constexpr int32_t ePartNumberNotFound = static_cast<int32_t>(0x800400D3);
constexpr int32_t eProductCategoryNotFound = static_cast<int32_t>(0x800400D4);
constexpr int32_t eUnableToLoadXML = static_cast<int32_t>(0x800400D5);
constexpr int32_t eHazardousClassNotFound = static_cast<int32_t>(0x800400D6);
}  // namespace perr

// A retired operation: error -1 wrapped, logged and raised with `method` as the method
// text of the layered error and the optional information line.
[[noreturn]] void raiseRetired(std::string_view method, const support::Info& info = std::nullopt);

}  // namespace pellion
