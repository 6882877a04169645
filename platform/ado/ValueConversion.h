// ValueConversion: between automation Variants and stored values, by ADO type.
//
// The storage rules every provider shares: dates as ISO 8601 text ("YYYY-MM-DD
// HH:MM:SS", with ".fff" when there are milliseconds), Booleans as 1 and 0, currency and
// numeric values as exact decimal text (never through binary floating point), texts as
// UTF-8. Reading turns a stored value back into the Variant type of the column's ADO
// type: Date for timestamps, Boolean for bits, Currency for money and for numerics with
// up to four decimals (Double for more), Long/Integer for integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ado/Provider.h"
#include "platform/ado/StoredValue.h"
#include "platform/automation/Variant.h"

namespace platform::ado {

// The typed Variant of a stored value in a column.
Variant typedValue(const ColumnInfo& column, const StoredView& stored);

// typedValue into an existing Variant, reusing its text buffer (rows read one by one).
void assignTypedValue(Variant& target, const ColumnInfo& column, const StoredView& stored);

// The value a caller assigns, converted to the column's Variant type; raises a type
// mismatch naming the field when it does not convert.
Variant coerceForColumn(const Variant& value, const ColumnInfo& column);

// The stored form of a value for a column (or parameter) of the given ADO type.
// numericScale applies to adNumeric/adDecimal (-1: as exact as the value is).
StoredValue storedValue(const Variant& value, DataTypeEnum type, int numericScale = -1);

// True for the bounded text types whose DefinedSize limits the length.
bool isBoundedText(DataTypeEnum type);
// True for the types that hold text.
bool isTextType(DataTypeEnum type);
// Raises "String or binary data would be truncated." when a text is longer (in UTF-16
// code units) than the size.
void checkLength(const Variant& value, DataTypeEnum type, int32_t definedSize, std::string_view what);
// False where checkLength would raise.
bool fitsLength(const Variant& value, DataTypeEnum type, int32_t definedSize);

// ISO 8601 text of an automation date and back.
std::string isoDateText(Date d);
std::optional<Date> parseIsoDate(std::string_view text);

// Exact decimal text of a number rounded half away from zero to `scale` decimals
// (scale < 0 keeps every decimal); nullopt when the text is no number.
std::optional<std::string> decimalText(std::string_view number, int scale);
// Exact Currency of a decimal text; nullopt when it is no number or out of range.
std::optional<Currency> currencyFromText(std::string_view number);

}  // namespace platform::ado
