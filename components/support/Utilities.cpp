/*
 * Sorts one-dimensional Variant arrays in place, decodes URL-encoded form bodies and turns values
 * into SQL and LDAP literal texts. QuickSortPart tries a library sort on all-text or all-number
 * ranges whose order is unambiguous and falls back to the partition exchange otherwise.
 * RetrieveElementFromRequestFormCollection finds a field, cuts it at the next "&" and passes it
 * through UrlDecode, which hands each %XX escape to UrlCharDecode. dispatchTable exposes the
 * methods by name to late-bound callers, passing arrays and out values by reference.
 */
#include "components/support/Utilities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "components/support/ErrorHandling.h"
#include "components/support/General.h"
#include "components/support/ReplaceAll.h"
#include "platform/automation/AsciiText.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"

namespace support {

using namespace platform;

namespace {

std::string twoDigits(int v)
{
    char buf[8];
    // Pads to two digits for the date literals: 7 becomes "07", 12 stays "12".
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// a <= b and a >= b as the sort reads them: a comparison with Null is false.
bool lessEqual(const Variant& a, const Variant& b)
{
    auto c = Compare(a, b, CompareMode::Text);
    return c && *c <= 0;
}
bool greaterEqual(const Variant& a, const Variant& b)
{
    auto c = Compare(a, b, CompareMode::Text);
    return c && *c >= 0;
}

// Partition exchange with the range's first element as pivot. Recursing into the smaller
// side and looping over the larger keeps the stack shallow on any input.
void partitionSort(SafeArray& a, int32_t lower, int32_t upper)
{
    while (lower < upper) {
        // The pivot is held as a copy because the swaps may move the element it came from.
        Variant pivot = a.at(lower);
        int32_t i = lower, j = upper;
        while (true) {
            // i stops on an element that is not at most the pivot, j on one that is not at least
            // it; each is held inside the range ends.
            while (i < upper && lessEqual(a.at(i), pivot))
                ++i;
            while (j > lower && greaterEqual(a.at(j), pivot))
                --j;
            if (i >= j)
                break;
            std::swap(a.at(i), a.at(j));
            if (i >= j)
                break;
        }
        // Puts the pivot at j, between the two partitions, where it stays.
        std::swap(a.at(lower), a.at(j));
        // Example: lower 0, j 3, upper 10 recurses on 0..2 and loops on 4..10, so recursion depth
        // stays near log2 of the length.
        if (j - lower < upper - j) {
            if (lower < j - 1)
                partitionSort(a, lower, j - 1);
            lower = j + 1;
        } else {
            if (j + 1 < upper)
                partitionSort(a, j + 1, upper);
            upper = j - 1;
        }
    }
}

// When no two elements compare equal without being the same value, every correct sort
// gives the one order the partition exchange gives, so a library sort can do the work in
// n log n. Mixed kinds, Nulls and case variants keep the partition exchange.
bool sortedByLibrary(SafeArray& a, int32_t lower, int32_t upper)
{
    // Iterators into the array's storage offset by its lower bound: with lbound 1, range 2..4
    // covers stored items 1 to 3.
    auto first = a.items().begin() + (lower - a.lbound());
    auto last = a.items().begin() + (upper - a.lbound()) + 1;
    bool allText = std::all_of(first, last, [](const Variant& v) { return v.isString(); });
    bool allNumbers = std::all_of(first, last, [](const Variant& v) { return v.isNumber(); });
    // One Null, or text mixed with numbers, sends the range to the partition exchange; this also
    // keeps Null away from the dereferenced Compare below.
    if (!allText && !allNumbers)
        return false;
    std::vector<Variant> sorted(first, last);
    auto less = [](const Variant& x, const Variant& y) { return *Compare(x, y, CompareMode::Text) < 0; };
    std::sort(sorted.begin(), sorted.end(), less);
    // Neighbours that compare equal must be identical; "abc" and "ABC" compare equal in text mode
    // yet differ, so the function gives up before anything is written back.
    for (size_t k = 1; k < sorted.size(); ++k)
        if (!less(sorted[k - 1], sorted[k]) && !sorted[k - 1].identical(sorted[k]))
            return false;
    std::move(sorted.begin(), sorted.end(), first);
    return true;
}

}  // namespace

void Utilities::QuickSort(Variant& iData)
{
    SafeArray& a = iData.asArray();
    int32_t lower = a.lbound(1), upper = a.ubound(1);
    QuickSortPart(iData, static_cast<int16_t>(lower), static_cast<int16_t>(upper));
}

void Utilities::QuickSortPart(Variant& iData, int16_t lower, int16_t upper)
{
    SafeArray& a = iData.asArray();
    // Only one-dimensional arrays are sorted; any other shape raises subscript out of range.
    if (a.dims() != 1)
        raiseStandard(err::SubscriptOutOfRange);
    // Touch both ends first: a range outside the array fails before anything moves.
    (void)a.at(lower);
    (void)a.at(upper);
    // A one-element range, or a reversed range inside the array, is left as it is.
    if (lower >= upper)
        return;
    if (!sortedByLibrary(a, lower, upper))
        partitionSort(a, lower, upper);
}

std::string Utilities::UrlCharDecode(std::string_view escape)
{
    try {
        auto hex = hexDigitValue;
        // Exactly two hex digits are required; "4" or "4G" raises a type mismatch.
        if (escape.size() != 2 || hex(escape[0]) < 0 || hex(escape[1]) < 0)
            raiseStandard(err::TypeMismatch, "Omrial");
        // The byte is a character code of its own (U+0000 to U+00FF).
        return ChrW(hex(escape[0]) * 16 + hex(escape[1]));
    } catch (...) {
        Err_Raise("Omrial.Utilities.UrlCharDecode");
        throw;
    }
}

std::string Utilities::UrlDecode(std::string_view text)
{
    try {
        // Empty and one-character texts come back unchanged, without the '+' and '%' handling.
        if (text.size() <= 1)
            return std::string(text);
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '+') {
                out += ' ';
            } else if (c == '%') {
                // Example: "a%41+b" decodes %41 to the character of code 65 and '+' to a space; a
                // '%' with fewer than two characters after it raises through UrlCharDecode.
                out += UrlCharDecode(text.substr(i + 1, 2));
                i += 2;
            } else {
                out += c;
            }
        }
        return out;
    } catch (...) {
        Err_Raise("Omrial.Utilities.UrlDecode");
        throw;
    }
}

bool Utilities::RetrieveElementFromRequestFormCollection(std::string_view i_sRequestFormString,
                                                        std::string_view i_sPattern, Variant& o_sPatternValue)
{
    try {
        o_sPatternValue = Variant(std::string());
        // The pattern matches a whole field: at the start of the body or after "&", so
        // "id=" does not find the value of "userid=". A pattern that brings its own "&"
        // guards itself and may match anywhere.
        std::string pattern = LCase(i_sPattern);
        const bool anywhere = !i_sPattern.empty() && i_sPattern.front() == '&';
        std::string_view taken;
        // Example: in "userid=7&id=5" the pattern "id=" misses at 0, jumps past the "&" at 8,
        // matches at 9 and takes "5"; matching ignores case on both sides.
        for (size_t pos = 0; !i_sPattern.empty() && pos < i_sRequestFormString.size();) {
            if (LCase(i_sRequestFormString.substr(pos, i_sPattern.size())) == pattern) {
                taken = i_sRequestFormString.substr(pos + i_sPattern.size());
                // The value runs to the next "&" or the end of the body.
                taken = taken.substr(0, taken.find('&'));
                break;
            }
            // Without a leading "&" the search moves field by field; with one it moves a character
            // at a time.
            pos = anywhere ? pos : i_sRequestFormString.find('&', pos);
            if (pos == std::string_view::npos)
                break;
            ++pos;
        }
        std::string value = UrlDecode(taken);
        o_sPatternValue = Variant(value);
        // A missing field and a blank value both return false; the out value still holds the
        // decoded text.
        return !Trim(value).empty();
    } catch (...) {
        Err_Raise("Omrial.Utilities.RetrieveElementFromRequestFormCollection");
        throw;
    }
}

std::string Utilities::SQLEncodeStr(std::string_view i_sValue)
{
    std::string quoted;
    try {
        quoted = Gen_SqlQuote(i_sValue);
    } catch (...) {
        quoted.clear();
    }
    return "N'" + quoted + "'";
}

std::string Utilities::SQLEncodeStrForLIKE(std::string_view i_sValue)
{
    // The order matters: "[" is bracketed before "%" and "_" so their new brackets are not
    // bracketed again, and "*" becomes "%" last so the wildcard it yields stays unescaped.
    // Example: "50%*" gives N'50[%]%'.
    std::string s = replaceAll(i_sValue, "'", "''");
    s = replaceAll(s, "[", "[[]");
    s = replaceAll(s, "%", "[%]");
    s = replaceAll(s, "_", "[_]");
    s = replaceAll(s, "*", "%");
    return "N'" + s + "'";
}

std::string Utilities::SQLEncodeLng(int32_t i_lValue) { return std::to_string(i_lValue); }

std::string Utilities::SQLEncodeDbl(double i_fValue)
{
    // Example: when formatDouble yields "0.25" for -0.25, the leading zero is dropped and the
    // result is "-.25"; a value that is not negative gets a space in place of the sign.
    std::string digits = formatDouble(std::fabs(i_fValue));
    if (digits.rfind("0.", 0) == 0)
        digits.erase(0, 1);
    return (i_fValue < 0 ? "-" : " ") + digits;
}

std::string Utilities::SQLEncodeDate(const Variant& i_dValue)
{
    DateParts p = splitDate(CDate(i_dValue));
    // An ODBC date escape with month and day padded: month 3 and day 7 give "-03-07" after the
    // year.
    return "{d '" + std::to_string(p.year) + "-" + twoDigits(p.month) + "-" + twoDigits(p.day) + "'}";
}

std::string Utilities::SQLEncodeDateTime(const Variant& i_dValue)
{
    DateParts p = splitDate(CDate(i_dValue));
    // The ODBC timestamp escape; hour, minute and second are padded the same way.
    return "{ts '" + std::to_string(p.year) + "-" + twoDigits(p.month) + "-" + twoDigits(p.day) + " " +
           twoDigits(p.hour) + ":" + twoDigits(p.minute) + ":" + twoDigits(p.second) + "'}";
}

std::string Utilities::LDAPEncodeStr(std::string_view i_sValue)
{
    // The backslash is escaped first, so the backslashes added by the later steps are not escaped
    // again.
    std::string s = replaceAll(i_sValue, "\\", "\\5c");
    s = replaceAll(s, "*", "\\2a");
    s = replaceAll(s, "(", "\\28");
    s = replaceAll(s, ")", "\\29");
    s = replaceAll(s, "'", "\\27");
    return replaceAll(s, std::string_view("\0", 1), "\\00");
}

std::string Utilities::LDAPEncodeStrForSearch(std::string_view i_sValue)
{
    std::string s(i_sValue);
    // Repeated until no run is left: one pass turns "***" into "**", the next into "*". The
    // remaining "*" stays a wildcard, unlike in LDAPEncodeStr.
    while (s.find("**") != std::string::npos)
        s = replaceAll(s, "**", "*");
    s = replaceAll(s, "\\", "\\5c");
    s = replaceAll(s, "(", "\\28");
    s = replaceAll(s, ")", "\\29");
    s = replaceAll(s, "'", "\\27");
    return replaceAll(s, std::string_view("\0", 1), "\\00");
}

const DispatchTable& Utilities::dispatchTable() const
{
    using E = DispatchTable::Entry<Utilities>;
    auto text = [](const Variant& v) { return CStr(v); };
    // Built once on the first call and shared by all instances; each entry gives the name, call
    // kind, argument count and the adapter that converts the Variant arguments.
    static const DispatchTable t = DispatchTable::of<Utilities>({
        E{"QuickSort", InvokeKind::Method, 1,
          [](Utilities& u, Args& a) {
              // a.ref hands over the caller's own Variant, so the caller sees the sorted array.
              u.QuickSort(a.ref(0));
              return Variant();
          }},
        E{"QuickSortPart", InvokeKind::Method, 3,
          [](Utilities& u, Args& a) {
              u.QuickSortPart(a.ref(0), CInt(a.required(1)), CInt(a.required(2)));
              return Variant();
          }},
        E{"RetrieveElementFromRequestFormCollection", InvokeKind::Method, 3,
          [=](Utilities& u, Args& a) {
              // The third argument is also passed by reference and receives the decoded value.
              return Variant(u.RetrieveElementFromRequestFormCollection(text(a[0]), text(a[1]), a.ref(2)));
          }},
        E{"SQLEncodeStr", InvokeKind::Method, 1, [=](Utilities& u, Args& a) { return Variant(u.SQLEncodeStr(text(a[0]))); }},
        E{"SQLEncodeStrForWHERE", InvokeKind::Method, 1,
          [=](Utilities& u, Args& a) { return Variant(u.SQLEncodeStrForWHERE(text(a[0]))); }},
        E{"SQLEncodeStrForJOIN", InvokeKind::Method, 1,
          [=](Utilities& u, Args& a) { return Variant(u.SQLEncodeStrForJOIN(text(a[0]))); }},
        E{"SQLEncodeStrForLIKE", InvokeKind::Method, 1,
          [=](Utilities& u, Args& a) { return Variant(u.SQLEncodeStrForLIKE(text(a[0]))); }},
        E{"SQLEncodeLng", InvokeKind::Method, 1, [](Utilities& u, Args& a) { return Variant(u.SQLEncodeLng(CLng(a[0]))); }},
        E{"SQLEncodeDbl", InvokeKind::Method, 1, [](Utilities& u, Args& a) { return Variant(u.SQLEncodeDbl(CDbl(a[0]))); }},
        E{"SQLEncodeByte", InvokeKind::Method, 1,
          [](Utilities& u, Args& a) { return Variant(u.SQLEncodeByte(CByte(a[0]))); }},
        E{"SQLEncodeDate", InvokeKind::Method, 1, [](Utilities& u, Args& a) { return Variant(u.SQLEncodeDate(a[0])); }},
        E{"LDAPEncodeStr", InvokeKind::Method, 1,
          [=](Utilities& u, Args& a) { return Variant(u.LDAPEncodeStr(text(a[0]))); }},
        E{"LDAPEncodeStrForSearch", InvokeKind::Method, 1,
          [=](Utilities& u, Args& a) { return Variant(u.LDAPEncodeStrForSearch(text(a[0]))); }},
        E{"SQLEncodeDateTime", InvokeKind::Method, 1,
          [](Utilities& u, Args& a) { return Variant(u.SQLEncodeDateTime(a[0])); }},
    });
    return t;
}

}  // namespace support
