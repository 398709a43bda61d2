// Text services: the two collations, UTF-16 to UTF-8 and cuts without split characters, string resources, code pages, date.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

struct CompareCase {
    const char* A;
    const char* B;
    int Expected;  // sign of PlatCompare(A, B)
};

TEST(PlatCompare, LettersAlphabeticalLowerBeforeUpper) {
    const CompareCase cases[] = {
        {"a", "A", -1},       {"A", "b", -1},        {"b", "B", -1},         {"B", "c", -1},
        {"Z", "a", 1},        {"abc", "abc", 0},     {"", "", 0},            {"", "a", -1},
        {"ab", "abc", -1},    {"Apple", "apricot", -1},  // alphabetical first, case only on a tie
        {"apple", "Apple", -1}, {"aB", "Ab", -1},    {"ab", "aB", -1},       {"ROADS", "roads", 1},
        {"1", "a", -1},       {"9", "A", -1},        {"_", "a", -1},         {"_", "A", -1},
        {"{", "z", 1},        {"[", "Z", -1},        {"\x80", "z", 1},       {"\xE9", "\x7F", 1},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(Sign(PlatCompare(c.A, c.B)), c.Expected) << '"' << c.A << "\" vs \"" << c.B << '"';
        EXPECT_EQ(Sign(PlatCompare(c.B, c.A)), -c.Expected) << '"' << c.B << "\" vs \"" << c.A << '"';
    }
}

TEST(PlatCompare, OrderIsTotalAndTransitive) {
    std::vector<std::string> words = {"", "a", "A", "aa", "aA", "Aa", "AA", "ab", "B", "b", "_", "[", "{", "0", "\x90"};
    for (const auto& x : words) {
        for (const auto& y : words) {
            EXPECT_EQ(PlatCompare(x.c_str(), y.c_str()) == 0, x == y);
            for (const auto& z : words) {
                if (PlatCompare(x.c_str(), y.c_str()) < 0 && PlatCompare(y.c_str(), z.c_str()) < 0) {
                    EXPECT_LT(PlatCompare(x.c_str(), z.c_str()), 0) << x << " " << y << " " << z;
                }
            }
        }
    }
}

// Collation keys compared byte by byte order every pair as PlatCompare does, equal exactly for
// the pairs it calls equal, also across case, long common starts and bytes above 127.
TEST(PlatCompare, CollationKeysOrderAsTheCollation) {
    std::vector<std::string> words = {"", "a", "A", "aa", "aA", "Aa", "ab", "B", "_", "[", "{", "0", "\x90", "\xE9z",
                                      "Road 00000001", "road 00000001", "Road 0000000100", "Road 00000002",
                                      "abcdefghijklmnop", "abcdefghijklmnoP", "abcdefghijklmnopq", "ABCDEFGHIJKLMNOPa",
                                      "abcdefgh", "abcdefghi", "abcdefgH", "abcdefghijklmnopqrstuvwxyZ",
                                      "abcdefghijklmnopqrstuvwxYz", "a ", "a b", "\x01", "\xFF"};
    auto key = [](const std::string& x) {
        unsigned char out[512];
        size_t length = 0;
        EXPECT_TRUE(PlatCollationKey(x.data(), x.size(), out, sizeof out, &length)) << x;
        return std::string(reinterpret_cast<char*>(out), length);
    };
    for (const auto& x : words) {
        for (const auto& y : words) {
            std::string kx = key(x), ky = key(y);
            int byKey = kx < ky ? -1 : kx > ky ? 1 : 0;  // std::string compares as unsigned bytes
            EXPECT_EQ(byKey, Sign(PlatCompare(x.c_str(), y.c_str()))) << '"' << x << "\" vs \"" << y << '"';
        }
    }
    unsigned char small[4];
    size_t length = 0;
    EXPECT_FALSE(PlatCollationKey("abcdef", 6, small, sizeof small, &length));
}

TEST(PlatCompare, NoCaseFoldsAsciiThenComparesBytes) {
    const CompareCase cases[] = {
        {"ROADS", "roads", 0}, {"Abc", "abD", -1}, {"_", "a", -1}, {"_", "A", -1},
        {"a", "", 1},          {"\xC9", "\xE9", -1},  // only ASCII folds
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(Sign(PlatCompareNoCase(c.A, c.B)), c.Expected) << '"' << c.A << "\" vs \"" << c.B << '"';
}

struct WideCase {
    std::vector<uint16_t> Text;
    size_t OutMax;
    const char* Expected;
    bool Cut;
};

TEST(PlatWideToAnsi, ConvertsToUtf8WithoutSplittingCharacters) {
    const std::vector<uint16_t> mixed = {'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00, 'z'};  // a é € 😀 z
    const WideCase cases[] = {
        {mixed, 64, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", false},
        {mixed, 11, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},  // room for all but the z
        {mixed, 10, "a\xC3\xA9\xE2\x82\xAC", true},                   // the 4-byte character does not fit whole
        {mixed, 4, "a\xC3\xA9", true},
        {mixed, 3, "a", true},
        {mixed, 1, "", true},
        {{0xD800, 'x'}, 16, "\xEF\xBF\xBDx", false},  // a lone surrogate becomes U+FFFD
        {{'x', 0xDC00}, 16, "x\xEF\xBF\xBD", false},
        {{0xD83D}, 16, "\xEF\xBF\xBD", false},        // a high surrogate at the end stands alone
        {{}, 4, "", false},
    };
    for (const WideCase& c : cases) {
        char out[64];
        memset(out, 'Q', sizeof out);
        bool cut = !c.Cut;
        size_t written = PlatWideToAnsi(c.Text.data(), c.Text.size(), out, c.OutMax, &cut);
        EXPECT_STREQ(out, c.Expected) << "outMax " << c.OutMax;
        EXPECT_EQ(written, strlen(c.Expected));
        EXPECT_EQ(cut, c.Cut) << "outMax " << c.OutMax;
    }
}

TEST(PlatAnsiWholeLength, CutsBetweenUtf8Sequences) {
    struct Case {
        const char* Text;
        size_t Maximum;
        size_t Expected;
    } cases[] = {
        {"abc", 5, 3},                   // fits: the whole length
        {"abcdef", 4, 4},
        {"Stra\xC3\x9F" "e", 5, 4},      // inside the 2-byte ß
        {"Stra\xC3\x9F" "e", 6, 6},      // just after it
        {"ab\xE2\x82\xAC", 3, 2},       // inside the 3-byte euro sign, after its lead byte
        {"ab\xE2\x82\xAC", 4, 2},
        {"a\xF0\x9F\x98\x80", 4, 1},   // inside a 4-byte character
        {"a\xF0\x9F\x98\x80" "b", 5, 5},
        {"\xC3\x9F", 1, 0},             // nothing whole fits
        // Bytes that form no character count one byte each: nothing is given up for them.
        {"caf\xE9 au lait", 4, 4},       // a Latin-1 byte followed by ASCII
        {"ab\x80\x80\x80\x80\x80", 4, 4},  // trail bytes without a lead byte
        {"ab\xC3\xC3", 3, 3},            // a lead byte followed by another lead byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Text << " to " << c.Maximum);
        EXPECT_EQ(PlatAnsiWholeLength(c.Text, std::strlen(c.Text), c.Maximum), c.Expected);
    }
}

TEST(PlatLoadString, ReadsTheStringTableAndCuts) {
    char buffer[256];
    int length = PlatLoadString(15, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "S0000 [Korvane, Inc.][Korvane Quorin Driver]ISAM error");
    EXPECT_EQ(length, static_cast<int>(strlen(buffer)));
    EXPECT_EQ(PlatLoadString(1001, buffer, sizeof buffer), 48);
    EXPECT_STREQ(buffer, "Data source already exists.  OK to overwrite it?");
    EXPECT_EQ(PlatLoadString(1, buffer, 6), 5);
    EXPECT_STREQ(buffer, "S1001");
    EXPECT_EQ(PlatLoadString(999, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(PlatCodePage, OemAndAnsiAreOneCodePage) {
    char text[] = "Stra\xC3\x9F" "e \xE9";
    const std::string before = text;
    PlatOemToAnsi(text);
    PlatAnsiToOem(text);
    PlatOemToAnsiBuff(text, sizeof text);
    PlatAnsiToOemBuff(text, sizeof text);
    EXPECT_EQ(before, text);
    EXPECT_EQ(PlatPathSeparator(), '/');
}

TEST(PlatDate, LocalDateIsPlausible) {
    PlatDate date = {};
    PlatLocalDate(&date);
    EXPECT_GE(date.Year, 2024);
    EXPECT_TRUE(date.Month >= 1 && date.Month <= 12);
    EXPECT_TRUE(date.Day >= 1 && date.Day <= 31);
    EXPECT_TRUE(date.Hour >= 0 && date.Hour <= 23);
}

}  // namespace
