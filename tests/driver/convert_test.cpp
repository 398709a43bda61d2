// Value conversion: input lengths, returned strings, patterns, number text and the SQL-to-C matrix.
#include "convert/convert.h"
#include "convert/errors.h"
#include "info/typeinfo.h"
#include "number_text_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

// Calls the conversion functions directly with literal inputs and compares the return code, the
// bytes left in the output and the reported length. Most tests run a local table of cases through
// a single loop, so a new case is usually one more row. NumberToText is held to hand-written texts
// and to a separate reference, and DecimalDisplayText is then held to NumberToText, so a fault in
// the second shows up in the tests of the third. ConvertValue keeps its place in a text through an
// offset the caller owns. The tests share no state and can run in any order.
TEST(EffectiveLength, CasesOfTheEntryPoints) {
    EXPECT_EQ(EffectiveLength("roads", SQL_NTS, 63), 5);
    // The last argument caps a given length, so 80 becomes 63. A negative length other than
    // SQL_NTS counts as 0, and so does a null pointer whatever length comes with it.
    EXPECT_EQ(EffectiveLength("roads", 80, 63), 63);
    EXPECT_EQ(EffectiveLength("roads", -7, 63), 0);
    EXPECT_EQ(EffectiveLength(nullptr, 5, 63), 0);
    EXPECT_EQ(EffectiveLength("roads", 3, 63), 3);
}

TEST(ReturnString, CutsAndReportsFullLength) {
    char buf[16];
    SQLSMALLINT len = 0;
    std::memset(buf, 'x', sizeof buf);
    // A size of 9 leaves room for 8 characters and the NUL, so the ninth letter is cut, yet the
    // length still reports all 9. A size of 10 is the smallest that holds the whole name.
    EXPECT_EQ(ReturnString(buf, 9, &len, "FeatureId"), ERR_TRUNCATED);
    EXPECT_STREQ(buf, "FeatureI");
    EXPECT_EQ(len, 9);
    EXPECT_EQ(ReturnString(buf, 10, &len, "FeatureId"), ERR_NONE);
    EXPECT_STREQ(buf, "FeatureId");
    // A null buffer is a question about the length and succeeds, whereas a real buffer of size 0
    // counts as truncation.
    EXPECT_EQ(ReturnString(nullptr, 0, &len, "FeatureId"), ERR_NONE);
    EXPECT_EQ(len, 9);
    // No room even for the NUL: the buffer is left alone.
    buf[0] = 'q';
    EXPECT_EQ(ReturnString(buf, 0, &len, "ab"), ERR_TRUNCATED);
    EXPECT_EQ(buf[0], 'q');
}

TEST(MatchPattern, Table) {
    struct Case {
        const char* text;
        // Passed through as given, because the special lengths are cases too: SQL_NULL_DATA with a
        // null pointer matches like empty text, so both "%" and "" accept it.
        SQLLEN textLength;
        const char* pattern;
        int caseSensitive;
        int expected;
    } cases[] = {
        {"ROADS", SQL_NTS, "r%", 0, 1},
        {"ROADS", SQL_NTS, "r%", 1, 0},
        {"ab", SQL_NTS, "a_", 1, 1},
        {"ab", SQL_NTS, "%b", 1, 1},
        {"ab", SQL_NTS, "%%", 1, 1},
        {"a", SQL_NTS, "a_", 1, 0},
        {nullptr, SQL_NULL_DATA, "%", 1, 1},
        {nullptr, SQL_NULL_DATA, "", 1, 1},
        {"a%b", SQL_NTS, "a%b", 1, 1},
        {"axxb", SQL_NTS, "a%b", 1, 1},  // % stays a wildcard
        {"axxc", SQL_NTS, "a%b", 1, 0},
        {"", SQL_NTS, "", 1, 1},
        {"x", SQL_NTS, "", 1, 0},
        {"abcabd", SQL_NTS, "%ab_", 1, 1},  // needs backtracking past the first "ab"
        {"\xc3\xa9", SQL_NTS, "\xc3\x89", 0, 0},  // non-ASCII letters do not fold
        {"roads_x", 5, "roads", 1, 1},  // counted text
        {"abc", -5, "%", 1, 0},         // other negative lengths never match
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchPattern(c.text, c.textLength, c.pattern, SQL_NTS, c.caseSensitive), c.expected)
            << (c.text ? c.text : "(null)") << " LIKE " << c.pattern;
    }
}

TEST(MatchPattern, ManyWildcardsOnLongTextFinishQuickly) {
    // The pattern wants twelve a's and then a b that is not there. A matcher that retried every
    // placement of the twelve among 250 letters would face about 10^20 of them, so such a matcher
    // would hang here rather than fail an expectation. Appending one "b" turns the same pattern
    // into a match, since the last % can swallow whatever lies before it.
    std::string text(250, 'a');
    std::string pattern;
    for (int i = 0; i < 12; ++i) pattern += "%a";
    pattern += "%b";
    EXPECT_EQ(MatchPattern(text.c_str(), SQL_NTS, pattern.c_str(), SQL_NTS, 1), 0);
    text += "b";
    EXPECT_EQ(MatchPattern(text.c_str(), SQL_NTS, pattern.c_str(), SQL_NTS, 1), 1);
}

TEST(TextToNumber, Table) {
    // Just below the largest double, so the table's ordinary values are not limited by the range,
    // while the 401-digit number further down still falls outside it.
    const double D = 1.7e308;
    struct Case {
        const char* text;
        // When set, a fraction is reported as ERR_TRUNCATED, but the result keeps it: "1.5" gives
        // 1.5, not 1. "1.0" has nothing to lose and returns 0.
        int integerTarget;
        double minimum, maximum;
        int code;
        double value;
    } cases[] = {
        {" -12.50 ", 0, -D, D, 0, -12.5},
        {"1.5", 1, -D, D, ERR_TRUNCATED, 1.5},
        {"1.0", 1, -D, D, 0, 1.0},
        {"+7", 0, -D, D, 0, 7.0},
        {"0.3", 0, -D, D, 0, 0.3},  // correctly rounded, as the compiler reads it
        {"1e3", 0, -D, D, ERR_ASSIGNMENT, 0},
        {"12a", 0, -D, D, ERR_ASSIGNMENT, 0},
        {"1.2.3", 0, -D, D, ERR_ASSIGNMENT, 0},
        {"", 0, -D, D, ERR_ASSIGNMENT, 0},
        {"   ", 0, -D, D, ERR_ASSIGNMENT, 0},
        {"-", 0, -D, D, ERR_ASSIGNMENT, 0},
        {".", 0, -D, D, ERR_ASSIGNMENT, 0},
        {"1 2", 0, -D, D, ERR_ASSIGNMENT, 0},
        {"70000", 1, -32768, 32767, ERR_OUT_OF_RANGE, 0},
        {"-1", 1, 0, 255, ERR_OUT_OF_RANGE, 0},
    };
    for (const Case& c : cases) {
        double result = -999.0;
        EXPECT_EQ(TextToNumber(c.text, SQL_NTS, c.integerTarget, c.minimum, c.maximum, &result), c.code) << c.text;
        // Only these two codes promise a result. For the failures just the code is checked, not
        // what became of the -999.
        if (c.code == 0 || c.code == ERR_TRUNCATED) {
            EXPECT_EQ(result, c.value) << c.text;
        }
    }
    std::string huge = "1" + std::string(400, '0');
    double result = 0;
    EXPECT_EQ(TextToNumber(huge.c_str(), SQL_NTS, 0, -D, D, &result), ERR_OUT_OF_RANGE);
    EXPECT_EQ(TextToNumber("12345", 2, 0, -D, D, &result), 0);  // counted text
    EXPECT_EQ(result, 12.0);
}

TEST(NumberToText, Table) {
    struct Case {
        // The nearest double is what gets written, not the literal. Near 5000000000 doubles lie
        // 2^-20 apart, so .1 is held as .10000038 and appears as .1000004. 9007199254740993 is
        // 2^53 + 1, which no double holds, and it becomes the even neighbour ending in 992.
        double value;
        const char* text;
    } cases[] = {
        {5, "5.0"},
        {2.25, "2.25"},
        {-3.75, "-3.75"},
        {0.1, "0.1"},
        {1.1, "1.1000000"},
        // The seventh digit is rounded by the next one, carrying into the integer part.
        {99.99, "99.9900000"},
        {23546.9755, "23546.9755000"},
        {5000000000.1, "5000000000.1000004"},
        {0.99999999, "1.0000000"},
        {-0.99999999, "-1.0000000"},
        {9.99999996, "10.0000000"},
        {0.12345674, "0.1234567"},
        {1e-8, "0.0000000"},
        {0, "0.0"},
        {-2147483648.5, "-2147483648.5"},
        {4294967296.0, "4294967296.0"},  // past 32 bits, written exactly
        {18446744073709549568.0, "18446744073709549568.0"},  // the largest double below 2^64
        {1e20, "100000000000000000000.0"},
        {9007199254740993.0, "9007199254740992.0"},
        // The exact value decides the rounding: 1.76412035000000000037..., 0.90877054999999995...
        {1.76412035, "1.7641204"},
        {0.90877054999999995, "0.9087705"},
        {4.99999999999999977e-8, "0.0000000"},
        {0.00390625, "0.0039063"},  // 1/256, exactly half way
        {-7.00000005, "-7.0000000"},  // -7.0000000499999997...
        {0.2, "0.2"},
    };
    for (const Case& c : cases) {
        char buf[NUMBER_TEXT_MAX];
        // The return value is the length of the text without its NUL.
        EXPECT_EQ(NumberToText(c.value, buf), static_cast<int>(std::strlen(c.text))) << c.value;
        EXPECT_STREQ(buf, c.text) << c.value;
        EXPECT_EQ(numbertext::Expected(c.value), c.text) << c.value;  // the reference agrees
    }
    char buf[NUMBER_TEXT_MAX];
    NumberToText(-1.7976931348623157e308, buf);
    // The longest text: a sign, the 309 integer digits of the largest double and ".0" make 312
    // characters, so NUMBER_TEXT_MAX has to be at least 313 to take the NUL as well.
    EXPECT_EQ(std::strlen(buf), 1u + 309u + 2u);
    EXPECT_EQ(std::string(buf, 8), "-1797693");
    EXPECT_EQ(std::string(buf + std::strlen(buf) - 2), ".0");
}

TEST(NumberToText, AgreesWithTheExactExpansion) {
    std::string report;
    EXPECT_EQ(numbertext::Differences(2027, 400000, &report), 0) << report;
}

// The text written from a decimal's digits is NumberToText of the double the decimal reads as;
// where the digits do not decide it, the function declines.
TEST(DecimalDisplayText, AgreesWithTheTextOfTheDouble) {
    // The seed is fixed and the draws use plain remainders instead of a standard distribution,
    // whose output differs between libraries. A failing text therefore comes up again on every run
    // and platform.
    std::mt19937_64 random(1812);
    long written = 0, differing = 0;
    std::string report;
    for (long i = 0; i < 1000000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        text += std::string(random() % 8 == 0 ? random() % 3 : 0, '0');
        // Zero to ten integer digits here and up to eight decimals below go past what the function
        // accepts on purpose, and can also leave nothing but "-" or "." or an empty text. Such
        // draws have to be declined, not written wrongly.
        for (int d = static_cast<int>(random() % 11); d > 0; --d) text += static_cast<char>('0' + random() % 10);
        if (random() % 8 != 0) {
            text += '.';
            for (int d = static_cast<int>(random() % 9); d > 0; --d) text += static_cast<char>('0' + random() % 10);
        }
        // It writes the text and its NUL and nothing past them, and nothing when it declines.
        char got[NUMBER_TEXT_MAX];
        std::memset(got, '#', sizeof got);
        int length = DecimalDisplayText(text.data(), text.size(), got);
        if (length < 0) {
            ASSERT_EQ(got[0], '#') << text;
            continue;
        }
        ++written;
        // Strictly less, because the NUL needs a place within DECIMAL_TEXT_MAX too.
        ASSERT_LT(length, int(DECIMAL_TEXT_MAX)) << text;
        ASSERT_EQ(got[length + 1], '#') << text;
        // Behind blanks it may read gives the same.
        std::string stored = std::string(8, ' ') + text;
        char behind[NUMBER_TEXT_MAX];
        ASSERT_EQ(DecimalDisplayText(stored.data() + 8, text.size(), behind, 8), length) << text;
        ASSERT_STREQ(behind, got) << text;
        // The offset past a minus sign, not a digit count. The sign is kept from the parser and
        // put back on the double afterwards, so "-0.00" reaches NumberToText as minus zero.
        size_t digits = text[0] == '-' ? 1 : 0;
        double value = 0;
        ASSERT_EQ(PlatDecimalToDouble(text.data() + digits, text.size() - digits, &value), PLAT_NUMBER_OK) << text;
        char expected[NUMBER_TEXT_MAX];
        int expectedLength = NumberToText(digits ? -value : value, expected);
        if (length != expectedLength || std::strcmp(got, expected) != 0) {
            // All differences are counted, but only the first five are described, to keep the
            // report readable.
            if (++differing <= 5) report += text + ": " + got + ", expected " + expected + "\n";
        }
    }
    EXPECT_EQ(differing, 0) << report;
    // Guards against an empty pass: a function that declined everything would show no differences,
    // so more than half of the million texts must really be written.
    EXPECT_GT(written, 500000);
    char out[NUMBER_TEXT_MAX];
    for (const char* declined : {"", "-", ".", "1E5", " 5", "5 ", "1.2.3", "+5", "123456789.5", "0.12345678",
                                 "1234567890123456", "0.1234567x", "12.5-"}) {
        // Filled again for each text, so that the check of the first 24 bytes shows that this very
        // call wrote nothing there.
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(DecimalDisplayText(declined, std::strlen(declined), out), -1) << declined;
        EXPECT_EQ(std::string(out, 24), std::string(24, '#')) << declined;
    }
    // The longest texts it writes.
    EXPECT_EQ(DecimalDisplayText("-123456789012345", 16, out), 18);
    EXPECT_STREQ(out, "-123456789012345.0");
    // A sign, 8 integer digits, the point and 7 decimals come to 17 characters. One more digit on
    // either side of the point is declined, as "123456789.5" and "0.12345678" show above.
    EXPECT_EQ(DecimalDisplayText("-12345678.1234567", 17, out), 17);
    EXPECT_STREQ(out, "-12345678.1234567");
    // Zero loses its sign and its surplus zeros.
    EXPECT_EQ(DecimalDisplayText("-000.000", 8, out), 3);
    EXPECT_STREQ(out, "0.0");
}

TEST(ConvertValue, PiecewiseCharacterRetrieval) {
    const char* text = "Highway 12";
    // Carried from call to call: each one starts at the offset and moves it on by what it
    // delivered. Resetting it to 0 starts the text again.
    SQLLEN offset = 0;
    char buf[5];
    SQLLEN len = 0;
    struct Step {
        const char* piece;
        // What was left before the call, not the size of the piece. With 4 characters and a NUL
        // per call, the 10 characters report 10, 6 and 2, and a further call gives an empty text
        // of length 0.
        SQLLEN length;
        int code;
    } steps[] = {{"High", 10, 2}, {"way ", 6, 2}, {"12", 2, 0}, {"", 0, 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(ConvertValue(SQL_CHAR, text, 10, &offset, SQL_C_CHAR, buf, sizeof buf, &len), s.code);
        EXPECT_STREQ(buf, s.piece);
        EXPECT_EQ(len, s.length);
    }
    // A zero-sized buffer reports the length and takes nothing.
    offset = 0;
    EXPECT_EQ(ConvertValue(SQL_CHAR, text, SQL_NTS, &offset, SQL_C_CHAR, nullptr, 0, &len), ERR_TRUNCATED);
    EXPECT_EQ(len, 10);
    EXPECT_EQ(offset, 0);
}

TEST(ConvertValue, NumericTargets) {
    struct Case {
        SQLSMALLINT sqlType;
        double source;  // value for the double and integer sources
        SQLSMALLINT cType;
        int code;
        // Wide enough to hold both the negative results and 4294967295 from the unsigned target.
        int64_t stored;
    } cases[] = {
        {SQL_DOUBLE, 3.7, SQL_C_SLONG, ERR_TRUNCATED, 3},
        {SQL_DOUBLE, -3.7, SQL_C_SLONG, ERR_TRUNCATED, -3},
        {SQL_DOUBLE, -1.0, SQL_C_ULONG, ERR_OUT_OF_RANGE, 0},
        {SQL_DOUBLE, 4294967295.0, SQL_C_ULONG, 0, 4294967295LL},
        {SQL_DOUBLE, 4294967296.0, SQL_C_ULONG, ERR_OUT_OF_RANGE, 0},
        {SQL_DOUBLE, 32767.0, SQL_C_SHORT, 0, 32767},
        {SQL_DOUBLE, 32768.0, SQL_C_SSHORT, ERR_OUT_OF_RANGE, 0},
        {SQL_DOUBLE, 255.0, SQL_C_UTINYINT, 0, 255},
        {SQL_DOUBLE, -128.0, SQL_C_TINYINT, 0, -128},
        {SQL_DOUBLE, 0.5, SQL_C_BIT, ERR_TRUNCATED, 0},
        {SQL_DOUBLE, 2.0, SQL_C_BIT, ERR_OUT_OF_RANGE, 0},
        {SQL_DOUBLE, NAN, SQL_C_SLONG, ERR_OUT_OF_RANGE, 0},
        {SQL_INTEGER, 70000, SQL_C_SHORT, ERR_OUT_OF_RANGE, 0},
        {SQL_INTEGER, -5, SQL_C_ULONG, ERR_OUT_OF_RANGE, 0},  // integer sources are signed
        {SQL_INTEGER, -5, SQL_C_SLONG, 0, -5},
        {SQL_SMALLINT, 1, SQL_C_BIT, 0, 1},
        {SQL_SMALLINT, 2, SQL_C_BIT, ERR_OUT_OF_RANGE, 0},
    };
    for (const Case& c : cases) {
        int32_t i32 = static_cast<int32_t>(c.source);
        int16_t i16 = static_cast<int16_t>(c.source);
        double d = c.source;
        const void* src = c.sqlType == SQL_DOUBLE ? static_cast<const void*>(&d)
                          : c.sqlType == SQL_INTEGER ? static_cast<const void*>(&i32)
                                                     : static_cast<const void*>(&i16);
        // The pattern and the 77 are values no conversion in the table produces at these places,
        // so an untouched output can be told from a written one.
        unsigned char out[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        SQLLEN len = 77;
        int code = ConvertValue(c.sqlType, src, 0, nullptr, c.cType, out, 8, &len);
        EXPECT_EQ(code, c.code) << c.source << " to " << c.cType;
        if (code == ERR_OUT_OF_RANGE) {
            EXPECT_EQ(len, 77) << "nothing written on failure";
            EXPECT_EQ(out[0], 0xAA);
            continue;
        }
        int64_t stored = 0;
        // Reads the output back with the width and sign of the target. The default reads one byte,
        // which suits the unsigned tiny integer and the bit; a new row that succeeds with another
        // wider target needs its own case here.
        switch (c.cType) {
            case SQL_C_SLONG: { int32_t v; std::memcpy(&v, out, 4); stored = v; EXPECT_EQ(len, 4); break; }
            case SQL_C_ULONG: { uint32_t v; std::memcpy(&v, out, 4); stored = v; EXPECT_EQ(len, 4); break; }
            case SQL_C_SHORT: { int16_t v; std::memcpy(&v, out, 2); stored = v; EXPECT_EQ(len, 2); break; }
            case SQL_C_TINYINT: stored = static_cast<int8_t>(out[0]); EXPECT_EQ(len, 1); break;
            default: stored = out[0]; EXPECT_EQ(len, 1); break;
        }
        EXPECT_EQ(stored, c.stored) << c.source << " to " << c.cType;
    }
}

TEST(ConvertValue, TextTargetsAndTextSources) {
    char buf[64];
    SQLLEN len = 0;
    double twelve = 12.0;
    EXPECT_EQ(ConvertValue(SQL_DOUBLE, &twelve, 0, nullptr, SQL_C_CHAR, buf, sizeof buf, &len), 0);
    EXPECT_STREQ(buf, "12.0");
    EXPECT_EQ(len, 4);
    // Not 0 or 1 on purpose: the text is "1", not "5".
    unsigned char bit = 5;
    EXPECT_EQ(ConvertValue(SQL_BIT, &bit, 0, nullptr, SQL_C_CHAR, buf, sizeof buf, &len), 0);
    EXPECT_STREQ(buf, "1");
    int32_t minus = -42;
    EXPECT_EQ(ConvertValue(SQL_INTEGER, &minus, 0, nullptr, SQL_C_CHAR, buf, sizeof buf, &len), 0);
    EXPECT_STREQ(buf, "-42");
    // Number text is retrieved piecewise like any text.
    double big = 1234567.25;
    SQLLEN offset = 0;
    char small[4];
    EXPECT_EQ(ConvertValue(SQL_DOUBLE, &big, 0, &offset, SQL_C_CHAR, small, sizeof small, &len), ERR_TRUNCATED);
    EXPECT_STREQ(small, "123");
    // "1234567.25" has 10 characters, and the full length is reported although only three fit.
    EXPECT_EQ(len, 10);

    int32_t l = 0;
    EXPECT_EQ(ConvertValue(SQL_CHAR, "abc", SQL_NTS, nullptr, SQL_C_LONG, &l, 4, &len), ERR_ASSIGNMENT);
    EXPECT_EQ(ConvertValue(SQL_CHAR, "42.9", SQL_NTS, nullptr, SQL_C_LONG, &l, 4, &len), ERR_TRUNCATED);
    EXPECT_EQ(l, 42);
    // Text is parsed even without a buffer, so bad text still fails.
    EXPECT_EQ(ConvertValue(SQL_CHAR, "x", SQL_NTS, nullptr, SQL_C_DOUBLE, nullptr, 0, &len), ERR_ASSIGNMENT);
    double d = 0;
    EXPECT_EQ(ConvertValue(SQL_VARCHAR, "2.5", 3, nullptr, SQL_C_DOUBLE, &d, 8, &len), 0);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(len, 8);
    float f = 0;
    // Fits a double but lies beyond the largest float, about 3.4e38.
    double tooBig = 1e39;
    EXPECT_EQ(ConvertValue(SQL_DOUBLE, &tooBig, 0, nullptr, SQL_C_FLOAT, &f, 4, &len), ERR_OUT_OF_RANGE);
}

TEST(ConvertValue, NullsDefaultsAndUnsupported) {
    double d = 9.0;
    SQLLEN len = 0;
    // The length marks the value as NULL even though the pointer is valid. The target is set to
    // zero as well, so no old value stays behind.
    EXPECT_EQ(ConvertValue(SQL_DOUBLE, &d, SQL_NULL_DATA, nullptr, SQL_C_DOUBLE, &d, 8, &len), 0);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(len, SQL_NULL_DATA);
    char buf[8] = "xyz";
    EXPECT_EQ(ConvertValue(SQL_CHAR, nullptr, 3, nullptr, SQL_C_CHAR, buf, sizeof buf, &len), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(len, SQL_NULL_DATA);
    // A NULL does not skip the check of the target type. The date target answers ERR_NOT_SUPPORTED
    // here, while a DOUBLE that is not NULL gets ERR_CONVERSION for it in the table below.
    EXPECT_EQ(ConvertValue(SQL_DOUBLE, nullptr, SQL_NULL_DATA, nullptr, SQL_C_DATE, buf, 8, &len), ERR_NOT_SUPPORTED);
    EXPECT_EQ(ConvertValue(SQL_DOUBLE, nullptr, SQL_NULL_DATA, nullptr, SQL_C_DEFAULT, &d, 8, &len), 0);
    EXPECT_EQ(ConvertValue(SQL_DOUBLE, nullptr, SQL_NULL_DATA, nullptr, 123, buf, 8, &len), ERR_CONVERSION);

    // SQL_C_DEFAULT by source type.
    int16_t s = -2;
    int16_t sOut = 0;
    EXPECT_EQ(ConvertValue(SQL_SMALLINT, &s, 0, nullptr, SQL_C_DEFAULT, &sOut, 2, &len), 0);
    EXPECT_EQ(sOut, -2);
    EXPECT_EQ(len, 2);
    unsigned char bit = 1, bitOut = 0;
    EXPECT_EQ(ConvertValue(SQL_BIT, &bit, 0, nullptr, SQL_C_DEFAULT, &bitOut, 1, &len), 0);
    EXPECT_EQ(bitOut, 1);
    float r = 1.5f, rOut = 0;
    EXPECT_EQ(ConvertValue(SQL_REAL, &r, 0, nullptr, SQL_C_DEFAULT, &rOut, 4, &len), 0);
    EXPECT_EQ(rOut, 1.5f);
    EXPECT_EQ(len, 4);

    struct Case {
        SQLSMALLINT sqlType;
        SQLSMALLINT cType;
        int code;
    } cases[] = {
        {SQL_CHAR, SQL_C_BINARY, ERR_NOT_SUPPORTED},
        {SQL_CHAR, SQL_C_DATE, ERR_NOT_SUPPORTED},
        {SQL_DOUBLE, SQL_C_BINARY, ERR_NOT_SUPPORTED},
        {SQL_DOUBLE, SQL_C_DATE, ERR_CONVERSION},
        {SQL_DOUBLE, 123, ERR_CONVERSION},
        {SQL_CHAR, 123, ERR_CONVERSION},
        {SQL_DATE, SQL_C_CHAR, ERR_NOT_SUPPORTED},
        {SQL_DATE, SQL_C_DEFAULT, ERR_NOT_SUPPORTED},
        {SQL_TIME, SQL_C_TIME, ERR_CONVERSION},
        {SQL_BINARY, SQL_C_DOUBLE, ERR_CONVERSION},
        {0, SQL_C_CHAR, ERR_NOT_CAPABLE},
        {13, SQL_C_CHAR, ERR_NOT_CAPABLE},
        {-8, SQL_C_CHAR, ERR_NOT_CAPABLE},
    };
    for (const Case& c : cases) {
        double v = 1.0;
        char out[16];
        // The character source is "1", which would parse as a number, so the error can only come
        // from the pair of types. SQL_NTS measures that text and, for the other sources, is simply
        // not the NULL mark.
        EXPECT_EQ(ConvertValue(c.sqlType, c.sqlType == SQL_CHAR ? static_cast<const void*>("1") : &v, SQL_NTS,
                               nullptr, c.cType, out, sizeof out, &len),
                  c.code)
            << c.sqlType << " to " << c.cType;
    }
}

TEST(TypeInfo, Lookups) {
    // Stops the test if the count changes, because the entries below are named by index and 3 is
    // expected to be the first index past the end.
    ASSERT_EQ(TypeInfoCount(), 3);
    // Pointers are compared, so a lookup has to return the table's own entry and not a copy.
    EXPECT_EQ(TypeInfoByType(SQL_CHAR), &TypeInfoTable[0]);
    EXPECT_EQ(TypeInfoByType(SQL_DOUBLE), &TypeInfoTable[1]);
    EXPECT_EQ(TypeInfoByType(SQL_BIT), &TypeInfoTable[2]);
    for (SQLSMALLINT t : {SQL_VARCHAR, SQL_NUMERIC, SQL_INTEGER, SQL_SMALLINT}) EXPECT_EQ(TypeInfoByType(t), nullptr);
    EXPECT_EQ(TypeInfoByName("logical"), &TypeInfoTable[2]);
    EXPECT_EQ(TypeInfoByName("VARCHAR"), nullptr);
    EXPECT_EQ(TypeInfoAt(3), nullptr);
}
