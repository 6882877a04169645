// The small pieces the product and import sources share: field access on a recordset,
// quoted texts and numbers for SQL, and the error a refused reference raises.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "components/support/General.h"
#include "platform/ado/AdoEnums.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Variant.h"

namespace pellion {

// Raised when a reference check refuses a write or a delete.
constexpr int32_t eReferenceRefused = static_cast<int32_t>(0x80040007);

inline const platform::Variant& field(platform::ado::Recordset& rs, const char* name)
{
    return rs.GetFields()->Item(std::string_view(name))->Value();
}

inline void setField(platform::ado::Recordset& rs, const std::string& name, const platform::Variant& value)
{
    rs.GetFields()->Item(std::string_view(name))->setValue(value);
}

// Closed and released without raising; for error paths and cleanup.
inline void closeQuietly(std::shared_ptr<platform::ado::Recordset>& rs) noexcept
{
    try {
        if (rs && rs->State() == platform::ado::adStateOpen)
            rs->Close();
    } catch (...) {
    }
    rs.reset();
}

// A text as an N'...' literal.
inline std::string quoted(const std::string& text) { return "N'" + support::Gen_SqlQuote(text) + "'"; }

// A value as a whole number; anything that is none fails with a type mismatch.
inline std::string number(const platform::Variant& value) { return std::to_string(platform::CLng(value)); }

// A code column's text: Null and Empty become the empty text.
inline std::string codeText(const platform::Variant& code)
{
    return code.isNull() || code.isEmpty() ? std::string() : platform::CStr(code);
}

// The elements of an array argument; anything else is a type mismatch.
inline const platform::SafeArray& arrayOf(const platform::Variant& v)
{
    if (!v.isArray())
        platform::raiseStandard(platform::err::TypeMismatch, "Pellion");
    return v.asArray();
}

}  // namespace pellion
