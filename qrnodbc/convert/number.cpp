// Decimal text to a number and the display text of a number.
#include "convert/convert.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/decimal.h"

int TextToNumber(const char* text, SQLLEN length, int integerTarget, double minimum, double maximum,
                 double* result) {
    if (length == SQL_NTS) length = text != nullptr ? static_cast<SQLLEN>(std::strlen(text)) : 0;
    if (length < 0 || text == nullptr) length = 0;

    SQLLEN i = 0;
    while (i < length && text[i] == ' ') ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= length) return 12;

    int code = 0;
    const SQLLEN numberStart = i;
    bool point = false;
    int digitCount = 0;
    for (; i < length && text[i] != ' '; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digitCount;
            if (point && integerTarget != 0 && c != '0') code = 2;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return 12;
        }
    }
    const SQLLEN numberEnd = i;
    while (i < length && text[i] == ' ') ++i;
    if (i < length) return 12;
    // A sign or a point alone is not a number.
    if (digitCount == 0) return 12;

    // Infinite for texts past the largest double, which then fail the range test.
    double value = 0.0;
    size_t numberLength = static_cast<size_t>(numberEnd - numberStart);
    if (PlatDecimalToDouble(text + numberStart, numberLength, &value) != PLAT_NUMBER_OK) return 12;
    if (negative) value = -value;

    if (value < minimum || value > maximum) return 11;
    *result = value;
    return code;
}

namespace {

// The two digits of 0 to 99.
const char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of whole and a NUL; returns the count of digits.
int WriteDigits(uint64_t whole, char* out) {
    // Two digits at a time from the right into a scratch area, then moved into place.
    char digits[20];
    char* d = digits + sizeof digits;
    while (whole >= 100) {
        d -= 2;
        std::memcpy(d, DIGIT_PAIRS + 2 * (whole % 100), 2);
        whole /= 100;
    }
    if (whole >= 10) {
        d -= 2;
        std::memcpy(d, DIGIT_PAIRS + 2 * whole, 2);
    } else {
        *--d = static_cast<char>('0' + whole);
    }
    int count = static_cast<int>(digits + sizeof digits - d);
    ConvertCopyBytes(out, d, static_cast<size_t>(count));
    out[count] = '\0';
    return count;
}

// Writes the decimal digits of a non-negative integral double exactly; returns the count.
int WriteIntegerPart(double integral, char* out) {
    if (integral < 18446744073709551616.0) return WriteDigits(static_cast<uint64_t>(integral), out);
    // Large values are mantissa * 2^exponent: double the mantissa in base 1e9 limbs.
    int exponent = 0;
    double fraction = std::frexp(integral, &exponent);  // integral = fraction * 2^exponent
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    const uint32_t BASE = 1000000000u;
    uint32_t limbs[40] = {};
    int used = 0;
    while (mantissa != 0) {
        limbs[used++] = static_cast<uint32_t>(mantissa % BASE);
        mantissa /= BASE;
    }
    for (int e = 0; e < exponent; ++e) {
        uint32_t carry = 0;
        for (int k = 0; k < used; ++k) {
            uint64_t v = static_cast<uint64_t>(limbs[k]) * 2u + carry;
            limbs[k] = static_cast<uint32_t>(v % BASE);
            carry = static_cast<uint32_t>(v / BASE);
        }
        if (carry != 0) limbs[used++] = carry;
    }
    int written = std::snprintf(out, 16, "%u", limbs[used - 1]);
    for (int k = used - 2; k >= 0; --k) written += std::snprintf(out + written, 16, "%09u", limbs[k]);
    return written;
}


// The fraction digits the display keeps: up to seven, fewer when repeated multiplication by 10
// leaves no fraction earlier (0.1 keeps one, 2.25 two, 1.1 seven).
int FractionDigitCount(double fraction) {
    // A fraction of k binary places, k at most 50, goes through each step exactly: ten times it
    // is below 10 with k - 1 places (at most 53 bits), and less its digit it keeps k - 1 places
    // with the last one set. It so ends at 0 after exactly k steps; only finer fractions need
    // the steps themselves.
    if (fraction > 0.0 && fraction < 1.0) {
        uint64_t bits = 0;
        std::memcpy(&bits, &fraction, sizeof bits);
        int exponent = static_cast<int>(bits >> 52);  // biased; the sign bit is clear
        if (exponent != 0) {
            uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
            int places = 1075 - exponent - __builtin_ctzll(mantissa);  // fraction = mantissa * 2^(exponent - 1075)
            if (places <= 50) return places < 7 ? places : 7;
        }
    }
    int count = 0;
    for (; count < 7 && fraction > 0.0; ++count) {
        fraction *= 10.0;
        int digit = static_cast<int>(fraction);
        if (digit > 9) digit = 9;
        fraction -= digit;
    }
    return count;
}

// floor(fraction * 10^count + 1/2) for 0 < fraction < 1 and count <= 7, on the exact binary value:
// fraction = mantissa / 2^shift, and the product mantissa * 10^count needs up to 77 bits.
uint64_t ScaledFraction(double fraction, int count) {
    int exponent = 0;
    double normal = std::frexp(fraction, &exponent);  // fraction = normal * 2^exponent, exponent <= 0
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(normal, 53));
    int shift = 53 - exponent;  // at least 53
    // The product stays below 2^77: from a shift of 78 on it is below one half.
    if (shift >= 78) return 0;
    uint64_t power = PLAT_INTEGER_POWERS[count];
    uint64_t low32 = (mantissa & 0xffffffffu) * power;  // below 2^56
    uint64_t high32 = (mantissa >> 32) * power;         // below 2^45
    uint64_t low = low32 + (high32 << 32);
    uint64_t high = (high32 >> 32) + (low < low32 ? 1 : 0);
    // Half of the unit at the shift, then the shift.
    int halfBit = shift - 1;
    if (halfBit < 64) {
        uint64_t before = low;
        low += uint64_t(1) << halfBit;
        high += low < before ? 1 : 0;
    } else {
        high += uint64_t(1) << (halfBit - 64);
    }
    if (shift >= 64) return high >> (shift - 64);
    return (low >> shift) | (high << (64 - shift));
}

bool IsDigit(char c) {
    return static_cast<unsigned>(c - '0') <= 9;
}

// Whether the last count bytes before end (1 to 8 of them, with 8 bytes readable before end) are
// all digits; *digits then holds them as the low bytes of a word, in text order, the rest '0'.
bool LastDigits(const char* end, size_t count, uint64_t* digits) {
    const uint64_t ZEROS = 0x3030303030303030ULL;
    uint64_t word = 0;
    std::memcpy(&word, end - 8, 8);
    word >>= 8 * (8 - count);
    if (count < 8) word |= ZEROS << (8 * count);
    // Every byte 0x30 to 0x39: its high half 3, and still 3 with 6 added (no byte carries into
    // the next while the first test holds).
    const uint64_t HIGH = 0xF0F0F0F0F0F0F0F0ULL;
    if ((word & HIGH) != ZEROS || ((word + 0x0606060606060606ULL) & HIGH) != ZEROS) return false;
    *digits = word;
    return true;
}

// Whether n is a multiple of 5^power (power at most 7): n times the inverse of 5^power modulo 2^64
// lands at most at the largest quotient exactly for the multiples.
bool IsFivePowerMultiple(uint64_t n, size_t power) {
    struct FivePowers {
        uint64_t Inverse[8];
        uint64_t Limit[8];
    };
    static constexpr FivePowers FIVE_POWERS = [] {
        FivePowers table{};
        uint64_t inverse = 1, five = 1;
        for (int i = 0; i < 8; ++i) {
            table.Inverse[i] = inverse;
            table.Limit[i] = UINT64_MAX / five;
            inverse *= 0xCCCCCCCCCCCCCCCDULL;  // 5 times it is 1 modulo 2^64
            five *= 5;
        }
        return table;
    }();
    return n * FIVE_POWERS.Inverse[power] <= FIVE_POWERS.Limit[power];
}

}  // namespace

int IntegerNumberText(int64_t value, char* buffer) {
    char* out = buffer;
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0 - magnitude;
    }
    // Most values are record numbers of up to eight digits: written in place, two at a time from
    // the right.
    if (magnitude < 100000000) {
        int count = 1;
        for (uint64_t bound = 10; count < 8 && magnitude >= bound; bound *= 10) ++count;
        char* d = out + count;
        std::memcpy(d, ".0", 3);
        while (magnitude >= 100) {
            d -= 2;
            std::memcpy(d, DIGIT_PAIRS + 2 * (magnitude % 100), 2);
            magnitude /= 100;
        }
        if (magnitude >= 10)
            std::memcpy(d - 2, DIGIT_PAIRS + 2 * magnitude, 2);
        else
            d[-1] = static_cast<char>('0' + magnitude);
        return static_cast<int>(out + count + 2 - buffer);
    }
    out += WriteDigits(magnitude, out);
    std::memcpy(out, ".0", 3);
    return static_cast<int>(out + 2 - buffer);
}

int NumberToText(double value, char* buffer) {
    char* out = buffer;
    if (std::isnan(value)) {
        std::strcpy(out, "nan");
        return 3;
    }
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    if (std::isinf(value)) {
        std::strcpy(out, "inf");
        return static_cast<int>(out - buffer) + 3;
    }
    double integral = std::trunc(value);
    double fraction = value - integral;
    // The digits are the exact value rounded half up at the last one kept; a carry out of them goes
    // into the integer part (below 2^52 whenever there is a fraction, so the sum is exact).
    int count = FractionDigitCount(fraction);
    uint64_t digits = 0;
    if (count > 0) {
        digits = ScaledFraction(fraction, count);
        if (digits == PLAT_INTEGER_POWERS[count]) {
            digits = 0;
            integral += 1.0;
        }
    }
    out += WriteIntegerPart(integral, out);
    *out++ = '.';
    if (count == 0) {
        *out++ = '0';
    } else {
        for (int k = count - 1; k >= 0; --k) {
            out[k] = static_cast<char>('0' + digits % 10);
            digits /= 10;
        }
        out += count;
    }
    *out = '\0';
    return static_cast<int>(out - buffer);
}

int DecimalDisplayText(const char* text, size_t length, char* out, size_t readableBefore) {
    // The text's digits go out as the display has them; the number's double then decides only
    // how many fraction digits stay. All is decided before the text is written.
    const char* p = text;
    const char* end = text + length;
    bool negative = p < end && *p == '-';
    if (negative) ++p;
    const char* number = p;
    const char* integer = p;
    size_t rest = static_cast<size_t>(end - p);
    if (rest >= 8 || length + readableBefore >= 8) {
        // Mostly the integer part and its point are in the next eight bytes: the first byte that
        // is no digit and the first that is no '0' found in one word (bytes in little-endian
        // order; a carry out of a byte that is no digit reaches only later bytes). A shorter
        // text is read in the word that ends with it, moved down: the zero bytes that come in
        // above it count as no digits.
        uint64_t word = 0;
        if (rest >= 8) {
            std::memcpy(&word, p, 8);
        } else {
            std::memcpy(&word, end - 8, 8);
            word = rest == 0 ? 0 : word >> (8 * (8 - rest));
        }
        uint64_t x = word ^ 0x3030303030303030ULL;  // a digit's byte is its value
        uint64_t notDigit = (x | (x + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
        if (notDigit != 0) {
            size_t digits = static_cast<size_t>(__builtin_ctzll(notDigit) >> 3);
            uint64_t inDigits = digits == 0 ? 0 : x & (~0ULL >> (64 - 8 * digits));
            size_t zeros = inDigits == 0 ? digits : static_cast<size_t>(__builtin_ctzll(inDigits) >> 3);
            integer = p + zeros;
            p += digits;
        }
    }
    if (p == number) {
        while (p < end && *p == '0') ++p;
        integer = p;
        while (p < end && IsDigit(*p)) ++p;
    }
    size_t integerDigits = static_cast<size_t>(p - integer);
    bool anyDigit = p != number;
    const char* fraction = p;
    size_t fractionDigits = 0;  // up to the last one that is not 0
    if (p < end && *p == '.') {
        fraction = ++p;
        size_t tail = static_cast<size_t>(end - fraction);
        uint64_t digits = 0;
        if (tail > 0 && tail <= 8 && length + readableBefore >= 8 && LastDigits(end, tail, &digits)) {
            // The common case: the text ends in a few fraction digits, looked at as one word.
            p = end;
            anyDigit = true;
            uint64_t nonZero = digits ^ 0x3030303030303030ULL;  // the bytes of digits other than 0
            fractionDigits = nonZero == 0 ? 0 : 8 - static_cast<size_t>(__builtin_clzll(nonZero) >> 3);
        } else {
            const char* significant = p;  // past the last digit that is not 0
            for (; p < end && IsDigit(*p); ++p)
                if (*p != '0') significant = p + 1;
            anyDigit = anyDigit || p != fraction;
            fractionDigits = static_cast<size_t>(significant - fraction);
        }
    }
    if (p != end || !anyDigit) return -1;
    size_t count = 1;  // fraction digits written: the significant ones, then zeros up to the count
    if (fractionDigits == 0) {
        if (integerDigits > 15) return -1;  // past 2^53 the double's integer may differ from the text
        if (negative && integerDigits == 0) {  // -0 reads as 0
            std::memcpy(out, "0.0", 4);
            return 3;
        }
    } else {
        // Below 10^8 a double's unit in the last place is under 10^-7, so the exact value lies
        // within half a unit of the seventh digit of the text: rounded, it gives the text back.
        if (integerDigits > 8 || fractionDigits > 7) return -1;
        uint64_t digits = 0;  // the fraction's digits that count
        for (size_t i = 0; i < fractionDigits; ++i) digits = digits * 10 + static_cast<unsigned>(fraction[i] - '0');
        count = 7;
        if (integerDigits > 1 || (integerDigits == 1 && *integer >= '4')) {
            // From 4 on the double has at most 50 binary places, so FractionDigitCount gives 7 of
            // them unless it has fewer than 7. Then, its places and the text's digits being
            // multiples of 10^-7 less than half its unit (2^-27) apart, it is the decimal itself: a
            // multiple of 2^-f for f fraction digits, which the decimal is exactly when 5^f
            // divides its fraction digits (10^f, a multiple of 5^f, divides the rest).
            if (IsFivePowerMultiple(digits, fractionDigits)) count = fractionDigits;
        } else {
            double value = 0.0;
#if defined(__i386__) && !defined(__SSE2_MATH__)
            // The x87's wider registers would round the quotient twice: the text is read instead.
            if (PlatDecimalToDouble(number, static_cast<size_t>(end - number), &value) != PLAT_NUMBER_OK) return -1;
#else
            // At most 8 digits and a power of ten up to 10^7, both exact: one division rounds
            // once, as the reading of the text does.
            uint64_t whole = integerDigits == 1 ? static_cast<unsigned>(*integer - '0') : 0;
            value = static_cast<double>(whole * PLAT_INTEGER_POWERS[fractionDigits] + digits) /
                    PLAT_EXACT_POWERS[fractionDigits];
#endif
            count = static_cast<size_t>(FractionDigitCount(value - static_cast<double>(static_cast<int64_t>(value))));
            if (count < fractionDigits) return -1;
        }
    }
    // The text and its NUL, nothing more.
    char* o = out;
    if (negative) *o++ = '-';
    if (integerDigits == 0) {
        *o++ = '0';
    } else {
        ConvertCopyBytes(o, integer, integerDigits);
        o += integerDigits;
    }
    *o++ = '.';
    ConvertCopyBytes(o, fraction, fractionDigits);
    for (size_t k = fractionDigits; k < count; ++k) o[k] = '0';
    o += count;
    *o = '\0';
    return static_cast<int>(o - out);
}
