// Decimal text to the nearest double: the inline common case, the general reading and their edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/decimal.h"

namespace {

TEST(PlatDecimal, ReadsTheNearestDouble) {
    const std::string longFraction = "0." + std::string(300, '0') + "1";
    const char* texts[] = {
        "0", "7", "23546.9755", "99.99", "0.1", "5000000000.1", "123.", ".5", "00012.50",
        "9007199254740993",       // halfway between two doubles: to the even one
        "9007199254740995",       // halfway, the other way
        "1234567890123456789",    // 19 digits, past 2^53
        "12345678901234567890123",  // more digits than 64 bits gather
        "0.30000000000000001665", "2.2250738585072011e-308", "4.9e-324", "1.5E3", "1e+22", "1e23", "25e-1",
        "1.7976931348623157e308", longFraction.c_str(),
    };
    for (const char* text : texts) {
        double value = -1;
        ASSERT_EQ(PlatDecimalToDouble(text, std::strlen(text), &value), PLAT_NUMBER_OK) << text;
        EXPECT_EQ(value, std::strtod(text, nullptr)) << text;
    }
}

TEST(PlatDecimal, EdgesOfTheForm) {
    struct Case {
        const char* Text;
        int Result;
        double Value;
    } cases[] = {
        {"", PLAT_NUMBER_EMPTY, 0}, {".", PLAT_NUMBER_EMPTY, 0}, {"E5", PLAT_NUMBER_EMPTY, 0},
        {"1E", PLAT_NUMBER_BAD, 0}, {"2e+", PLAT_NUMBER_BAD, 0}, {"2.5E-", PLAT_NUMBER_BAD, 0}, {"E", PLAT_NUMBER_BAD, 0},
        {"1e0", PLAT_NUMBER_OK, 1}, {"2.5E-1", PLAT_NUMBER_OK, 0.25},
        {"1e400", PLAT_NUMBER_OK, HUGE_VAL}, {"1e-400", PLAT_NUMBER_OK, 0}, {"1E99999999999", PLAT_NUMBER_OK, HUGE_VAL},
        {"1.2.3", PLAT_NUMBER_BAD, 0}, {"-1", PLAT_NUMBER_BAD, 0}, {"1 ", PLAT_NUMBER_BAD, 0},
        {"12a", PLAT_NUMBER_BAD, 0}, {"1E5.0", PLAT_NUMBER_BAD, 0}, {"1,5", PLAT_NUMBER_BAD, 0},
    };
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_EQ(PlatDecimalToDouble(c.Text, std::strlen(c.Text), &value), c.Result) << c.Text;
        if (c.Result == PLAT_NUMBER_OK) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
    // A counted text: what follows the length is not read.
    double value = 0;
    EXPECT_EQ(PlatDecimalToDouble("12.75xyz", 5, &value), PLAT_NUMBER_OK);
    EXPECT_EQ(value, 12.75);
}

}  // namespace
