// Conversions and comparisons of Variants by the automation rules: the C* conversion
// functions, TypeName/VarType, the Is* tests and the comparison operators.
//
// The process locale is English (United States): "." is the decimal separator, dates
// read and print as month/day/year, as the components have always run.
#pragma once

#include <optional>
#include <string>

#include "platform/automation/Variant.h"

namespace platform {

enum class CompareMode { Binary = 0, Text = 1 };

// Each raises type mismatch (13) for a value it cannot convert, invalid use of Null (94)
// for Null, and overflow (6) for a number out of range. Integer conversions round half
// to even (CLng(2.5) = 2, CLng(3.5) = 4).
std::string CStr(const Variant& v);
int32_t CLng(const Variant& v);
int16_t CInt(const Variant& v);
uint8_t CByte(const Variant& v);
double CDbl(const Variant& v);
float CSng(const Variant& v);
Currency CCur(const Variant& v);
Date CDate(const Variant& v);
bool CBool(const Variant& v);

// The value an object stands for in an expression: its default member (dispid 0) read
// as a property, followed while that answers an object. Nothing raises 91; an object
// without a default member raises 13, one whose default member needs arguments 450.
// Values that are no objects come back unchanged.
Variant DefaultValue(const Variant& v);

// "Empty", "Null", "Integer", "Long", "Single", "Double", "Currency", "Date", "String",
// "Boolean", "Byte", "Error", "Nothing", the object's class name, "Variant()" for arrays ("Byte()" packed).
std::string TypeName(const Variant& v);
int VarType(const Variant& v);

bool IsNumeric(const Variant& v);
bool IsDate(const Variant& v);
inline bool IsEmpty(const Variant& v) { return v.isEmpty(); }
inline bool IsNull(const Variant& v) { return v.isNull(); }
inline bool IsObject(const Variant& v) { return v.isObject(); }
inline bool IsArray(const Variant& v) { return v.isArray(); }
inline bool IsMissing(const Variant& v) { return v.isMissing(); }

// Comparison of two Variants as the comparison operators do: Null on either side gives
// no answer (nullopt); numbers compare by value, texts by the compare mode, Empty counts
// as 0 or "". Result <0, 0, >0.
std::optional<int> Compare(const Variant& a, const Variant& b, CompareMode mode = CompareMode::Binary);
// a = b as a condition: false when either side is Null.
bool Equals(const Variant& a, const Variant& b, CompareMode mode = CompareMode::Binary);

// The & operator: Null counts as "", the result is Null only when both sides are Null.
Variant Concat(const Variant& a, const Variant& b);

// Parses a number the way CDbl reads a text (blanks around, sign, decimals, exponent,
// &H/&O prefixes); nullopt when the text is no number.
std::optional<double> parseNumber(std::string_view text);

// Text of a double as automation prints it: up to 15 significant digits, no trailing
// zeros, exponent form (1E+16, 1E-05) where the plain form would need more digits.
std::string formatDouble(double value, int significantDigits = 15);

// Half-to-even rounding to an integer, as the integer conversions round.
double roundHalfEven(double value);

}  // namespace platform
