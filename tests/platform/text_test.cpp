// Text services: the two collations, UTF-16 to UTF-8, whole characters, string resources, code pages, date.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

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
        {"1", "a", -1},       {"9", "A", -1},        {"10", "9", -1},        {"a b", "ab", -1},
        {"\x80", "z", 1},     {"\xE9", "\x7F", 1},    // bytes that are no UTF-8 sort after every letter
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(Sign(PlatCompare(c.A, c.B)), c.Expected) << '"' << c.A << "\" vs \"" << c.B << '"';
        EXPECT_EQ(Sign(PlatCompare(c.B, c.A)), -c.Expected) << '"' << c.B << "\" vs \"" << c.A << '"';
    }
}

// Letters sort with their accented forms and look-alikes of other scripts after Latin; case and
// accents still count, so only identical texts are equal.
TEST(PlatCompare, UnicodeLettersSortWithTheirBaseLetters) {
    const CompareCase cases[] = {
        {"\xC3\xA9" "clair", "Elm", -1},           // éclair: é sorts as e
        {"\xC3\x89vora", "Faro", -1},              // Évora before Faro, not after Z
        {"e", "\xC3\xA9", -1},                      // e < é < f
        {"\xC3\xA9", "f", -1},
        {"\xC3\xA9", "E", 1},                       // E < é: the accent weighs before case
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "Lima", 1}, // Łódź after Lima (ó > i) ...
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "Lz", -1},  // ... and before Lz: Ł sorts as L
        {"\xC5\xA0kofja Loka", "Split", -1},        // Š sorts as S
        {"\xC3\x98rsted", "Odense", 1},             // Ø sorts as O: Ørsted between Odense ...
        {"\xC3\x98rsted", "Oslo", -1},              // ... and Oslo
        {"\xC3\x85lesund", "Bergen", -1},           // Å with A
        {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "Zagreb", 1},  // Greek after Latin
        {"\xCE\xB1", "\xCE\x91", -1},              // α < Α: lower case first in Greek too
        {"\xCE\xB1", "\xCE\xB2", -1},              // α < β
        {"\xE6\x9D\xB1\xE4\xBA\xAC", "\xCE\xA9", 1},  // 東京 (Han) after Greek
        {"\xE3\x81\x82\xE3\x81\x84", "\xE6\x9D\xB1\xE4\xBA\xAC", -1},  // あい (kana) before Han
        {"\xC3\xA9", "e\xCC\x81", 1},              // é and e + combining acute weigh alike: bytes decide
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 0},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(Sign(PlatCompare(c.A, c.B)), c.Expected) << '"' << c.A << "\" vs \"" << c.B << '"';
        EXPECT_EQ(Sign(PlatCompare(c.B, c.A)), -c.Expected) << '"' << c.B << "\" vs \"" << c.A << '"';
    }
}

// The order before the Unicode collation: ASCII letters folded, bytes compared, then the first
// letter that differs in case, lower case first. Texts of letters, digits and blanks padded to one
// width, as fields and the values compared with them are, keep it.
int FoldedOrder(const std::string& a, const std::string& b) {
    auto fold = [](std::string s) {
        for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return s;
    };
    int primary = fold(a).compare(fold(b));
    if (primary != 0) return primary < 0 ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] >= 'a' ? -1 : 1;
    return 0;
}

TEST(PlatCompare, AsciiNamesKeepTheirEarlierOrder) {
    std::vector<std::string> names = {"", " ", "0", "00", "1", "10", "9", "a", "A", "a ", "a b", "a  b", "ab", "aB",
                                      "Ab", "AB", "abc", "Abc", "abC", "b", "z", "Z", "zz", "Road 00000001",
                                      "road 00000001", "Road 0000000100", "Road 00000002", "Road 1", "ROAD 1",
                                      "Oslo", "oslo", "OSLO", "Elm", "eagle", "Lima", "Split 2", "Split 10", "x9", "X 9"};
    unsigned seed = 7;
    for (int i = 0; i < 200; ++i) {  // and random texts over the same characters
        std::string text;
        const char alphabet[] = "aAbBzZ09 ";
        for (int k = 0; k < 1 + i % 9; ++k) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        names.push_back(text);
    }
    for (std::string& name : names) name.resize(16, ' ');
    for (const auto& x : names)
        for (const auto& y : names)
            ASSERT_EQ(Sign(PlatCompare(x.c_str(), y.c_str())), FoldedOrder(x, y)) << '"' << x << "\" vs \"" << y << '"';
}

TEST(PlatCompare, OrderIsTotalAndTransitive) {
    std::vector<std::string> words = {"", "a", "A", "aa", "aA", "Aa", "AA", "ab", "B", "b", "_", "[", "{", "0", "\x90",
                                      "\xC3\xA9", "e\xCC\x81", "E", "e", "\xE2\x84\xAA", "K", "k", "a\x01", "\x01a"};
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
                                      "abcdefghijklmnopqrstuvwxYz", "a ", "a b", "\x01", "\xFF",
                                      "\xC3\xA9" "clair", "eclair", "Eclair", "e\xCC\x81" "clair", "\xC5\x81\xC3\xB3" "d\xC5\xBA",
                                      "Lodz", "\xCE\xB1", "\xCE\x91", "\xE6\x9D\xB1\xE4\xBA\xAC", "\xF0\x9F\x98\x80",
                                      "\xE2\x84\xAA", "K", "k", "ab\x01", "a\x01" "b", "a_b", "a-b"};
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
    EXPECT_FALSE(PlatCollationKey("\xC3\xA9t\xC3\xA9", 6, small, sizeof small, &length));
}

// The keys are the collator's own sort keys (root collation, tertiary strength) of the texts
// without trailing blanks, followed by the count of those blanks for a text of ASCII letters,
// digits and blanks, else by FF and the text's bytes: also the keys the driver writes itself for
// the plain texts, at every length where the key packs runs of equal weights.
TEST(PlatCompare, CollationKeysAreTheCollatorsKeys) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    ucol_setStrength(collator, UCOL_TERTIARY);
    std::vector<std::string> texts = {"", " ", "a", "Z", "Road 00000001           ", "\xC3\xA9", "a_b", "\xFF", "a\x01",
                                      "\xC3\xA9  "};
    const std::string fills[] = {"a", "A", "0", " ", "aB", "Ab 1"};
    for (const std::string& fill : fills)
        for (size_t count : {1, 32, 33, 34, 66, 67, 96, 97, 98, 194, 195, 255}) {
            std::string run;
            while (run.size() < count) run += fill;
            run.resize(count);
            texts.push_back(run);
            texts.push_back(run + "Q");
            texts.push_back("B" + run + "x");
        }
    for (const std::string& text : texts) {
        UChar wide[600];
        int32_t wideLength = 0;
        UErrorCode e = U_ZERO_ERROR;
        size_t stripped = text.find_last_not_of(' ') + 1;  // npos + 1 = 0 for blanks alone
        u_strFromUTF8WithSub(wide, 600, &wideLength, text.data(), static_cast<int32_t>(stripped), 0xFFFD, nullptr, &e);
        uint8_t expected[2048];
        int32_t n = ucol_getSortKey(collator, wide, wideLength, expected, sizeof expected);
        std::string want(reinterpret_cast<char*>(expected), static_cast<size_t>(n));
        const char* simple = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
        bool plain = text.find_first_not_of(simple) == std::string::npos;
        size_t blanks = text.size() - stripped;
        if (plain) {
            want += static_cast<char>(blanks >> 8);
            want += static_cast<char>(blanks & 0xFF);
        } else {
            want += '\xFF';
            want += text;
        }
        unsigned char key[2048];
        size_t length = 0;
        ASSERT_TRUE(PlatCollationKey(text.data(), text.size(), key, sizeof key, &length)) << text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(key), length), want) << '"' << text << '"';
    }
    ucol_close(collator);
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

TEST(PlatCharLength, StepsOverWholeUtf8Sequences) {
    struct Case {
        const char* Text;
        size_t Length;
        size_t Expected;
    } cases[] = {
        {"a", 1, 1},
        {"\xC3\xA9x", 3, 2},            // é
        {"\xE3\x81\x82", 3, 3},         // あ
        {"\xF0\x9F\x98\x80", 4, 4},     // a 4-byte character
        {"\xF0\x9F\x98\x80", 3, 1},     // cut short: its lead byte stands alone
        {"\xC3x", 2, 1},                 // a lead byte without its trail byte
        {"\x80\x80", 2, 1},              // a trail byte without a lead byte
        {"\xC0\xAF", 2, 1},              // an overlong form
        {"\xED\xA0\x80", 3, 1},          // a surrogate
        {"\xF4\x90\x80\x80", 4, 1},      // past U+10FFFF
        {"\xFF", 1, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(PlatCharLength(c.Text, c.Length), c.Expected) << c.Text;
    EXPECT_TRUE(PlatAnsiFitsOem("\xC5\x81\xC3\xB3" "d\xC5\xBA", 7));  // one code page here: everything fits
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
