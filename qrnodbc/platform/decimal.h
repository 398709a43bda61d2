// Decimal text to the nearest double: the reading shared by field values, SQL literals and parameters.
#ifndef QRN_PLATFORM_DECIMAL_H
#define QRN_PLATFORM_DECIMAL_H

#include <cstddef>
#include <cstdint>

enum {
    PLAT_NUMBER_OK = 0,
    PLAT_NUMBER_EMPTY = 1,  // the right characters, but no digit of the number
    PLAT_NUMBER_BAD = 2     // any other character, or a second point
};

// Digits gathered into 64 bits at most.
enum { PLAT_DECIMAL_DIGITS_MAX = 19 };

// The powers of ten that a double holds exactly.
inline constexpr double PLAT_EXACT_POWERS[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^0 to 10^19, the powers of ten in 64 bits.
inline constexpr uint64_t PLAT_INTEGER_POWERS[PLAT_DECIMAL_DIGITS_MAX + 1] = {
    1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL,
    10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL, 100000000000000ULL,
    1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL, 1000000000000000000ULL,
    10000000000000000000ULL};

// Every text PlatDecimalToDouble takes, with any number of digits and an exponent.
int PlatDecimalToDoubleGeneral(const char* text, size_t length, double* out);

// Digits with at most one point, and an optional exponent (E or e, an optional sign, digits),
// without sign or blanks. *out receives the double nearest to the text (ties to even), infinity
// past the largest double; the same in every locale.
inline int PlatDecimalToDouble(const char* text, size_t length, double* out) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
    // The x87's wider registers would round twice; the general reading is built for SSE.
    return PlatDecimalToDoubleGeneral(text, length, out);
#else
    // The common text inline: digits with at most one point, at most 19 of them that count. An
    // integer up to 2^53 and a power of ten up to 10^19 are both exact, so one division rounds
    // once, correctly.
    const char* p = text;
    const char* end = text + length;
    uint64_t whole = 0;
    unsigned digit;
    while (p < end && (digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') <= 9) {
        whole = whole * 10 + digit;
        ++p;
    }
    size_t digits = static_cast<size_t>(p - text);  // gathered into whole
    size_t fractionDigits = 0;                     // of them, behind the point
    size_t zeros = 0;                              // of the fraction, not yet gathered
    if (p < end && *p == '.') {
        // A fraction's zeros join whole only before a later digit: "3.0000" needs no division.
        for (++p; p < end && (digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') <= 9; ++p) {
            if (digit == 0) {
                ++zeros;
                continue;
            }
            if (digits + zeros + 1 > PLAT_DECIMAL_DIGITS_MAX) return PlatDecimalToDoubleGeneral(text, length, out);
            whole = whole * PLAT_INTEGER_POWERS[zeros + 1] + digit;
            digits += zeros + 1;
            fractionDigits += zeros + 1;
            zeros = 0;
        }
    }
    if (p == end && digits + zeros != 0 && digits <= PLAT_DECIMAL_DIGITS_MAX && whole <= (uint64_t(1) << 53)) {
        double value = static_cast<double>(whole);
        *out = fractionDigits == 0 ? value : value / PLAT_EXACT_POWERS[fractionDigits];
        return PLAT_NUMBER_OK;
    }
    return PlatDecimalToDoubleGeneral(text, length, out);
#endif
}

#endif
