// The Lib_Validate field checks, as tables of business data objects and answers.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "components/support/Validate.h"
#include "outside/traxis/ResultObject.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/DateTime.h"
#include "platform/automation/Error.h"
#include "platform/automation/SafeArray.h"

using namespace platform;
using namespace support;

namespace {

std::shared_ptr<Dictionary> bdo(std::initializer_list<std::pair<const char*, Variant>> entries)
{
    auto d = Dictionary::create();
    for (const auto& [name, value] : entries)
        d->Add(Variant(name), value);
    return d;
}

int32_t raisedNumber(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

// The message keys a result object holds, as "key" or "key@field", joined with ",".
std::string keys(const ObjectPtr& result)
{
    auto r = std::dynamic_pointer_cast<traxis::ResultObject>(result);
    if (!r)
        return "<no result object>";
    std::string out;
    for (const auto& k : r->errors())
        out += (out.empty() ? "" : ",") + k;
    for (const auto& [k, f] : r->fieldErrors())
        out += (out.empty() ? "" : ",") + k + "@" + f;
    EXPECT_EQ(r->Success(), out.empty());
    return out;
}

}  // namespace

TEST(Validate, IsFilled)
{
    auto d = bdo({{"NULL", Variant::null()},
                  {"EMPTY", Variant()},
                  {"BLANKS", Variant("   ")},
                  {"TEXT", Variant(" x ")},
                  {"ZERO", Variant(int32_t(0))},
                  {"FALSE", Variant(false)}});
    struct Case {
        const char* field;
        std::optional<bool> required;
        bool expected;
    } cases[] = {
        {"ABSENT", std::nullopt, true}, {"ABSENT", true, false},      {"ABSENT", false, true},
        {"NULL", std::nullopt, false},  {"NULL", false, true},        {"NULL", true, false},
        {"EMPTY", std::nullopt, false}, {"EMPTY", false, true},       {"BLANKS", std::nullopt, false},
        {"BLANKS", false, false},       {"TEXT", true, true},         {"ZERO", std::nullopt, true},
        {"FALSE", true, true},          {"text", std::nullopt, true},  // letter case counts: absent
    };
    for (const auto& c : cases)
        EXPECT_EQ(Val_IsFilled(*d, c.field, c.required), c.expected) << c.field << " " << c.required.value_or(2);
    EXPECT_EQ(d->Count(), 6);  // nothing added
}

TEST(Validate, IsPercentage)
{
    struct Case {
        Variant value;
        bool expected;
    } cases[] = {
        {Variant(int32_t(0)), true},  {Variant(int32_t(100)), true}, {Variant(100.0), true},    {Variant(100.01), false},
        {Variant(-0.5), false},       {Variant(99.99), true},        {Variant("50.5"), true},   {Variant("abc"), false},
        {Variant("1e3"), false},      {Variant::null(), true},       {Variant(true), false},    {Variant(uint8_t(7)), true},
        {Variant(""), false},
    };
    for (const auto& c : cases) {
        auto d = bdo({{"PCT", c.value}});
        EXPECT_EQ(Val_IsPercentage(*d, Variant("PCT")), c.expected) << TypeName(c.value) << " " << (c.value.isNull() ? "" : CStr(c.value));
    }
    auto d = bdo({});
    EXPECT_TRUE(Val_IsPercentage(*d, Variant("PCT")));
    EXPECT_EQ(d->Count(), 0);
}

TEST(Validate, IsWithinMaxLengthCountsUtf16CodeUnits)
{
    struct Case {
        Variant value;
        int16_t max;
        bool expected;
    } cases[] = {
        {Variant("EUR"), 3, true},
        {Variant("EURO"), 3, false},
        {Variant("Ääö"), 3, true},      // three characters in six bytes
        {Variant("€€€€"), 3, false},
        {Variant("😀a"), 3, true},       // a surrogate pair counts two
        {Variant("😀😀"), 3, false},
        {Variant(""), 0, true},
        {Variant(int32_t(12345)), 5, true},
        {Variant(int32_t(-12345)), 5, false},
        {Variant(), 0, true},
    };
    for (const auto& c : cases) {
        auto d = bdo({{"F", c.value}});
        EXPECT_EQ(Val_IsWithinMaxLength(*d, "F", c.max), c.expected) << CStr(c.value) << " / " << c.max;
    }
    auto absent = bdo({});
    EXPECT_TRUE(Val_IsWithinMaxLength(*absent, "F", 0));
    auto withNull = bdo({{"F", Variant::null()}});
    EXPECT_EQ(raisedNumber([&] { Val_IsWithinMaxLength(*withNull, "F", 10); }), err::InvalidUseOfNull);
}

TEST(Validate, HasDigits)
{
    struct Case {
        Variant value;
        bool required;
        bool expected;
    } cases[] = {
        {Variant("a1b"), true, false},  {Variant("a1b2"), true, true},    {Variant("12"), false, true},
        {Variant(""), true, false},     {Variant(""), false, true},       {Variant::null(), true, false},
        {Variant::null(), false, true}, {Variant(int32_t(42)), true, true}, {Variant("٣٤"), true, false},  // ASCII digits only
        {Variant("+-. "), false, false},
    };
    for (const auto& c : cases) {
        auto d = bdo({{"PHONE", c.value}});
        EXPECT_EQ(Val_HasDigits(*d, Variant("PHONE"), c.required), c.expected)
            << (c.value.isNull() ? "Null" : CStr(c.value)) << " " << c.required;
    }
    auto absent = bdo({});
    EXPECT_TRUE(Val_HasDigits(*absent, Variant("PHONE"), true));
}

TEST(Validate, CheckFieldTypes)
{
    Variant names(SafeArray::vector({Variant("B"), Variant("Y"), Variant("D"), Variant("I"), Variant("L"), Variant("S"),
                                     Variant("T"), Variant("X"), Variant("L")}));
    Variant types(SafeArray::vector({Variant("Boolean"), Variant("Byte"), Variant("Double"), Variant("Integer"),
                                     Variant("Long"), Variant("Single"), Variant("String"), Variant("Currency"),
                                     Variant("String")}));
    struct Case {
        std::shared_ptr<Dictionary> object;
        std::string expected;
    } cases[] = {
        {bdo({{"B", Variant(true)}, {"Y", Variant(uint8_t(1))}, {"D", Variant(1.5)}, {"I", Variant(int16_t(1))},
              {"L", Variant(int32_t(1))}, {"S", Variant(1.5f)}, {"T", Variant("x")}}),
         ""},
        // Null always fits; unknown declared names and undeclared columns take anything.
        {bdo({{"B", Variant::null()}, {"X", Variant("any")}, {"UNDECLARED", Variant(int32_t(3))}}), ""},
        // No conversion: digits in a text are no Long, an Integer is no Long, a Double no Single.
        {bdo({{"L", Variant("12")}, {"T", Variant(int32_t(1))}, {"I", Variant(int32_t(1))}, {"S", Variant(1.5)}}),
         "QKVBR9000@L,QKVBR9000@T,QKVBR9000@I,QKVBR9000@S"},
        {bdo({{"L", Variant(int16_t(1))}}), "QKVBR9000@L"},  // the first declaration of L wins
        // Empty fits none of the seven.
        {bdo({{"B", Variant()}, {"T", Variant()}}), "QKVBR9000@B,QKVBR9000@T"},
        // Letter case counts: "l" has no declared type.
        {bdo({{"l", Variant("text")}}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keys(Val_CheckFieldTypes(*c.object, names, types)), c.expected);
}

namespace {

// Card numbers with their checksum: these pass the Luhn rule.
constexpr const char* visa16 = "4111111111111111";
constexpr const char* visa13 = "4222222222222";
constexpr const char* master = "5555555555554444";
constexpr const char* amex = "378282246310005";

}  // namespace

TEST(Validate, CheckCreditCardFields)
{
    const Variant expiry(Date{DateSerial(2001, 1, 31).serial});  // a past date is accepted
    struct Case {
        Variant type, number, expiry;
        std::string expected;
    } cases[] = {
        {Variant(int16_t(Visa)), Variant(visa16), expiry, ""},
        {Variant(int16_t(Visa)), Variant(visa13), expiry, ""},
        {Variant(int16_t(Visa)), Variant("42222222222222"), expiry, "QKVGE1100"},  // 14 characters
        {Variant(int16_t(Visa)), Variant("5111111111111118"), expiry, "QKVGE1102"},
        {Variant(int16_t(Visa)), Variant("4111111111111112"), expiry, "QKVGE1103"},
        {Variant(int16_t(MasterCard)), Variant(master), expiry, ""},
        {Variant(int16_t(MasterCard)), Variant("5105105105105100"), expiry, ""},
        {Variant(int16_t(MasterCard)), Variant("5611111111111111"), expiry, "QKVGE1102"},
        {Variant(int16_t(MasterCard)), Variant("5011111111111111"), expiry, "QKVGE1102"},
        {Variant(int16_t(MasterCard)), Variant("555555555555444"), expiry, "QKVGE1100"},
        {Variant(int16_t(Amex)), Variant(amex), expiry, ""},
        {Variant(int16_t(Amex)), Variant("341111111111111"), expiry, ""},
        {Variant(int16_t(Amex)), Variant("351111111111111"), expiry, "QKVGE1102"},
        {Variant(int16_t(Amex)), Variant("378282246310006"), expiry, "QKVGE1103"},
        {Variant(int16_t(Amex)), Variant("   "), expiry, "QKVGE1106"},
        {Variant(int16_t(Amex)), Variant(""), expiry, "QKVGE1106"},
        // A non-digit in a number of the right length and prefix is an invalid number.
        {Variant(int16_t(Visa)), Variant("4111-1111-1111-"), expiry, "QKVGE1100"},
        {Variant(int16_t(Visa)), Variant("4111 1111 11111"), expiry, "QKVGE1100"},
        {Variant(int16_t(Visa)), Variant("411111111111111x"), expiry, "QKVGE1103"},
        {Variant(int16_t(Visa)), Variant("4111 11111111111"), expiry, "QKVGE1103"},
        {Variant(int16_t(Visa)), Variant("4111111111111١١١"), expiry, "QKVGE1103"},  // Arabic-Indic digits
        // Null number and expiry: both keys, no number check.
        {Variant(int16_t(Visa)), Variant::null(), Variant::null(), "QKVGE1104,QKVGE1105"},
        {Variant(int16_t(Visa)), Variant("4111111111111112"), Variant::null(), "QKVGE1105"},
        {Variant(int16_t(Visa)), Variant(visa16), Variant("no date"), "QKVGE1108"},
        {Variant(int16_t(Visa)), Variant(visa16), Variant("1/31/2001"), ""},
        {Variant(int16_t(Visa)), Variant(visa16), Variant(int32_t(5)), "QKVGE1108"},
        // OTHER: Null number and expiry add nothing; a text that is no date still counts.
        {Variant(int16_t(OTHER)), Variant::null(), Variant::null(), ""},
        {Variant(int16_t(OTHER)), Variant("whatever"), Variant("no date"), "QKVGE1108"},
        {Variant(int16_t(OTHER)), Variant("x"), expiry, ""},
        {Variant(int16_t(7)), Variant("x"), expiry, ""},  // unknown types pass the number check
        {Variant("2"), Variant(amex), expiry, ""},        // the type converts from text
        {Variant::null(), Variant::null(), Variant("no date"), ""},
    };
    for (const auto& c : cases) {
        auto d = bdo({{"CARDTYPE", c.type}, {"CARDNUMBER", c.number}, {"CARDEXPIRY", c.expiry}});
        EXPECT_EQ(keys(Val_CheckCreditCardFields(*d, Variant("CARDNUMBER"), Variant("CARDTYPE"), Variant("CARDEXPIRY"))),
                  c.expected)
            << (c.number.isNull() ? "Null" : CStr(c.number)) << " type " << (c.type.isNull() ? "Null" : CStr(c.type));
    }
}

TEST(Validate, CheckCreditCardFieldsReadsAbsentEntriesAsEmpty)
{
    auto noType = bdo({{"CARDNUMBER", Variant("x")}});
    EXPECT_EQ(keys(Val_CheckCreditCardFields(*noType, Variant("CARDNUMBER"), Variant("CARDTYPE"), Variant("CARDEXPIRY"))),
              "");
    EXPECT_EQ(noType->Count(), 1);

    // Absent number and expiry read as Empty (and are added): the expiry is then no date.
    auto typeOnly = bdo({{"CARDTYPE", Variant(int16_t(Visa))}});
    EXPECT_EQ(keys(Val_CheckCreditCardFields(*typeOnly, Variant("CARDNUMBER"), Variant("CARDTYPE"), Variant("CARDEXPIRY"))),
              "QKVGE1108");
    ASSERT_EQ(typeOnly->Count(), 3);
    EXPECT_TRUE(typeOnly->Item(Variant("CARDNUMBER")).isEmpty());
    EXPECT_TRUE(typeOnly->Item(Variant("CARDEXPIRY")).isEmpty());

    // A type that is no 16-bit number reaches the caller's handler as a conversion error.
    auto badType = bdo({{"CARDTYPE", Variant("Visa")}});
    EXPECT_EQ(raisedNumber([&] {
                  Val_CheckCreditCardFields(*badType, Variant("CARDNUMBER"), Variant("CARDTYPE"), Variant("CARDEXPIRY"));
              }),
              err::TypeMismatch);
    auto bigType = bdo({{"CARDTYPE", Variant(int32_t(40000))}});
    EXPECT_EQ(raisedNumber([&] {
                  Val_CheckCreditCardFields(*bigType, Variant("CARDNUMBER"), Variant("CARDTYPE"), Variant("CARDEXPIRY"));
              }),
              err::Overflow);
}
