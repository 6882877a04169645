#include "components/pellion/xmlimport/ColumnRanges.h"

#include "components/pellion/product/Util.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"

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

bool isGtin(const Variant& value)
{
    if (value.isNull() || value.isEmpty())
        return false;
    const std::string text = platform::CStr(value);
    if (text.empty() || text.size() > GtinWidth)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace pellion::xmlimport
