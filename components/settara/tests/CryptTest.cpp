#include "components/settara/Crypt.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/automation/Error.h"

using namespace settara;

namespace {

const char* kKey0 = "B07C3E9F5D2A4c1bE6903F7A2C8D14B5";

// Random words taken in turn from a list, so a frame can be compared byte for byte.
Crypt::RandomSource fixedWords(std::vector<uint32_t> words)
{
    auto shared = std::make_shared<std::vector<uint32_t>>(std::move(words));
    auto next = std::make_shared<size_t>(0);
    return [shared, next] { return (*shared)[(*next)++ % shared->size()]; };
}

}  // namespace

TEST(Crypt, ZeroTablesOnlyExchangeTheWords)
{
    Crypt crypt;
    EXPECT_EQ(crypt.RoundF(0xDEADBEEF), 0u);
    EXPECT_EQ(crypt.EncipherBlock(0x01234567, 0x89ABCDEF), std::make_pair(0x89ABCDEFu, 0x01234567u));
}

TEST(Crypt, KeyScheduleFoldsKeyBytesAndMatchesReference)
{
    // "ABCD" folds to 41 (41|42) (41|42|43) (41|42|43|44); with zero boxes the first
    // encipherments of the schedule hand that word back into P[0] and P[1].
    Crypt crypt;
    crypt.Key("ABCD");
    EXPECT_EQ(crypt.subkeys()[0], 0x41434347u);
    EXPECT_EQ(crypt.subkeys()[1], 0x41434347u);
    EXPECT_EQ(crypt.subkeys()[17], 0u);
    EXPECT_EQ(crypt.boxes()[3][255], 0x188F5F13u);

    Crypt keyed;
    keyed.Key(kKey0);
    EXPECT_EQ(keyed.EncipherBlock(0x01234567, 0x89ABCDEF), std::make_pair(0x08E5FFCEu, 0xB36D3444u));

    // The same key again changes nothing.
    auto p = keyed.subkeys();
    auto s = keyed.boxes();
    keyed.Key(kKey0);
    EXPECT_EQ(keyed.subkeys(), p);
    EXPECT_EQ(keyed.boxes(), s);
}

TEST(Crypt, DecipherInvertsEncipherForAnyTables)
{
    std::mt19937 random(7);
    for (const char* key : {"", "k", kKey0, "another key of some length"}) {
        Crypt crypt;
        crypt.Key(key);
        for (int i = 0; i < 200; ++i) {
            uint32_t l = random(), r = random();
            auto [el, er] = crypt.EncipherBlock(l, r);
            EXPECT_EQ(crypt.DecipherBlock(el, er), std::make_pair(l, r));
        }
    }
}

TEST(Crypt, FramesMatchReferenceVectors)
{
    struct Case {
        const char* text;
        const char* key;
        uint32_t r1, r2;
        const char* hex;
    } cases[] = {
        {"secret", kKey0, 12345, 67890, "C7A94555FF5CA3F56E8297BD1D0C4BF44ED7DEE6D6633F25"},
        {"x", "2A6F0D8B4E1C4a7f5D3B8E0C2F9A6D71", 0, 2147483647, "DC1F929B0B4207EADBAFE2035B8DFAD6"},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC 20 chars long!!", "5B2C8E1D0A7F4b9e7C6D2E5A0B8F1C93", 1, 2,
         "7AB1DD6F3205977EAC63151A2D878E3136067D0B90F8422896E2B433798082CBC34EFF0D502593F3"},
        {"exactly twelve", "4E0A6C2F8D1E4b5d9A7E3C0F6B9D8A12", 42, 43,
         "74E8D874FC1C3ED624CED947E833A103106FCFCFD69742718580243D13E1DB87"},
    };
    for (const auto& c : cases) {
        Crypt writer(fixedWords({c.r1, c.r2}));
        EXPECT_EQ(writer.EncryptString(c.text, c.key), c.hex) << c.text;
        Crypt reader;
        EXPECT_EQ(reader.DecryptString(c.hex, c.key), c.text);
        // Lower-case digits read the same.
        std::string lower = c.hex;
        for (auto& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Crypt().DecryptString(lower, c.key), c.text);
    }
}

TEST(Crypt, FrameSizesAndInverseOnManyLengths)
{
    std::mt19937 random(11);
    for (size_t n = 1; n <= 70; ++n) {
        std::string data(n, '\0');
        for (auto& c : data)
            c = static_cast<char>(random());
        Crypt writer;
        std::string frame = writer.EncryptBytes(data, kKey0);
        EXPECT_EQ(frame.size(), (n + 12 + 7) / 8 * 8) << n;
        Crypt reader;
        EXPECT_EQ(reader.DecryptBytes(frame, kKey0), data) << n;
    }
    auto hexLength = [](size_t n) { return Crypt().EncryptString(std::string(n, 'a'), kKey0).size(); };
    for (size_t n : {1, 4})
        EXPECT_EQ(hexLength(n), 32u);
    for (size_t n : {5, 12})
        EXPECT_EQ(hexLength(n), 48u);
    for (size_t n : {13, 20})
        EXPECT_EQ(hexLength(n), 64u);
}

TEST(Crypt, SameTextTwiceDiffersButReadsBack)
{
    Crypt a(fixedWords({1, 2})), b(fixedWords({3, 4}));
    std::string x = a.EncryptString("password", kKey0), y = b.EncryptString("password", kKey0);
    EXPECT_NE(x, y);
    EXPECT_EQ(Crypt().DecryptString(x, kKey0), "password");
    EXPECT_EQ(Crypt().DecryptString(y, kKey0), "password");
}

TEST(Crypt, RefusesBadFrames)
{
    // A frame whose length field is 20 less than its length.
    Crypt writer(fixedWords({0, 0}));
    std::string frame(24, '\0');
    frame[8] = 4;  // n = 4, T = 24: T - n = 20
    std::string enciphered;
    {
        // Encipher the raw frame by hand: CBC with zero start over the three blocks.
        Crypt c;
        c.Key(kKey0);
        uint32_t cl = 0, cr = 0;
        for (size_t o = 0; o < frame.size(); o += 8) {
            auto word = [&](size_t at) {
                return (uint32_t(uint8_t(frame[at])) << 24) | (uint32_t(uint8_t(frame[at + 1])) << 16) |
                       (uint32_t(uint8_t(frame[at + 2])) << 8) | uint32_t(uint8_t(frame[at + 3]));
            };
            auto [l, r] = c.EncipherBlock(word(o) ^ cl, word(o + 4) ^ cr);
            for (uint32_t w : {l, r})
                for (int k = 3; k >= 0; --k)
                    enciphered += static_cast<char>(w >> (8 * k));
            cl = l;
            cr = r;
        }
    }
    try {
        Crypt().DecryptBytes(enciphered, kKey0);
        FAIL();
    } catch (const platform::Error& e) {
        EXPECT_EQ(static_cast<uint32_t>(e.number()), 0x80040000u);
        EXPECT_EQ(e.description(), "Incorrect size descriptor in Blowfish decryption");
    }
    // Data that is not whole blocks, or too short for the length field.
    for (const char* hex : {"0102", "00112233445566778899", "0011223344556677"}) {
        try {
            Crypt().DecryptString(hex, kKey0);
            FAIL() << hex;
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.number(), platform::err::SubscriptOutOfRange) << hex;
        }
    }
    EXPECT_THROW(Crypt().DecryptString("ZZ", kKey0), platform::Error);
}

TEST(Crypt, HexTextConversions)
{
    EXPECT_EQ(Crypt::BytesToHex(std::string("\x00\x0f\xa0\xff", 4)), "000FA0FF");
    EXPECT_EQ(Crypt::HexToBytes("000fA0FF"), std::string("\x00\x0f\xa0\xff", 4));
    EXPECT_EQ(Crypt::HexToBytes("ABC"), std::string("\xAB\x0C", 2));  // odd length: last digit alone
    EXPECT_EQ(Crypt::HexToBytes(""), "");
}
