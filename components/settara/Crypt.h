// Crypt: the block cipher of enciphered configuration values.
//
// A 64-bit block cipher of the Blowfish structure (18 subkey words, four boxes of 256
// words, 16 rounds) in CBC mode with a zero start block, whose key schedule starts from
// zero tables and folds the key bytes into words in its own way. A text is enciphered
// as its ANSI bytes in a frame of two random words, its length and zero padding, and
// written as upper-case hexadecimal text. Stored values stay readable only as long as
// every step here is kept bit for bit: the tables, the byte orders (the frame's numbers
// little-endian, the blocks big-endian) and the frame check.
//
// One object per value: setting a second, different key builds on the tables the first
// left, exactly as the stored values expect.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace settara {

class Crypt {
public:
    // Source of the frame's two random words (0 to 2147483647); by default a generator
    // seeded from the clock on every encipherment.
    using RandomSource = std::function<uint32_t()>;

    Crypt();
    explicit Crypt(RandomSource random);

    // Hexadecimal text of the enciphered frame of the text's ANSI bytes. A non-empty key
    // is set first; an empty one uses the key in effect.
    std::string EncryptString(std::string_view i_sTextToEncrypt, std::string_view i_sKey);
    // The text of a hexadecimal frame. Raises 0x80040000 "Incorrect size descriptor in
    // Blowfish decryption" for a frame whose length field does not fit, and subscript
    // error 9 for data too short for its blocks.
    std::string DecryptString(std::string_view i_sTextToDecrypt, std::string_view i_sKey);
    // Sets the key; the same key again costs nothing.
    void Key(std::string_view i_sNewValue);

    std::string EncryptBytes(std::string_view data, std::string_view key);
    std::string DecryptBytes(std::string data, std::string_view key);
    std::pair<uint32_t, uint32_t> EncipherBlock(uint32_t l, uint32_t r) const;
    std::pair<uint32_t, uint32_t> DecipherBlock(uint32_t l, uint32_t r) const;
    uint32_t RoundF(uint32_t x) const;

    static std::string BytesToHex(std::string_view bytes);
    static std::string HexToBytes(std::string_view text);

    const std::array<uint32_t, 18>& subkeys() const { return m_p; }
    const std::array<std::array<uint32_t, 256>, 4>& boxes() const { return m_s; }

private:
    std::array<uint32_t, 18> m_p{};
    std::array<std::array<uint32_t, 256>, 4> m_s{};
    std::string m_key;
    RandomSource m_random;
};

}  // namespace settara
