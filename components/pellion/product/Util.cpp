// Util: date checks through the page toolkit's locale-aware parser.
#include "components/pellion/product/Util.h"

#include "components/support/ErrorHandling.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Variant.h"

namespace pellion {

namespace {
// One object per thread, kept for the thread's lifetime, so threads never share it.
thread_local platform::ObjectPtr t_dataFunctions;
}

platform::ObjectPtr GetDataFunctions()
{
    try {
        // Created lazily on the first call on each thread; a failed creation leaves it empty, so
        // the next call tries again.
        if (!t_dataFunctions)
            t_dataFunctions = platform::CreateObject("Omrial.DataFunctions");
        return t_dataFunctions;
    } catch (...) {
        support::Err_Raise("Pellion.UtilGetDataFunctions");
        throw;
    }
}

bool IsValidDate(const std::string& text, int32_t localeId)
{
    try {
        // The parser answers null for a text that is no date in that locale; any other result
        // counts as a date.
        return !GetDataFunctions()->call("ConvertDateString", text, localeId).isNull();
    } catch (...) {
        support::Err_Raise("Pellion.UtilIsValidDate");
        throw;
    }
}

bool IsValidUSDate(const std::string& text)
{
    try {
        return IsValidDate(text, 1033);
    } catch (...) {
        support::Err_Raise("Pellion.UtilIsValidUSDate");
        throw;
    }
}

}  // namespace pellion
