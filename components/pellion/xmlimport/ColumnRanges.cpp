#include "components/pellion/xmlimport/ColumnRanges.h"

#include "components/pellion/product/Util.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/automation/Text.h"

namespace pellion::xmlimport {

using platform::Variant;

namespace {
constexpr size_t GtinWidth = 20;
}

bool fitsInt(const Variant& value)
{
    if (value.isNull() || !platform::IsNumeric(value))
        return false;
    try {
        platform::CLng(value);
        return true;
    } catch (const platform::Error&) {
        return false;
    }
}

bool fitsMoney(const Variant& value)
{
    if (value.isNull() || !platform::IsNumeric(value))
        return false;
    try {
        platform::CCur(value);
        return true;
    } catch (const platform::Error&) {
        return false;
    }
}

bool fitsDateTime(const std::string& usDate)
{
    Variant date = GetDataFunctions()->call("ConvertDateString", usDate, int32_t(1033));
    if (date.type() != platform::vbDate)
        return false;
    int year = platform::Year(date.asDate());
    return year >= 1753 && year <= 9999;
}

std::optional<std::string> gtinOf(const Variant& value)
{
    if (value.isNull() || value.isEmpty())
        return std::nullopt;
    const std::string text = platform::Trim(platform::CStr(value));
    if (text.empty() || text.size() > GtinWidth)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    return text;
}

bool isGtin(const Variant& value) { return gtinOf(value).has_value(); }

}  // namespace pellion::xmlimport
