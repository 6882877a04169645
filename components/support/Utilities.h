// Utilities: stateless encoders that turn values into SQL Server literals and LDAP filter
// values, a sort of a Variant array in place, and a field lookup in a URL-encoded form
// body. The page toolkit publishes it as "Omrial.Utilities"; the table writers use it.
#pragma once

#include <string>
#include <string_view>

#include "platform/automation/Object.h"
#include "platform/automation/Variant.h"

namespace support {

class Utilities : public platform::Object {
public:
    static constexpr const char* ProgID = "Omrial.Utilities";
    static constexpr const char* ClassID = "{209B6011-9B3D-498F-9D5B-5DB877462DB4}";

    std::string className() const override { return "Utilities"; }
    const platform::DispatchTable& dispatchTable() const override;

    // Sorts the first dimension of the array ascending, comparing as text without case.
    void QuickSort(platform::Variant& iData);
    void QuickSortPart(platform::Variant& iData, int16_t lower, int16_t upper);
    bool RetrieveElementFromRequestFormCollection(std::string_view i_sRequestFormString, std::string_view i_sPattern,
                                                  platform::Variant& o_sPatternValue);
    std::string SQLEncodeStr(std::string_view i_sValue);
    std::string SQLEncodeStrForWHERE(std::string_view i_sValue) { return SQLEncodeStr(i_sValue); }
    std::string SQLEncodeStrForJOIN(std::string_view i_sValue) { return SQLEncodeStr(i_sValue); }
    std::string SQLEncodeStrForLIKE(std::string_view i_sValue);
    std::string SQLEncodeLng(int32_t i_lValue);
    std::string SQLEncodeDbl(double i_fValue);
    std::string SQLEncodeByte(uint8_t i_btValue) { return SQLEncodeLng(i_btValue); }
    std::string SQLEncodeDate(const platform::Variant& i_dValue);
    std::string LDAPEncodeStr(std::string_view i_sValue);
    std::string LDAPEncodeStrForSearch(std::string_view i_sValue);
    std::string SQLEncodeDateTime(const platform::Variant& i_dValue);

private:
    std::string UrlDecode(std::string_view text);
    std::string UrlCharDecode(std::string_view escape);
};

}  // namespace support
