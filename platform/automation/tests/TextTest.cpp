#include "platform/automation/Text.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/automation/DateTime.h"

using namespace platform;

namespace {

// "😀" is one character outside the 16-bit range: two code units.
const char* const kFace = "\xF0\x9F\x98\x80";

TEST(Text, CountsUtf16CodeUnits)
{
    EXPECT_EQ(Len(""), 0);
    EXPECT_EQ(Len("abc"), 3);
    EXPECT_EQ(Len("Jörg"), 4);
    EXPECT_EQ(Len(std::string("a") + kFace), 3);
    EXPECT_EQ(Left("Jörg", 2), "Jö");
    EXPECT_EQ(Right("Jörg", 3), "örg");
    EXPECT_EQ(Right("ab", 5), "ab");
    EXPECT_EQ(Mid("Jörg Müller", 6), "Müller");
    EXPECT_EQ(Mid("Jörg Müller", 2, 3), "örg");
    EXPECT_EQ(Mid("abc", 4), "");
    EXPECT_EQ(Mid("abc", 2, 0), "");
    // A pair split by Mid and joined again comes back whole (and compares equal).
    std::string face = kFace;
    EXPECT_EQ(toUtf16(Mid(face, 1, 1) + Mid(face, 2, 1)), toUtf16(face));
    EXPECT_EQ(StrComp(Mid(face, 1, 1) + Mid(face, 2, 1), face), 0);
    EXPECT_EQ(Left(Mid(face, 1, 1) + Mid(face, 2, 1), 2), face);
    EXPECT_EQ(Len(Mid(face, 1, 1)), 1);
    EXPECT_EQ(raisedNumber([] { Mid("abc", 0); }), err::InvalidProcedureCall);
    EXPECT_EQ(raisedNumber([] { Left("abc", -1); }), err::InvalidProcedureCall);

    EXPECT_EQ(AscW("é"), 0xE9);
    EXPECT_EQ(AscW(kFace), static_cast<int16_t>(0xD83D));  // codes above &H7FFF are negative
    EXPECT_EQ(ChrW(0x20AC), "€");
    EXPECT_EQ(ChrW(-1), "\xEF\xBF\xBF");
    EXPECT_EQ(Mid(ChrW(0xD83D) + ChrW(0xDE00), 1), face);
    EXPECT_EQ(raisedNumber([] { AscW(""); }), err::InvalidProcedureCall);
    EXPECT_EQ(raisedNumber([] { ChrW(65536); }), err::InvalidProcedureCall);
    EXPECT_EQ(toUtf8(toUtf16("a\xFF" "b")), "a\xEF\xBF\xBD" "b");  // invalid bytes become U+FFFD
    EXPECT_EQ(StrReverse("Jörg"), "gröJ");
    EXPECT_EQ(String(3, u'ß'), "ßßß");
    EXPECT_EQ(Space(2), "  ");
}

TEST(Text, CaseAndCompareCoverEveryAlphabet)
{
    EXPECT_EQ(UCase("jörg straße ǆ σίσυφος"), "JÖRG STRAßE Ǆ ΣΊΣΥΦΟΣ");  // lengths never change
    EXPECT_EQ(LCase("ÄÖÜ ДОМ"), "äöü дом");
    EXPECT_EQ(Len(UCase("ß")), 1);

    struct Case {
        const char* a;
        const char* b;
        int binary, text;
    };
    const Case cases[] = {
        {"abc", "abc", 0, 0},     {"abc", "ABC", 1, 0},   {"a", "B", 1, -1},      {"", "", 0, 0},
        {"", "a", -1, -1},        {"ab", "a", 1, 1},      {"Äpfel", "äPFEL", -1, 0}, {"дом", "ДОМ", 1, 0},
        {"b", "A", 1, 1},         {"_", "a", -1, -1},
        // Code-unit order: U+FF5E sorts after the surrogates of U+1F600.
        {"\xEF\xBD\x9E", kFace, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrComp(c.a, c.b, CompareMode::Binary), c.binary) << c.a << " " << c.b;
        EXPECT_EQ(StrComp(c.a, c.b, CompareMode::Text), c.text) << c.a << " " << c.b;
    }
}

TEST(Text, SearchAndReplace)
{
    EXPECT_EQ(InStr("abcabc", "c"), 3);
    EXPECT_EQ(InStr(4, "abcabc", "c"), 6);
    EXPECT_EQ(InStr(7, "abcabc", "c"), 0);
    EXPECT_EQ(InStr("abc", ""), 1);
    EXPECT_EQ(InStr("", "a"), 0);
    EXPECT_EQ(InStr("Jörg MÜLLER", "müller", CompareMode::Text), 6);
    EXPECT_EQ(InStr("Jörg MÜLLER", "müller"), 0);
    EXPECT_EQ(InStr(std::string(kFace) + "x", "x"), 3);
    EXPECT_EQ(raisedNumber([] { InStr(0, "a", "a"); }), err::InvalidProcedureCall);

    EXPECT_EQ(InStrRev("abcabc", "c"), 6);
    EXPECT_EQ(InStrRev("abcabc", "c", 5), 3);
    EXPECT_EQ(InStrRev("abcabc", "bc", 2), 0);
    EXPECT_EQ(InStrRev("abcabc", "ABC", -1, CompareMode::Text), 4);
    EXPECT_EQ(InStrRev("abc", "a", 4), 0);
    EXPECT_EQ(raisedNumber([] { InStrRev("a", "a", 0); }), err::InvalidProcedureCall);

    EXPECT_EQ(Replace("O'Neil's", "'", "''"), "O''Neil''s");
    EXPECT_EQ(Replace("aXbxc", "x", "-", 1, -1, CompareMode::Text), "a-b-c");
    EXPECT_EQ(Replace("aXbxc", "x", "-"), "aXb-c");
    EXPECT_EQ(Replace("abcabc", "b", "", 3), "cac");  // the result starts at start
    EXPECT_EQ(Replace("aaaa", "a", "b", 1, 2), "bbaa");
    EXPECT_EQ(Replace("aaa", "aa", "a"), "aa");
    EXPECT_EQ(Replace("abc", "", "x"), "abc");
    EXPECT_EQ(Replace("abc", "b", "x", 4), "");

    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(LTrim("  a "), "a ");
    EXPECT_EQ(RTrim(" a  "), " a");
    EXPECT_EQ(Trim("\ta\t"), "\ta\t");  // blanks only
}

TEST(Text, SplitAndJoin)
{
    auto parts = Split("a,b,,c", ",");
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts.lbound(), 0);
    EXPECT_EQ(parts.at(2).asString(), "");
    EXPECT_EQ(Join(parts, "+"), "a+b++c");
    EXPECT_EQ(Split("", ",").ubound(), -1);
    EXPECT_EQ(Split("a b c").size(), 3u);
    EXPECT_EQ(Split("a,b,c", ",", 2).at(1).asString(), "b,c");
    EXPECT_EQ(Split("aXbxc", "x", -1, CompareMode::Text).size(), 3u);
    EXPECT_EQ(Split("abc", "").size(), 1u);
    EXPECT_EQ(Join(SafeArray::vector({Variant(1), Variant(true), Variant()}), ""), "1True");
    EXPECT_EQ(Join(SafeArray::vector({})), "");
}

TEST(Text, FormatNumbers)
{
    struct Case {
        Variant value;
        const char* picture;
        const char* text;
    };
    const Case cases[] = {
        {Variant(1234.5), "0.00", "1234.50"},
        {Variant(1234.5), "#,##0.00", "1,234.50"},
        {Variant(-1234567.891), "#,##0.00", "-1,234,567.89"},
        {Variant(0.5), "0", "1"},
        {Variant(2.5), "0", "3"},
        {Variant(2.675), "0.00", "2.68"},
        {Variant(0.5), "#.##", ".5"},
        {Variant(7), "000", "007"},
        {Variant(0.256), "0.0%", "25.6%"},
        {Variant(-5), "0;(0)", "(5)"},
        {Variant(0), "0;(0);\"zero\"", "zero"},
        {Variant(-0.001), "0.00", "0.00"},
        {Variant(5551234567.0), "(###) ###-####", "(555) 123-4567"},
        {Variant(12345.678), "0.00E+00", "1.23E+04"},
        {Variant(0.000123), "0.0E-00", "1.2E-04"},
        {Variant(1234.5), "Standard", "1,234.50"},
        {Variant(1234.5), "Fixed", "1234.50"},
        {Variant(-1234.5), "Currency", "($1,234.50)"},
        {Variant(0.1234), "Percent", "12.34%"},
        {Variant(1234.5), "General Number", "1234.5"},
        {Variant(1), "Yes/No", "Yes"},
        {Variant(0), "True/False", "False"},
        {Variant("12.5"), "0.00", "12.50"},
        {Variant("abc"), "0.00", "abc"},
        {Variant(Currency{123450}), "#,##0.00", "12.35"},
        {Variant(), "0.00", "0.00"},
        {Variant::null(), "0.00", ""},
        {Variant(3.25), "", "3.25"},
        {Variant("Mixed"), ">", "MIXED"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value, c.picture), c.text) << c.picture;
}

TEST(Text, FormatDates)
{
    Date d = makeDate({2004, 3, 5, 17, 30, 9});
    struct Case {
        const char* picture;
        const char* text;
    };
    const Case cases[] = {
        {"yyyy-mm-dd", "2004-03-05"},
        {"yyyy-mm-dd hh:nn:ss", "2004-03-05 17:30:09"},
        {"m/d/yy", "3/5/04"},
        {"hh:mm", "17:30"},
        {"h:nn AM/PM", "5:30 PM"},
        {"h:nn am/pm", "5:30 pm"},
        {"dddd, mmmm d, yyyy", "Friday, March 5, 2004"},
        {"ddd dd-mmm-yyyy", "Fri 05-Mar-2004"},
        {"\"Q\"q yyyy", "Q1 2004"},
        {"yyyymmdd\\Thhnnss", "20040305T173009"},
        {"Short Date", "3/5/2004"},
        {"Long Date", "Friday, March 5, 2004"},
        {"Medium Date", "05-Mar-04"},
        {"Long Time", "5:30:09 PM"},
        {"Short Time", "17:30"},
        {"General Date", "3/5/2004 5:30:09 PM"},
        {"ddddd", "3/5/2004"},
        {"ttttt", "5:30:09 PM"},
        {"y", "65"},
        {"ww", "10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(Variant(d), c.picture), c.text) << c.picture;
    EXPECT_EQ(Format(Variant("12/31/1999"), "yyyy-mm-dd"), "1999-12-31");
    EXPECT_EQ(Format(Variant("no date"), "yyyy-mm-dd"), "no date");
}

}  // namespace
