// CorvaneError: the error numbers Corvane's classes raise, each the component-error base
// 0x80040000 plus an offset in Corvane's block that begins at 100.
#pragma once

#include <cstdint>

namespace corvane {

enum CorvaneError : int32_t {
    MissingCurrencyCode = static_cast<int32_t>(0x80040065),
    MissingCurrencyName = static_cast<int32_t>(0x80040066),
    MissingHomeCurrency = static_cast<int32_t>(0x80040067),
    MissingEuroCurrency = static_cast<int32_t>(0x80040068),
    MissingEPC = static_cast<int32_t>(0x80040069),
    MissingDecimals = static_cast<int32_t>(0x8004006A),
    MissingLocaleID = static_cast<int32_t>(0x8004006B),
    InvalidDecimals = static_cast<int32_t>(0x8004006C),
    InvalidLocaleID = static_cast<int32_t>(0x8004006D),
    DuplicateHomeCurrency = static_cast<int32_t>(0x8004006E),
    DuplicateEuroCurrency = static_cast<int32_t>(0x8004006F),
    MissingEffectiveDate = static_cast<int32_t>(0x80040070),
    MissingRateFactor = static_cast<int32_t>(0x80040071),
    InvalidEPCRate = static_cast<int32_t>(0x80040072),
    InvalidNonEPCRate = static_cast<int32_t>(0x80040073),
    CurrencyNotFound = static_cast<int32_t>(0x80040074),
    UnexpectedGetHomeCurrency = static_cast<int32_t>(0x80040075),
    UnexpectedGetEuroCurrency = static_cast<int32_t>(0x80040076),
    UnexpectedGetCurrency = static_cast<int32_t>(0x80040077),
    UnexpectedAddCurrency = static_cast<int32_t>(0x80040078),
    UnexpectedUpdateCurrency = static_cast<int32_t>(0x80040079),
    UnexpectedDeleteCurrency = static_cast<int32_t>(0x8004007A),
    UnexpectedGetCurrencyRate = static_cast<int32_t>(0x8004007B),
    UnexpectedAddCurrencyRate = static_cast<int32_t>(0x8004007C),
    UnexpectedUpdateCurrencyRate = static_cast<int32_t>(0x8004007D),
    UnexpectedDeleteCurrencyRate = static_cast<int32_t>(0x8004007E),
    CurrencyRateNotFound = static_cast<int32_t>(0x8004007F),
    ReferentialDelete = static_cast<int32_t>(0x80040080),
    ReferentialInsert = static_cast<int32_t>(0x80040081),
    InvalidEffectiveDate = static_cast<int32_t>(0x80040082),
    InvalidExpiryDate = static_cast<int32_t>(0x80040083),
    EffectiveDateRange = static_cast<int32_t>(0x80040084),
    ExpiryDateRange = static_cast<int32_t>(0x80040085),
    EuroRateNotDefined = static_cast<int32_t>(0x80040086),
    EuroRateNotDefinedForHomeCurrency = static_cast<int32_t>(0x80040087),
    BusinessPartnerNotFound = static_cast<int32_t>(0x80040088),
    AddressNotFound = static_cast<int32_t>(0x80040089),
    UnknownUserType = static_cast<int32_t>(0x8004008A),
    HomeRateNotDefined = static_cast<int32_t>(0x8004008B),
    UnexpectedGetCurrencyAsDict = static_cast<int32_t>(0x8004008C),
};

// The source of an error Corvane raises straight to its caller, outside any handler.
inline constexpr const char* CorvaneSource = "Corvane";

// Whether a number is one of the members above.
constexpr bool isCorvaneError(int32_t number)
{
    return number >= MissingCurrencyCode && number <= UnexpectedGetCurrencyAsDict;
}

}  // namespace corvane
