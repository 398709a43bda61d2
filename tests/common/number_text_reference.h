// NumberToText against an exact reference: the C library's exact decimal expansion of each double,
// cut after the kept digits and rounded half up by the next one, over millions of generated values.
#ifndef QRN_TEST_NUMBER_TEXT_REFERENCE_H
#define QRN_TEST_NUMBER_TEXT_REFERENCE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "platform/decimal.h"

namespace numbertext {

// How many fraction digits the display keeps: repeated multiplication by 10, at most seven.
inline int KeptDigits(double fraction) {
    int count = 0;
    for (; count < 7 && fraction > 0.0; ++count) {
        fraction *= 10.0;
        int digit = static_cast<int>(fraction);
        if (digit > 9) digit = 9;
        fraction -= digit;
    }
    return count;
}

// The expected text from the library's expansion: with 40 digits, which are exact when the value
// has at most 40 binary fraction places, and else in full when the digits past the deciding one
// read all 0 (a rounding at the 40th could have carried into them).
inline std::string Expected(double value) {
    std::string text;
    if (value < 0) {
        text = "-";
        value = -value;
    }
    int count = KeptDigits(value - std::trunc(value));
    std::vector<char> printed(1500);
    std::snprintf(printed.data(), printed.size(), "%.40f", value);
    std::string expansion(printed.data());
    size_t point = expansion.find('.');
    double scaled = std::ldexp(value - std::trunc(value), 40);
    if (scaled != std::trunc(scaled) && expansion.find_first_not_of('0', point + 2 + count) == std::string::npos) {
        std::snprintf(printed.data(), printed.size(), "%.1100f", value);
        expansion = printed.data();
    }
    std::string digits = expansion.substr(0, point) + expansion.substr(point + 1, count);
    if (expansion[point + 1 + count] >= '5') {
        int k = static_cast<int>(digits.size()) - 1;
        for (; k >= 0 && digits[k] == '9'; --k) digits[k] = '0';
        if (k >= 0)
            ++digits[k];
        else
            digits.insert(digits.begin(), '1');
    }
    size_t integerDigits = digits.size() - count;
    text += digits.substr(0, integerDigits) + "." + (count == 0 ? std::string("0") : digits.substr(integerDigits));
    return text;
}

// Checks perFamily values of each family; returns how many differ, the first few in *report.
inline long Differences(uint32_t seed, long perFamily, std::string* report) {
    std::mt19937_64 random(seed);
    long differing = 0;
    char got[NUMBER_TEXT_MAX];
    auto check = [&](double value) {
        int length = NumberToText(value, got);
        std::string expected = Expected(value);
        if (expected != got || length != static_cast<int>(expected.size())) {
            if (++differing <= 5) {
                char shown[32];
                std::snprintf(shown, sizeof shown, "%.17g", value);
                *report += std::string(shown) + ": got " + got + ", expected " + expected + "\n";
            }
        }
    };
    for (long i = 0; i < perFamily; ++i) {
        // Decimal texts that end in 5 right after the seventh digit: the nearest double lies just
        // above or below the half.
        std::string text = std::to_string(random() % PLAT_INTEGER_POWERS[random() % 10]) + ".";
        for (int d = 0; d < 7; ++d) text += static_cast<char>('0' + random() % 10);
        text += '5';
        if (random() % 4 == 0) text += std::to_string(random() % 1000);
        double value = 0;
        PlatDecimalToDouble(text.c_str(), text.size(), &value);
        check(random() % 8 == 0 ? -value : value);
        // Any bit pattern between 2^-40 and 2^60.
        uint64_t bits = (static_cast<uint64_t>(1023 - 40 + random() % 101) << 52) | (random() & ((uint64_t(1) << 52) - 1));
        std::memcpy(&value, &bits, sizeof value);
        check(value);
        // Dyadic fractions, exact halves among them (j / 2^8 ends in 5 at the eighth digit).
        int power = 1 + static_cast<int>(random() % 30);
        check(static_cast<double>(random() % 100000) + std::ldexp(static_cast<double>(random() % (uint64_t(1) << power)), -power));
        // Short decimals, which stop before the seventh digit, and values next to them.
        int places = 1 + static_cast<int>(random() % 7);
        value = static_cast<double>(random() % 100000000) / PLAT_EXACT_POWERS[places];
        check(value);
        check(std::nextafter(value, random() % 2 ? 0.0 : 1e300));
    }
    return differing;
}

}  // namespace numbertext

#endif
