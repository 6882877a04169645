// The storage forms: ISO dates, exact decimals, typing of stored values.
#include <gtest/gtest.h>

#include "platform/ado/ValueConversion.h"
#include "platform/automation/DateTime.h"

using namespace platform;
using namespace platform::ado;

namespace {

TEST(ValueConversion, DatesRoundTripThroughIsoText)
{
    struct Case {
        double serial;
        const char* iso;
    };
    const Case cases[] = {
        {0.0, "1899-12-30 00:00:00"},
        {45351.5, "2024-02-29 12:00:00"},
        {-1.25, "1899-12-29 06:00:00"},   // before 1899 the fraction still counts forward
        {2.0 + 0.5 / 86400.0, "1900-01-01 00:00:00.500"},
        {2958465.99998843, "9999-12-31 23:59:59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isoDateText(Date{c.serial}), c.iso);
        auto back = parseIsoDate(c.iso);
        ASSERT_TRUE(back) << c.iso;
        // A serial of 2958465.99998843 prints as 23:59:59, whose exact fraction is about
        // 0.9999884259, so the parsed value comes back within 1e-8 rather than exactly.
        EXPECT_NEAR(back->serial, c.serial, 1e-8) << c.iso;
    }
    EXPECT_NEAR(parseIsoDate("2024-02-29T12:00:00Z")->serial, 45351.5, 1e-9);
    EXPECT_NEAR(parseIsoDate("2024-02-29")->serial, 45351.0, 1e-9);
    // These are rejected: a leap day in a non-leap year, month 13, a two-digit year, hour 25, and
    // trailing text.
    for (const char* bad : {"2023-02-29", "2024-13-01", "24-01-01", "2024-01-01 25:00", "2024-01-01x"})
        EXPECT_FALSE(parseIsoDate(bad)) << bad;
}

TEST(ValueConversion, DecimalsRoundHalfAwayFromZeroWithoutFloatingPoint)
{
    struct Case {
        const char* in;
        int scale;
        const char* out;
    };
    // Halves round away from zero in both signs: 1.23455 gives 1.2346 and -1.23455 gives -1.2346,
    // and 99.99995 carries to 100 with its trailing zeros dropped.
    const Case cases[] = {
        {"1.23455", 4, "1.2346"}, {"-1.23455", 4, "-1.2346"}, {"0.00004", 4, "0"},
        {"99.99995", 4, "100"},   {"1e-3", 4, "0.001"},       {"12345678901234567.8901", 4, "12345678901234567.8901"},
        {" 7 ", 2, "7"},          {"1.5E+3", -1, "1500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimalText(c.in, c.scale).value_or("<none>"), c.out) << c.in;
    EXPECT_FALSE(decimalText("1,5", 2));
    EXPECT_FALSE(decimalText("abc", 2));
    // 922337203685477.5807 scaled by 10^4 is exactly INT64_MAX, so one more whole unit cannot be
    // held.
    EXPECT_EQ(currencyFromText("922337203685477.5807")->scaled, INT64_MAX);
    EXPECT_FALSE(currencyFromText("922337203685478"));
}

TEST(ValueConversion, StoredValuesFollowTheAdoType)
{
    EXPECT_EQ(storedValue(Variant(true), adBoolean).integer, 1);
    EXPECT_EQ(storedValue(Variant("0"), adBoolean).integer, 0);
    EXPECT_EQ(storedValue(Variant(Currency{-15}), adCurrency).bytes, "-0.0015");
    // The double 0.1 + 0.2 is slightly above 0.3, but at scale 2 it is stored as the text 0.3.
    EXPECT_EQ(storedValue(Variant(0.1 + 0.2), adNumeric, 2).bytes, "0.3");
    EXPECT_EQ(storedValue(Variant(DateSerial(2020, 5, 6)), adDBTimeStamp).bytes, "2020-05-06 00:00:00");
    EXPECT_EQ(storedValue(Variant::null(), adInteger).kind, StoredKind::Null);
    EXPECT_EQ(storedValue(Variant(int32_t(5)), adVarWChar).bytes, "5");

    ColumnInfo bit;
    bit.type = adBoolean;
    // Any nonzero stored integer, here -1, must come back as a Boolean.
    EXPECT_EQ(typedValue(bit, StoredView{StoredKind::Integer, -1, 0, {}}).type(), vbBoolean);
    ColumnInfo money;
    money.type = adCurrency;
    // Currency is scaled by 10^4, so the real 0.3 gives 3000 and the text 12.34 gives 123400.
    EXPECT_EQ(typedValue(money, StoredView{StoredKind::Real, 0, 0.3, {}}).asCurrency().scaled, 3000);
    EXPECT_EQ(typedValue(money, StoredView{StoredKind::Text, 0, 0, "12.34"}).asCurrency().scaled, 123400);
}

}  // namespace
