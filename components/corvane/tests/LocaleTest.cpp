// Locale: the supported locales, their names and currencies, and the euro locales.
#include <gtest/gtest.h>

#include <thread>

#include "components/corvane/currency/EnumLocales.h"
#include "components/corvane/currency/Locale.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/SafeArray.h"

using corvane::Locale;
using platform::Variant;

namespace {

// The euro sign as UTF-8. The currency and euro symbol getters are compared against it byte for
// byte.
const std::string EURO = "\u20AC";

// Copies the items of an array variant into a vector in index order, reading each one as a long,
// so that two answers can be compared as whole lists.
std::vector<int32_t> idsOf(const Variant& v)
{
    std::vector<int32_t> out;
    for (const Variant& item : v.asArray().items())
        out.push_back(item.asLong());
    return out;
}

}  // namespace

TEST(Locale, EuroLocales)
{
    Locale l;
    // Each id must pass all three checks together: it is a euro locale, and its currency reports
    // the euro sign and EUR. Streaming the id into each expectation names the failing case.
    for (int32_t id : {1027, 1031, 1032, 1034, 1035, 1036, 1040, 1043, 1069, 2060, 2067, 2070, 2077, 3079, 3082, 4103,
                       5132, 6153}) {
        EXPECT_TRUE(l.IsEuroLocale(id)) << id;
        EXPECT_EQ(l.GetCurrencySymbol(id), EURO) << id;
        EXPECT_EQ(l.GetCurrencyName(id), "EUR") << id;
    }
    // Other countries, and identifiers with sort bits above the language, are no euro locales.
    for (int32_t id : {1033, 2057, 1053, 2052, 0, -1, 0x10407, 0x40407, 1031 + 65536 * 16})
        EXPECT_FALSE(l.IsEuroLocale(id)) << id;
    // The euro symbol and name take no id, and they must match the per-locale answers above.
    EXPECT_EQ(l.GetEuroSymbol(), EURO);
    EXPECT_EQ(l.GetEuroName(), "EUR");
}

TEST(Locale, NamesAndCurrenciesFromTheSystem)
{
    Locale l;
    struct Case {
        int32_t id;
        const char *country, *language, *symbol, *name;
    };
    // Unknown ids answer empty strings from every getter rather than failing. These include an id
    // that carries sort bits above a known language and a negative id.
    const Case cases[] = {
        {1033, "United States", "English", "$", "USD"},
        {2057, "United Kingdom", "English", "\u00A3", "GBP"},
        {1031, "Germany", "German", "\u20AC", "EUR"},
        {3082, "Spain", "Spanish", "\u20AC", "EUR"},
        {1053, "Sweden", "Swedish", "kr", "SEK"},
        {2052, "People's Republic of China", "Chinese", "\u00A5", "CNY"},  // the system's own sign
        {1041, "Japan", "Japanese", "\u00A5", "JPY"},
        {2055, "Switzerland", "German", "SFr.", "CHF"},
        {0x9999, "", "", "", ""},
        {0x10407, "", "", "", ""},
        {-1, "", "", "", ""},
    };
    for (const Case& c : cases) {
        // Tags every failure inside the loop body with the case's id.
        SCOPED_TRACE(c.id);
        EXPECT_EQ(l.GetCountryName(c.id), c.country);
        EXPECT_EQ(l.GetLanguageName(c.id), c.language);
        EXPECT_EQ(l.GetCurrencySymbol(c.id), c.symbol);
        EXPECT_EQ(l.GetCurrencyName(c.id), c.name);
    }
}

TEST(Locale, SystemLocaleIdsFromTheEnumeration)
{
    Locale l;
    // The first call fills this thread's list from the system enumeration and answers it as an
    // array.
    Variant first = l.GetSystemLocaleIDs();
    ASSERT_TRUE(first.isArray());
    EXPECT_EQ(first.asArray().lbound(), 0);
    for (const Variant& item : first.asArray().items())
        EXPECT_EQ(item.type(), platform::vbLong);
    auto ids = idsOf(first);
    for (int32_t id : {1033, 1031, 2057, 1036, 1040, 3082, 1043, 1053, 2052})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;

    // A second call answers the same list, not one twice as long, and leaves the first copy alone.
    Variant second = l.GetSystemLocaleIDs();
    EXPECT_EQ(idsOf(second), ids);
    // Appending to the thread's list after both calls leaves `first` unchanged, so the returned
    // array does not share storage with the list. The size, one more than the id count, shows the
    // second call reset the list rather than appending to it.
    corvane::LocaleList().push_back(7);
    EXPECT_EQ(idsOf(first), ids);
    EXPECT_EQ(corvane::LocaleList().size(), ids.size() + 1);

    // Each thread has its own list.
    std::vector<int32_t> seenOnOther;
    // Starts at 99, so a lambda that never ran would fail the check against 0.
    size_t otherBefore = 99;
    std::thread other([&] {
        otherBefore = corvane::LocaleList().size();
        Locale mine;
        seenOnOther = idsOf(mine.GetSystemLocaleIDs());
    });
    other.join();
    // Before any call, the new thread saw an empty list. Afterwards it got the same ids, and the
    // main thread's list still holds its own appended entry.
    EXPECT_EQ(otherBefore, 0u);
    EXPECT_EQ(seenOnOther, ids);
    EXPECT_EQ(corvane::LocaleList().size(), ids.size() + 1);
}

TEST(Locale, EnumerationCallbackReadsTheLastFourHexDigits)
{
    struct Case {
        const char* text;
        size_t length;
        bool goOn;
        int32_t appended;
    };
    // Each case gives its text with an explicit length, so an embedded terminator is possible,
    // then the callback's answer and the one id it should append. For example, "00000c0a" ends in
    // 0c0a, which is 3082, and "00010407" ends in 0407, which is 1031, so the leading 1 is
    // dropped. "409" has fewer than four digits, so it stops the enumeration and appends nothing.
    const Case cases[] = {
        {"00000409", 8, true, 1033},
        {"0409", 4, true, 1033},
        {"00000c0a", 8, true, 3082},
        {"00010407", 8, true, 1031},           // the sort bits are not taken
        {"00000407\0ff", 11, true, 1031},      // up to the terminator
        {"409", 3, false, 0},
        {"0000zz09", 8, false, 0},
        {"", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Emptied before each case, so the list holds only what this case's callback appended.
        corvane::LocaleList().clear();
        EXPECT_EQ(corvane::EnumLocalesProc(std::string_view(c.text, c.length)), c.goOn);
        if (c.goOn)
            EXPECT_EQ(corvane::LocaleList(), std::vector<int32_t>{c.appended});
        else
            EXPECT_TRUE(corvane::LocaleList().empty());
    }
}

TEST(Locale, LateBoundByProgIdInSlotOrder)
{
    auto obj = platform::CreateObject("Corvane.Locale");
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->className(), "Locale");
    EXPECT_EQ(platform::CStr(obj->call("GetCountryName", int32_t(1036))), "France");
    // The id arrives as text "1031" and still answers true, so late-bound arguments are converted
    // to a number.
    EXPECT_TRUE(platform::CBool(obj->call("IsEuroLocale", "1031")));

    // Slots 7 to 14 of the interface are dispids 1 to 8 here.
    Variant lcid[] = {Variant(int32_t(1033))};
    // In order, dispids 1 to 8 are the system id list, country, language, currency symbol, euro
    // symbol, currency name, euro name and the euro-locale test.
    EXPECT_TRUE(obj->invokeDispid(1, platform::InvokeKind::Method, {}).isArray());
    EXPECT_EQ(platform::CStr(obj->invokeDispid(2, platform::InvokeKind::Method, lcid)), "United States");
    EXPECT_EQ(platform::CStr(obj->invokeDispid(3, platform::InvokeKind::Method, lcid)), "English");
    EXPECT_EQ(platform::CStr(obj->invokeDispid(4, platform::InvokeKind::Method, lcid)), "$");
    EXPECT_EQ(platform::CStr(obj->invokeDispid(5, platform::InvokeKind::Method, {})), EURO);
    EXPECT_EQ(platform::CStr(obj->invokeDispid(6, platform::InvokeKind::Method, lcid)), "USD");
    EXPECT_EQ(platform::CStr(obj->invokeDispid(7, platform::InvokeKind::Method, {})), "EUR");
    // 1033 is not a euro locale, so dispid 8 answers false.
    EXPECT_FALSE(platform::CBool(obj->invokeDispid(8, platform::InvokeKind::Method, lcid)));
}
