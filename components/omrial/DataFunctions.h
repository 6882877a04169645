// DataFunctions: dates and numbers to text and back by a Windows locale identifier given
// with each call, checks against optional bounds, and a few locale facts.
//
// Holds no state. The conversions never raise: a value that does not convert answers
// Null, a check that cannot be made answers False. Locale data comes from platform/nls,
// never from the machine's locale.
#pragma once

#include <cstdint>
#include <string>

#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace omrial {

class DataFunctions : public platform::Object {
public:
    static constexpr const char* ProgID = "Omrial.DataFunctions";
    static constexpr const char* ClassID = "{66EF21CA-6A88-4D16-B416-C5CEFF675F7F}";

    std::string className() const override { return "DataFunctions"; }
    const platform::DispatchTable& dispatchTable() const override;

    // The date a text denotes in the locale's short-date order and separator, or Null.
    platform::Variant ConvertDateString(const platform::Variant& i_vDateString, const platform::Variant& i_vLocaleID);
    platform::Variant ConvertFloatString(const platform::Variant& i_vDoubleString, const platform::Variant& i_vLocaleID);
    platform::Variant ConvertNumberString(const platform::Variant& i_vLongString, const platform::Variant& i_vLocaleID);
    platform::Variant DateTime(platform::Date i_dDateValue, const platform::Variant& i_vLocaleID, bool i_bWithTime = false);
    // The month counts from 0, as Java's calendar counts it.
    platform::Variant DateFromJava(int32_t i_lYear, int32_t i_lMonth, int32_t i_lDay, const platform::Variant& i_vLocaleID);
    platform::Variant Float(double i_fDoubleValue, const platform::Variant& i_vLocaleID);
    platform::Variant FloatEx(double i_fDoubleValue, const platform::Variant& i_vLocaleID,
                              const platform::Variant& i_vNumDecimals = platform::Variant::missing());
    platform::Variant Number(int32_t i_lLongValue, const platform::Variant& i_vLocaleID);

    bool ValidateDateTime(const platform::Variant& i_vDateValue,
                          const platform::Variant& i_vMinDateValue = platform::Variant::missing(),
                          const platform::Variant& i_vMaxDateValue = platform::Variant::missing());
    bool ValidateFloat(const platform::Variant& i_vDoubleValue,
                       const platform::Variant& i_vMinDoubleValue = platform::Variant::missing(),
                       const platform::Variant& i_vMaxDoubleValue = platform::Variant::missing());
    bool ValidateNumber(const platform::Variant& i_vLongValue,
                        const platform::Variant& i_vMinLongValue = platform::Variant::missing(),
                        const platform::Variant& i_vMaxLongValue = platform::Variant::missing());

    std::string GetCurrencySymbol(int32_t i_lLocaleID);
    std::string GetEuroSymbol();
    std::string GetDateSeparator(int32_t i_lLocaleID);
    // 0 month-day-year, 1 day-month-year, 2 year-month-day; an unknown locale raises 13.
    int32_t GetShortDateFormatOrdering(int32_t i_lLocaleID);
    std::string GetThousandSeparator(int32_t i_lLocaleID);
    std::string GetDecimalSeparator(int32_t i_lLocaleID);
};

}  // namespace omrial
