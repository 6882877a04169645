/*
 * Answers locale questions for late-bound callers. GetSystemLocaleIDs empties the calling thread's
 * list, lets the system enumeration refill it through EnumLocalesProc, and copies the result into
 * an array of Longs. The name and currency getters each read one locale item, and the currency
 * getters replace it with fixed euro values when IsEuroLocale matches the whole identifier. The
 * dispatch table routes each method name to its member with its argument count.
 */
#include "components/corvane/currency/Locale.h"

#include "components/corvane/currency/EnumLocales.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/SafeArray.h"
#include "platform/automation/Text.h"
#include "platform/nls/Nls.h"

namespace corvane {

using platform::Variant;
namespace nls = platform::nls;

namespace {

// The locale's item as it fits a buffer of 255 characters with its NUL; "" on failure.
std::string localeInfo(int32_t locale, nls::LCTYPE type)
{
    try {
        auto text = nls::GetLocaleInfo(static_cast<nls::LCID>(locale), type);
        // Len plus the NUL must fit 255 characters: 254 characters pass and 255 answer "".
        if (!text || platform::Len(*text) + 1 > 255)
            return "";
        // Anything from the first embedded NUL on is dropped.
        return text->substr(0, text->find('\0'));
    } catch (const std::exception&) {
        // A throwing lookup is folded into "" so that no getter raises.
        return "";
    }
}

}  // namespace

Variant Locale::GetSystemLocaleIDs()
{
    auto& list = LocaleList();
    // The list is thread_local and outlives the call, so without this a second call on the same
    // thread would return every identifier twice.
    list.clear();
    // A false answer from EnumLocalesProc ends the enumeration, so the array then holds only the
    // identifiers read before it.
    nls::EnumSystemLocales(EnumLocalesProc, nls::LCID_SUPPORTED);
    std::vector<Variant> items;
    items.reserve(list.size());
    for (int32_t id : list)
        items.emplace_back(id);
    return Variant(platform::SafeArray::vector(std::move(items)));
}

std::string Locale::GetCountryName(int32_t i_lLocaleID) { return localeInfo(i_lLocaleID, nls::LOCALE_SENGCOUNTRY); }

std::string Locale::GetLanguageName(int32_t i_lLocaleID) { return localeInfo(i_lLocaleID, nls::LOCALE_SENGLANGUAGE); }

std::string Locale::GetCurrencySymbol(int32_t i_lLocaleID)
{
    // The euro test comes first, so a listed locale never reaches the system's currency item.
    return IsEuroLocale(i_lLocaleID) ? GetEuroSymbol() : localeInfo(i_lLocaleID, nls::LOCALE_SCURRENCY);
}

std::string Locale::GetEuroSymbol() { return "\u20AC"; }

std::string Locale::GetCurrencyName(int32_t i_lLocaleID)
{
    return IsEuroLocale(i_lLocaleID) ? GetEuroName() : localeInfo(i_lLocaleID, nls::LOCALE_SINTLSYMBOL);
}

std::string Locale::GetEuroName() { return "EUR"; }

bool Locale::IsEuroLocale(int32_t i_lLocaleID)
{
    // The whole identifier counts: sort or other high bits make it no euro locale.
    switch (i_lLocaleID) {
    case 0x0403: case 0x0407: case 0x0408: case 0x040A: case 0x040B: case 0x040C: case 0x0410: case 0x0413:
    case 0x042D: case 0x080C: case 0x0813: case 0x0816: case 0x081D: case 0x0C07: case 0x0C0A: case 0x1007:
    case 0x140C: case 0x1809:
        return true;
    default:
        return false;
    }
}

const platform::DispatchTable& Locale::dispatchTable() const
{
    using E = platform::DispatchTable::Entry<Locale>;
    using R = Locale;
    using platform::Args;
    using platform::CLng;
    const auto M = platform::InvokeKind::Method;
    // Built once on first use and shared by every instance.
    static const platform::DispatchTable table = platform::DispatchTable::of<Locale>({
        E{"GetSystemLocaleIDs", M, 0, [](R& r, Args&) { return r.GetSystemLocaleIDs(); }},
        E{"GetCountryName", M, 1, [](R& r, Args& a) { return Variant(r.GetCountryName(CLng(a.required(0)))); }},
        E{"GetLanguageName", M, 1, [](R& r, Args& a) { return Variant(r.GetLanguageName(CLng(a.required(0)))); }},
        E{"GetCurrencySymbol", M, 1, [](R& r, Args& a) { return Variant(r.GetCurrencySymbol(CLng(a.required(0)))); }},
        E{"GetEuroSymbol", M, 0, [](R& r, Args&) { return Variant(r.GetEuroSymbol()); }},
        E{"GetCurrencyName", M, 1, [](R& r, Args& a) { return Variant(r.GetCurrencyName(CLng(a.required(0)))); }},
        E{"GetEuroName", M, 0, [](R& r, Args&) { return Variant(r.GetEuroName()); }},
        E{"IsEuroLocale", M, 1, [](R& r, Args& a) { return Variant(r.IsEuroLocale(CLng(a.required(0)))); }},
    });
    return table;
}

}  // namespace corvane
