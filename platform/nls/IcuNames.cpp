// ICU answers the same as Windows for these texts in the supported locales, except where
// the locale table names its own value.
#include "platform/nls/IcuNames.h"

#include <map>
#include <memory>
#include <mutex>

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

namespace platform::nls {
namespace {

// ICU strings are UTF-16 and toUTF8String appends its result, so the conversion writes into a
// fresh empty string to get exactly the converted text.
std::string utf8(const icu::UnicodeString& s)
{
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Fills the N slots of `to` from ICU's list, starting at index `first`. A slot is left as it was
// (empty on a new IcuNames) when the list is null or runs out. This way a short list gives empty
// names instead of a read past its end. Example: a weekday list with count 8 and first 1 copies
// entries 1..7 into slots 0..6.
template <size_t N>
void copyNames(std::array<std::string, N>& to, const icu::UnicodeString* from, int32_t count, int32_t first)
{
    for (size_t i = 0; i < N; ++i) {
        int32_t k = first + static_cast<int32_t>(i);
        if (from && k < count)
            to[i] = utf8(from[k]);
    }
}

// A value the locale row gives itself wins over ICU's value. Everything else is read from ICU,
// with names shown in English.
std::unique_ptr<IcuNames> readNames(const LocaleRow& row)
{
    auto names = std::make_unique<IcuNames>();
    UErrorCode status = U_ZERO_ERROR;
    // An unparseable tag falls back to the root locale, so every later ICU call still gets a valid
    // locale.
    icu::Locale locale = icu::Locale::forLanguageTag(row.name, status);
    if (U_FAILURE(status))
        locale = icu::Locale::getRoot();
    // One buffer is reused for both display names; each result is converted to UTF-8 before the
    // next call writes into it.
    icu::UnicodeString text;
    names->englishLanguage = row.englishLanguage ? row.englishLanguage
                                                 : utf8(locale.getDisplayLanguage(icu::Locale::getEnglish(), text));
    names->englishCountry = row.englishCountry ? row.englishCountry
                                               : utf8(locale.getDisplayCountry(icu::Locale::getEnglish(), text));
    names->isoLanguage = locale.getLanguage();
    names->isoCountry = locale.getCountry();
    if (row.intlSymbol) {
        names->intlSymbol = row.intlSymbol;
    } else {
        // Four units leave room for the three-letter ISO code plus a terminator. Any other length
        // or a failure leaves intlSymbol empty.
        UChar code[4] = {};
        // ICU calls do nothing when the status already holds a failure, so it is reset before each
        // independent call.
        status = U_ZERO_ERROR;
        int32_t len = ucurr_forLocale(locale.getName(), code, 4, &status);
        if (U_SUCCESS(status) && len == 3)
            names->intlSymbol = utf8(icu::UnicodeString(code, len));
    }

    status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(locale, status);
    if (U_SUCCESS(status)) {
        using S = icu::DateFormatSymbols;
        int32_t n = 0;
        // The stand-alone wide forms are the month names. The format-context forms are those used
        // inside a date, kept separately as monthsGenitive.
        const icu::UnicodeString* list = symbols.getMonths(n, S::STANDALONE, S::WIDE);
        copyNames(names->months, list, n, 0);
        list = symbols.getMonths(n, S::FORMAT, S::WIDE);
        copyNames(names->monthsGenitive, list, n, 0);
        list = symbols.getMonths(n, S::STANDALONE, S::ABBREVIATED);
        copyNames(names->abbrevMonths, list, n, 0);
        // ICU indexes weekdays by calendar day numbers 1..7, starting with Sunday, so copying from
        // index 1 puts Sunday in days[0].
        list = symbols.getWeekdays(n, S::STANDALONE, S::WIDE);  // [0] is unused
        copyNames(names->days, list, n, 1);
        list = symbols.getWeekdays(n, S::STANDALONE, S::ABBREVIATED);
        copyNames(names->abbrevDays, list, n, 1);
        // Index 1 is the current era of the Gregorian calendar. The n > 1 check guards against a
        // shorter list.
        const icu::UnicodeString* eras = symbols.getEraNames(n);
        if (eras && n > 1)
            names->era = utf8(eras[1]);
        eras = symbols.getEras(n);
        if (eras && n > 1)
            names->eraShort = utf8(eras[1]);
    }
    return names;
}

}  // namespace

// The map and its unique_ptrs live for the whole process, and the mutex serialises lookup and the
// first read. Each LCID is therefore read from ICU once, and the returned reference stays valid
// after later insertions.
const IcuNames& icuNames(const LocaleRow& row)
{
    static std::mutex lock;
    static std::map<uint16_t, std::unique_ptr<IcuNames>> cache;
    std::lock_guard<std::mutex> guard(lock);
    // The first lookup for an LCID inserts an empty pointer, which the null check then fills.
    auto& slot = cache[row.lcid];
    if (!slot)
        slot = readNames(row);
    return *slot;
}

}  // namespace platform::nls
