// Decimal text to the nearest double: the general reading, for every text the inline one leaves.
#include "platform/decimal.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// Exponents beyond this give infinity or zero for any text that fits in memory.
const long EXPONENT_CAP = 100000;

// The general reading: any number of digits and an exponent.
int GeneralDecimal(const char* text, const char* end, double* out) {
    const char* p = text;
    uint64_t whole = 0;
    int gathered = 0;      // significant digits in whole
    long scale = 0;        // value = whole (and any dropped digits) * 10^scale
    bool anyDigit = false;
    bool point = false;
    bool dropped = false;  // a non-zero digit did not fit into whole
    for (; p < end; ++p) {
        unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
        if (digit <= 9) {
            anyDigit = true;
            if (gathered < PLAT_DECIMAL_DIGITS_MAX) {
                if (whole != 0 || digit != 0) {
                    whole = whole * 10 + digit;
                    ++gathered;
                }
                scale -= point;
            } else {
                dropped |= digit != 0;
                scale += !point;
            }
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (p < end && (*p == 'E' || *p == 'e')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
        // An exponent has at least one digit: "1E" and "2e+" are not numbers.
        if (p == end) return PLAT_NUMBER_BAD;
        long exponent = 0;
        for (; p < end; ++p) {
            unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
            if (digit > 9) return PLAT_NUMBER_BAD;
            if (exponent < EXPONENT_CAP) exponent = exponent * 10 + digit;
        }
        scale += negative ? -exponent : exponent;
    }
    if (p != end) return PLAT_NUMBER_BAD;
    if (!anyDigit) return PLAT_NUMBER_EMPTY;
    if (whole == 0) {
        *out = 0.0;
        return PLAT_NUMBER_OK;
    }

    // An integer below 2^53 and a power of ten up to 10^22 are both exact, so one multiplication
    // or division rounds once, correctly.
    if (!dropped && whole <= (uint64_t(1) << 53) && scale >= -22 && scale <= 22) {
        double value = static_cast<double>(whole);
        *out = scale < 0 ? value / PLAT_EXACT_POWERS[-scale] : value * PLAT_EXACT_POWERS[scale];
        return PLAT_NUMBER_OK;
    }

    // Every other text: the library's correctly rounded reading of the very same text.
    double value = 0.0;
    std::from_chars_result read = std::from_chars(text, end, value, std::chars_format::general);
    if (read.ec == std::errc::result_out_of_range) {
        // Past the largest double or below the smallest: gathered + scale is the decimal magnitude.
        value = gathered + scale > 0 ? HUGE_VAL : 0.0;
    } else if (read.ec != std::errc()) {
        return PLAT_NUMBER_BAD;
    }
    *out = value;
    return PLAT_NUMBER_OK;
}

}  // namespace

int PlatDecimalToDoubleGeneral(const char* text, size_t length, double* out) {
    return GeneralDecimal(text, text + length, out);
}
