// DecimalNumber: a double taken at its 15 significant digits as an exact decimal, for the
// rules that must not see binary fractions (0.1 × 3 is 0.3 here): lot sizes and the two
// decimals prices keep.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace pellion {

// 15 significant digits times a whole number of up to 10^20 still fit.
__extension__ typedef __int128 Int128;

struct DecimalNumber {
    Int128 mantissa = 0;  // value = mantissa × 10^exponent
    int exponent = 0;

    static DecimalNumber fromDouble(double value)
    {
        DecimalNumber d;
        if (value == 0 || !std::isfinite(value))
            return d;
        char buf[64];
        auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
        std::string text(buf, written.ptr);  // [-]d.dddddddddddddde[+-]xx
        size_t e = text.find('e');
        bool negative = text[0] == '-';
        for (size_t i = negative ? 1 : 0; i < e; ++i)
            if (text[i] != '.')
                d.mantissa = d.mantissa * 10 + (text[i] - '0');
        d.exponent = std::atoi(text.c_str() + e + 1) - 14;
        if (negative)
            d.mantissa = -d.mantissa;
        while (d.mantissa != 0 && d.mantissa % 10 == 0) {
            d.mantissa /= 10;
            ++d.exponent;
        }
        return d;
    }

    double toDouble() const
    {
        // One correctly rounded step: the nearest double to the decimal value.
        long double m = static_cast<long double>(mantissa);
        return exponent >= 0 ? static_cast<double>(m * std::pow(10.0L, exponent))
                             : static_cast<double>(m / std::pow(10.0L, -exponent));
    }

    // Rounded to `places` decimals, a half going to the even neighbour.
    DecimalNumber rounded(int places) const
    {
        if (exponent >= -places)
            return *this;
        // At most 15 digits: a value this many places further down rounds to nothing, and
        // the divisor stays far inside 128 bits (10^128 would wrap to 0).
        if (-places - exponent > 30)
            return DecimalNumber{};
        Int128 divisor = 1;
        for (int i = exponent; i < -places; ++i)
            divisor *= 10;
        Int128 q = mantissa / divisor, r = mantissa % divisor;
        Int128 twice = (r < 0 ? -r : r) * 2;
        if (twice > divisor || (twice == divisor && q % 2 != 0))
            q += mantissa < 0 ? -1 : 1;
        return DecimalNumber{q, -places};
    }

    // -1, 0 or 1. Values too far apart to align are told apart by the larger one's sign.
    friend int compare(const DecimalNumber& a, const DecimalNumber& b)
    {
        Int128 x = a.mantissa, y = b.mantissa;
        int ex = a.exponent, ey = b.exponent;
        while (ex > ey) {
            if (__builtin_mul_overflow(x, 10, &x))
                return a.mantissa < 0 ? -1 : 1;
            --ex;
        }
        while (ey > ex) {
            if (__builtin_mul_overflow(y, 10, &y))
                return b.mantissa < 0 ? 1 : -1;
            --ey;
        }
        return x < y ? -1 : x > y ? 1 : 0;
    }

    // The exact product with a whole number; false when it does not fit.
    bool times(double whole, DecimalNumber& product) const
    {
        if (std::fabs(whole) >= 1e36)
            return false;
        Int128 n = static_cast<Int128>(whole);
        product.exponent = exponent;
        return !__builtin_mul_overflow(mantissa, n, &product.mantissa);
    }
};

}  // namespace pellion
