#include "platform/automation/Conversions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>

#include "TestSupport.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/SafeArray.h"

using namespace platform;

namespace {

struct ToText {
    Variant value;
    const char* text;
};

TEST(Conversions, CStrOfEveryKind)
{
    const ToText cases[] = {
        {Variant(), ""},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(uint8_t{200}), "200"},
        {Variant(int16_t{-32768}), "-32768"},
        {Variant(int32_t{42}), "42"},
        {Variant(0.5), "0.5"},
        {Variant(-0.25), "-0.25"},
        {Variant(1.0 / 3.0), "0.333333333333333"},
        {Variant(123456789012345.0), "123456789012345"},
        {Variant(1e15), "1E+15"},
        {Variant(1e16), "1E+16"},
        {Variant(0.0001), "0.0001"},
        {Variant(0.00001), "1E-05"},
        {Variant(-1.5e-7), "-1.5E-07"},
        {Variant(1.1f), "1.1"},
        {Variant(Currency{12345}), "1.2345"},
        {Variant(Currency{-50000}), "-5"},
        {Variant(Currency{INT64_MIN}), "-922337203685477.5808"},
        {Variant(DateSerial(1999, 12, 31)), "12/31/1999"},
        {Variant(Date{DateSerial(1999, 12, 31).serial + 22.5 / 24}), "12/31/1999 10:30:00 PM"},
        {Variant(Date{0}), "12:00:00 AM"},
        {Variant(TimeSerial(9, 5, 3)), "9:05:03 AM"},
        {Variant("text"), "text"},
        {Variant(ErrorCode{5}), "Error 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStr(c.value), c.text) << TypeName(c.value);
}

TEST(Conversions, CStrRefusesNullAndArrays)
{
    EXPECT_EQ(raisedNumber([] { CStr(Variant::null()); }), err::InvalidUseOfNull);
    EXPECT_EQ(raisedNumber([] { CStr(Variant(SafeArray())); }), err::TypeMismatch);
    EXPECT_EQ(raisedNumber([] { CStr(Variant::nothing()); }), err::ObjectVariableNotSet);
    EXPECT_EQ(raisedNumber([] { CStr(Variant(Dictionary::create())); }), err::WrongNumberOfArguments);
}

struct ToLong {
    Variant value;
    int64_t expected;
    int32_t error = 0;  // the error raised instead of a result
};

TEST(Conversions, IntegerConversionsRoundHalfToEvenAndCheckRange)
{
    const ToLong longs[] = {
        {Variant(2.5), 2},
        {Variant(3.5), 4},
        {Variant(-2.5), -2},
        {Variant(-3.5), -4},
        {Variant(2.4999), 2},
        {Variant(0.5), 0},
        {Variant(1.5), 2},
        {Variant("2.5"), 2},
        {Variant(" 42 "), 42},
        {Variant("1,000"), 1000},
        {Variant("&HFF"), 255},
        {Variant("&HFFFFFFFF"), -1},
        {Variant("1E3"), 1000},
        {Variant(true), -1},
        {Variant(), 0},
        {Variant(Currency{25000}), 2},
        {Variant(Currency{35000}), 4},
        {Variant(Currency{-25000}), -2},
        {Variant(2147483647.0), 2147483647},
        {Variant(2147483647.5), 0, err::Overflow},
        {Variant(-2147483648.5), -2147483648LL},
        {Variant(-2147483649.0), 0, err::Overflow},
        {Variant(1e300), 0, err::Overflow},
        {Variant("abc"), 0, err::TypeMismatch},
        {Variant(""), 0, err::TypeMismatch},
        {Variant("12abc"), 0, err::TypeMismatch},
        {Variant::null(), 0, err::InvalidUseOfNull},
        {Variant(SafeArray()), 0, err::TypeMismatch},
        {Variant::missing(), 0, err::TypeMismatch},
    };
    for (const auto& c : longs) {
        int64_t got = 0;
        int32_t number = raisedNumber([&] { got = CLng(c.value); });
        EXPECT_EQ(number, c.error) << TypeName(c.value) << " " << c.expected;
        if (!c.error) {
            EXPECT_EQ(got, c.expected) << TypeName(c.value);
        }
    }
    EXPECT_EQ(CInt(Variant(32767.4)), 32767);
    EXPECT_EQ(raisedNumber([] { CInt(Variant(32767.5)); }), err::Overflow);
    EXPECT_EQ(CInt(Variant(-32768.5)), -32768);
    EXPECT_EQ(CByte(Variant(254.5)), 254);
    EXPECT_EQ(CByte(Variant(255.0)), 255);
    EXPECT_EQ(raisedNumber([] { CByte(Variant(-1)); }), err::Overflow);
    EXPECT_EQ(raisedNumber([] { CByte(Variant(255.5)); }), err::Overflow);
}

TEST(Conversions, FloatingAndCurrency)
{
    EXPECT_DOUBLE_EQ(CDbl(Variant("  -1.5e2 ")), -150.0);
    EXPECT_DOUBLE_EQ(CDbl(Variant(".5")), 0.5);
    EXPECT_DOUBLE_EQ(CDbl(Variant("(5)")), -5.0);
    EXPECT_DOUBLE_EQ(CDbl(Variant(DateSerial(2000, 1, 1))), 36526.0);
    EXPECT_DOUBLE_EQ(CDbl(Variant(Currency{15})), 0.0015);
    EXPECT_EQ(raisedNumber([] { CDbl(Variant("1.2.3")); }), err::TypeMismatch);
    EXPECT_EQ(raisedNumber([] { CDbl(Variant("True")); }), err::TypeMismatch);
    EXPECT_EQ(raisedNumber([] { CSng(Variant(1e300)); }), err::Overflow);
    EXPECT_FLOAT_EQ(CSng(Variant("0.1")), 0.1f);

    EXPECT_EQ(CCur(Variant(1.23456)).scaled, 12346);
    EXPECT_EQ(CCur(Variant(0.00005)).scaled, 0);   // half to even
    EXPECT_EQ(CCur(Variant(0.00015)).scaled, 2);
    EXPECT_EQ(CCur(Variant("12.5")).scaled, 125000);
    EXPECT_EQ(CCur(Variant(int32_t{-7})).scaled, -70000);
    EXPECT_EQ(raisedNumber([] { CCur(Variant(1e16)); }), err::Overflow);
}

TEST(Conversions, BooleanAndDate)
{
    EXPECT_TRUE(CBool(Variant(-1)));
    EXPECT_TRUE(CBool(Variant(0.1)));
    EXPECT_FALSE(CBool(Variant()));
    EXPECT_TRUE(CBool(Variant(" true ")));
    EXPECT_FALSE(CBool(Variant("FALSE")));
    EXPECT_TRUE(CBool(Variant("2")));
    EXPECT_EQ(raisedNumber([] { CBool(Variant("yes")); }), err::TypeMismatch);
    EXPECT_EQ(raisedNumber([] { CBool(Variant::null()); }), err::InvalidUseOfNull);

    EXPECT_EQ(CDate(Variant("12/31/1999")), DateSerial(1999, 12, 31));
    EXPECT_EQ(CDate(Variant(36526)), DateSerial(2000, 1, 1));
    EXPECT_EQ(raisedNumber([] { CDate(Variant("not a date")); }), err::TypeMismatch);
    EXPECT_EQ(raisedNumber([] { CDate(Variant(1e7)); }), err::Overflow);
    EXPECT_EQ(raisedNumber([] { CDate(Variant::null()); }), err::InvalidUseOfNull);
}

TEST(Conversions, TypeNameVarTypeAndTests)
{
    struct Case {
        Variant value;
        const char* name;
        int type;
    };
    const Case cases[] = {
        {Variant(), "Empty", vbEmpty},
        {Variant::null(), "Null", vbNull},
        {Variant(true), "Boolean", vbBoolean},
        {Variant(uint8_t{1}), "Byte", vbByte},
        {Variant(int16_t{1}), "Integer", vbInteger},
        {Variant(1), "Long", vbLong},
        {Variant(1.0f), "Single", vbSingle},
        {Variant(1.0), "Double", vbDouble},
        {Variant(Currency{1}), "Currency", vbCurrency},
        {Variant(Date{1}), "Date", vbDate},
        {Variant("x"), "String", vbString},
        {Variant::nothing(), "Nothing", vbObject},
        {Variant(Dictionary::create()), "Dictionary", vbObject},
        {Variant::missing(), "Error", vbError},
        {Variant(SafeArray()), "Variant()", vbArray | vbVariant},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypeName(c.value), c.name);
        EXPECT_EQ(VarType(c.value), c.type) << c.name;
    }

    EXPECT_TRUE(IsNumeric(Variant("  12.5 ")));
    EXPECT_TRUE(IsNumeric(Variant("-1,234.5")));
    EXPECT_TRUE(IsNumeric(Variant()));
    EXPECT_TRUE(IsNumeric(Variant(true)));
    EXPECT_FALSE(IsNumeric(Variant("")));
    EXPECT_FALSE(IsNumeric(Variant("12a")));
    EXPECT_FALSE(IsNumeric(Variant::null()));
    EXPECT_FALSE(IsNumeric(Variant(Date{1})));

    EXPECT_TRUE(IsDate(Variant("2/29/2004")));
    EXPECT_FALSE(IsDate(Variant("2/29/2005")));
    EXPECT_TRUE(IsDate(Variant(Date{0})));
    EXPECT_FALSE(IsDate(Variant(36526)));
    EXPECT_FALSE(IsDate(Variant("")));
    EXPECT_TRUE(IsMissing(Variant::missing()));
}

TEST(Conversions, CompareRules)
{
    struct Case {
        Variant a, b;
        std::optional<int> binary, text;
    };
    const std::optional<int> none;
    const Case cases[] = {
        {Variant(1), Variant(1.0), 0, 0},
        {Variant(int16_t{2}), Variant(Currency{20000}), 0, 0},
        {Variant(true), Variant(-1), 0, 0},
        {Variant(), Variant(0), 0, 0},
        {Variant(), Variant(""), 0, 0},
        {Variant(), Variant(), 0, 0},
        {Variant(), Variant("a"), -1, -1},
        {Variant("a"), Variant("B"), 1, -1},
        {Variant("ÄRGER"), Variant("ärger"), -1, 0},
        {Variant("abc"), Variant("abd"), -1, -1},
        {Variant(5), Variant("5"), -1, -1},  // a number is less than any text
        {Variant(Date{1}), Variant(2), -1, -1},
        {Variant::null(), Variant(1), none, none},
        {Variant("x"), Variant::null(), none, none},
        {Variant::null(), Variant::null(), none, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Compare(c.a, c.b, CompareMode::Binary), c.binary) << CStr(Concat(c.a, c.b));
        EXPECT_EQ(Compare(c.a, c.b, CompareMode::Text), c.text) << CStr(Concat(c.a, c.b));
    }
    EXPECT_FALSE(Equals(Variant::null(), Variant::null()));
    EXPECT_TRUE(Equals(Variant("Straße"), Variant("STRASSE"), CompareMode::Text) == false);
    EXPECT_TRUE(Equals(Variant("ΣΊΣΥΦΟΣ"), Variant("σίσυφος"), CompareMode::Text));
    EXPECT_EQ(raisedNumber([] { Compare(Variant(SafeArray()), Variant(1)); }), err::TypeMismatch);
}

TEST(Conversions, ConcatPropagatesNullOnlyWhenBothAreNull)
{
    EXPECT_TRUE(Concat(Variant::null(), Variant::null()).isNull());
    EXPECT_EQ(Concat(Variant::null(), Variant("a")).asString(), "a");
    EXPECT_EQ(Concat(Variant(1), Variant(true)).asString(), "1True");
    EXPECT_EQ(Concat(Variant(), Variant(2.5)).asString(), "2.5");
}

}  // namespace

// The conversions keep their English (United States) form whatever the process locale.
TEST(Conversions, ProcessLocaleDoesNotCount)
{
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        if (std::getenv("CI"))
            FAIL() << "the de_DE.UTF-8 locale is not installed (Debian locales-all)";
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    EXPECT_EQ(CDbl(Variant("1.5")), 1.5);
    EXPECT_EQ(CDbl(Variant("1,234.5")), 1234.5);
    EXPECT_EQ(CStr(Variant(1234.5)), "1234.5");
    EXPECT_EQ(CStr(Variant(1.5e20)), "1.5E+20");
    EXPECT_EQ(formatDouble(-0.125), "-0.125");
    auto d = parseDate("2004-03-05 14:07:09.5");
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->serial, CDate(Variant("3/5/2004 14:07:09")).serial + 0.5 / 86400, 1e-9);
    std::setlocale(LC_ALL, "C");
}
