#include "components/settara/Crypt.h"

#include <chrono>
#include <random>

#include "components/settara/AnsiText.h"
#include "components/settara/SettaraErrors.h"

namespace settara {

namespace {

uint32_t readBig(const std::string& b, size_t o)
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(b[o])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b[o + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b[o + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[o + 3]));
}

void writeBig(std::string& b, size_t o, uint32_t w)
{
    b[o] = static_cast<char>(w >> 24);
    b[o + 1] = static_cast<char>(w >> 16);
    b[o + 2] = static_cast<char>(w >> 8);
    b[o + 3] = static_cast<char>(w);
}

void writeLittle(std::string& b, size_t o, uint32_t w)
{
    b[o] = static_cast<char>(w);
    b[o + 1] = static_cast<char>(w >> 8);
    b[o + 2] = static_cast<char>(w >> 16);
    b[o + 3] = static_cast<char>(w >> 24);
}

[[noreturn]] void pastTheEnd() { platform::raiseStandard(platform::err::SubscriptOutOfRange, kSource); }

uint32_t clockSeededRandom()
{
    // A fresh generator per call, seeded from the clock and the system's entropy.
    std::seed_seq seed{static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()),
                       static_cast<uint64_t>(std::random_device{}())};
    std::mt19937 generator(seed);
    return std::uniform_int_distribution<uint32_t>(0, 2147483647u)(generator);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    platform::raiseStandard(platform::err::TypeMismatch, kSource);
}

}  // namespace

Crypt::Crypt() : m_random(clockSeededRandom) {}

Crypt::Crypt(RandomSource random) : m_random(std::move(random)) {}

uint32_t Crypt::RoundF(uint32_t x) const
{
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xFF]) ^ m_s[2][(x >> 8) & 0xFF]) + m_s[3][x & 0xFF];
}

std::pair<uint32_t, uint32_t> Crypt::EncipherBlock(uint32_t l, uint32_t r) const
{
    for (int i = 0; i < 16; i += 2) {
        l ^= m_p[i];
        r ^= RoundF(l);
        r ^= m_p[i + 1];
        l ^= RoundF(r);
    }
    return {r ^ m_p[17], l ^ m_p[16]};
}

std::pair<uint32_t, uint32_t> Crypt::DecipherBlock(uint32_t inL, uint32_t inR) const
{
    uint32_t l = inR ^ m_p[16];
    uint32_t r = inL ^ m_p[17];
    for (int i = 14; i >= 0; i -= 2) {
        l ^= RoundF(r);
        r ^= m_p[i + 1];
        r ^= RoundF(l);
        l ^= m_p[i];
    }
    return {l, r};
}

void Crypt::Key(std::string_view i_sNewValue)
{
    if (i_sNewValue == m_key)
        return;
    m_key = std::string(i_sNewValue);
    const std::string& k = m_key;
    size_t m = k.size();
    if (m == 0)
        return;
    size_t pos = 0;
    for (int i = 0; i < 18; ++i) {
        uint32_t w = 0;
        for (int n = 0; n < 4; ++n) {
            // The old lowest byte stays in place: the key bytes are folded, not packed.
            w = (w << 8) | (w & 0xFF);
            w |= static_cast<unsigned char>(k[pos]);
            if (++pos == m)
                pos = 0;
        }
        m_p[i] ^= w;
    }
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        std::tie(l, r) = EncipherBlock(l, r);
        m_p[i] = l;
        m_p[i + 1] = r;
    }
    for (auto& box : m_s)
        for (int j = 0; j < 256; j += 2) {
            std::tie(l, r) = EncipherBlock(l, r);
            box[j] = l;
            box[j + 1] = r;
        }
}

std::string Crypt::EncryptBytes(std::string_view data, std::string_view key)
{
    if (!key.empty())
        Key(key);
    size_t n = data.size();
    size_t total = (n + 12 + 7) / 8 * 8;
    std::string frame(total, '\0');
    writeLittle(frame, 0, m_random());
    writeLittle(frame, 4, m_random());
    writeLittle(frame, 8, static_cast<uint32_t>(n));
    frame.replace(12, n, data);
    uint32_t cl = 0, cr = 0;
    for (size_t o = 0; o < total; o += 8) {
        auto [l, r] = EncipherBlock(readBig(frame, o) ^ cl, readBig(frame, o + 4) ^ cr);
        writeBig(frame, o, l);
        writeBig(frame, o + 4, r);
        cl = l;
        cr = r;
    }
    return frame;
}

std::string Crypt::DecryptBytes(std::string data, std::string_view key)
{
    if (!key.empty())
        Key(key);
    uint32_t cl = 0, cr = 0;
    for (size_t o = 0; o < data.size(); o += 8) {
        if (o + 8 > data.size())
            pastTheEnd();
        uint32_t pl = readBig(data, o), pr = readBig(data, o + 4);
        auto [l, r] = DecipherBlock(pl, pr);
        writeBig(data, o, l ^ cl);
        writeBig(data, o + 4, r ^ cr);
        cl = pl;
        cr = pr;
    }
    if (data.size() < 12)
        pastTheEnd();
    auto field = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned char>(data[8])) |
                                      (static_cast<uint32_t>(static_cast<unsigned char>(data[9])) << 8) |
                                      (static_cast<uint32_t>(static_cast<unsigned char>(data[10])) << 16) |
                                      (static_cast<uint32_t>(static_cast<unsigned char>(data[11])) << 24));
    int64_t spare = static_cast<int64_t>(data.size()) - field;
    if (spare < 12 || spare > 19)
        throw platform::Error(kInvalidDatasource, kSource, "Incorrect size descriptor in Blowfish decryption");
    return data.substr(12, static_cast<size_t>(field));
}

std::string Crypt::EncryptString(std::string_view i_sTextToEncrypt, std::string_view i_sKey)
{
    return BytesToHex(EncryptBytes(toAnsi(i_sTextToEncrypt), i_sKey));
}

std::string Crypt::DecryptString(std::string_view i_sTextToDecrypt, std::string_view i_sKey)
{
    return fromAnsi(DecryptBytes(HexToBytes(i_sTextToDecrypt), i_sKey));
}

std::string Crypt::BytesToHex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::string Crypt::HexToBytes(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 2 + 1);
    for (size_t i = 0; 2 * i + 1 <= text.size(); ++i) {
        if (2 * i + 1 == text.size())
            out += static_cast<char>(hexDigit(text[2 * i]));
        else
            out += static_cast<char>(hexDigit(text[2 * i]) * 16 + hexDigit(text[2 * i + 1]));
    }
    return out;
}

}  // namespace settara
