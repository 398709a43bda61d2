// Through the driver manager on real table files: LIKE matches whole UTF-8 characters, ORDER BY and
// the comparisons put names with their letters, and equality stays exact.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <set>
#include <string>
#include <vector>

#include "odbc_env.h"

namespace {

// Names of places in several scripts. The column is wide enough for every name whole.
const char* const NAMES[] = {
    "eagle", "Elm", "Faro", "Lima", "Oslo", "Split", "Zagreb",
    "\xC3\x89vora",                      // Évora
    "Evora", "evora",
    "E\xCC\x81vora",                     // Évora with a combining accent: weighs as Évora, other bytes
    "\xC3\x98rsted",                     // Ørsted
    "\xC3\xA9" "clair",                  // éclair
    "\xC5\x81\xC3\xB3" "d\xC5\xBA",      // Łódź
    "\xC5\xA0kofja Loka",                // Škofja Loka
    "\xC3\x85lesund",                    // Ålesund
    "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",  // Αθήνα
    "\xE6\x9D\xB1\xE4\xBA\xAC",          // 東京
    "\xE3\x81\x82\xE3\x81\x84",          // あい
    "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86",  // あいう
    "x\xF0\x9F\x98\x80",                 // x😀
    "\xF0\x9F\x98\x80x",                 // 😀x
    "a\xF0\x9F\x98\x80" "b",             // a😀b
    "a\xC3\xA9" "b",                     // aéb
    "ab",
};

// UTF-8 to UTF-16 and back, for the Unicode library's W calls and SQL_C_WCHAR values.
std::u16string ToWide(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
        i += size_t(extra) + 1;
        if (code >= 0x10000) {
            out += char16_t(0xD800 + ((code - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += char16_t(code);
        }
    }
    return out;
}

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size())
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Each case runs against both libraries: the ANSI one with ANSI calls, the Unicode one with the W
// calls and SQL_C_WCHAR values an application of that library uses.
class Text : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        odbc = new qrntest::OdbcEnv();
        directory = qrntest::MakeTempDir("qrn-text");
        ASSERT_TRUE(odbc->Ok());
        ASSERT_TRUE(odbc->AddDsn("text_ansi", directory));
        ASSERT_TRUE(odbc->AddDsn("text_unicode", directory, {}, "QRNODBC Unicode"));
    }
    static void TearDownTestSuite() {
        qrntest::RemoveTree(directory);
        delete odbc;
        odbc = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)GetParam(), SQL_NTS, nullptr, 0, nullptr, 0)));
        ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
        SQLExecDirect(stmt, (SQLCHAR*)"DROP TABLE PLACES", SQL_NTS);
        SQLFreeStmt(stmt, SQL_CLOSE);
        Exec("CREATE TABLE PLACES (NAME CHAR(40))");
        for (const char* name : NAMES) Exec("INSERT INTO PLACES (NAME) VALUES ('" + std::string(name) + "')");
    }
    void TearDown() override {
        SQLFreeStmt(stmt, SQL_DROP);
        SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
    }

    bool Unicode() const { return std::string(GetParam()) == "text_unicode"; }

    SQLRETURN ExecDirect(const std::string& sql) {
        if (!Unicode()) return SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        std::u16string wide = ToWide(sql);
        return SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(wide.c_str())), SQL_NTS);
    }

    // The first column of the current row as UTF-8; "<NULL>" for NULL.
    std::string FirstValue() {
        SQLLEN length = 0;
        if (Unicode()) {
            char16_t wide[256] = {0};
            SQLGetData(stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &length);
            return length == SQL_NULL_DATA ? "<NULL>" : ToUtf8(wide);
        }
        char value[256] = "";
        SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
        return length == SQL_NULL_DATA ? "<NULL>" : value;
    }

    void Exec(const std::string& sql) {
        ASSERT_EQ(ExecDirect(sql), SQL_SUCCESS) << sql;
        SQLFreeStmt(stmt, SQL_CLOSE);
    }

    // The first column of every row, trailing blanks removed.
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> values;
        EXPECT_EQ(ExecDirect(sql), SQL_SUCCESS) << sql;
        while (SQLFetch(stmt) == SQL_SUCCESS) {
            std::string text = FirstValue();
            text.erase(text.find_last_not_of(' ') + 1);
            values.push_back(text);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return values;
    }

    static qrntest::OdbcEnv* odbc;
    static std::string directory;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

qrntest::OdbcEnv* Text::odbc = nullptr;
std::string Text::directory;

std::set<std::string> AsSet(const std::vector<std::string>& values) {
    return std::set<std::string>(values.begin(), values.end());
}

TEST_P(Text, LikeMatchesWholeCharacters) {
    struct Case {
        const char* Pattern;
        std::set<std::string> Expected;
    } cases[] = {
        {"_vora%", {"\xC3\x89vora", "Evora", "evora"}},                     // _ takes the 2-byte É
        {"__vora%", {"E\xCC\x81vora"}},                                     // E and the combining accent
        {"_\xE3\x81\x84%", {"\xE3\x81\x82\xE3\x81\x84", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86"}},  // _い%
        {"__ %", {"\xE3\x81\x82\xE3\x81\x84", "\xE6\x9D\xB1\xE4\xBA\xAC", "x\xF0\x9F\x98\x80",
                  "\xF0\x9F\x98\x80x", "ab"}},                              // two characters, then blanks
        {"_x%", {"\xF0\x9F\x98\x80x"}},                                     // _ takes the 4-byte 😀
        {"a_b%", {"a\xF0\x9F\x98\x80" "b", "a\xC3\xA9" "b"}},
        {"%\xC3\xB3%", {"\xC5\x81\xC3\xB3" "d\xC5\xBA"}},                   // %ó%
        {"%\xA9%", {}},                   // the second byte of é alone is inside a character
        {"%\x81\x82%", {}},               // the last two bytes of あ
        {"\xC3%", {}},                    // the first byte of É or é alone
        {"E%", {"Elm", "Evora", "E\xCC\x81vora"}},                          // ASCII as before: case counts
        {"%o_a%", {"\xC3\x89vora", "Evora", "evora", "E\xCC\x81vora", "\xC5\xA0kofja Loka"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsSet(Column(std::string("SELECT NAME FROM PLACES WHERE NAME LIKE '") + c.Pattern + "'")), c.Expected)
            << c.Pattern;
        std::set<std::string> rest;
        for (const char* name : NAMES) {
            if (!c.Expected.count(name)) rest.insert(name);
        }
        EXPECT_EQ(AsSet(Column(std::string("SELECT NAME FROM PLACES WHERE NAME NOT LIKE '") + c.Pattern + "'")), rest)
            << c.Pattern;
    }
}

// Names sort with their letters, accents and then case on later levels, symbols before letters,
// Greek after Latin, kana before Han; names that weigh alike (the two forms of Évora) by bytes.
const std::vector<std::string> SORTED = {
    "\xF0\x9F\x98\x80x", "a\xF0\x9F\x98\x80" "b", "ab", "a\xC3\xA9" "b", "\xC3\x85lesund", "eagle", "\xC3\xA9" "clair", "Elm",
    "evora", "Evora", "E\xCC\x81vora", "\xC3\x89vora", "Faro", "Lima", "\xC5\x81\xC3\xB3" "d\xC5\xBA",
    "\xC3\x98rsted", "Oslo", "\xC5\xA0kofja Loka", "Split", "x\xF0\x9F\x98\x80", "Zagreb",
    "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "\xE3\x81\x82\xE3\x81\x84", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86",
    "\xE6\x9D\xB1\xE4\xBA\xAC",
};

TEST_P(Text, OrderByPutsNamesWithTheirLetters) {
    EXPECT_EQ(Column("SELECT NAME FROM PLACES ORDER BY NAME"), SORTED);
    std::vector<std::string> descending(SORTED.rbegin(), SORTED.rend());
    EXPECT_EQ(Column("SELECT NAME FROM PLACES ORDER BY NAME DESC"), descending);
}

TEST_P(Text, ComparisonsAgreeWithTheOrderAndEqualityIsExact) {
    // For every name, < and = and > pick out exactly the names before, equal to and after it.
    for (size_t i = 0; i < SORTED.size(); ++i) {
        const std::string& name = SORTED[i];
        std::vector<std::string> before(SORTED.begin(), SORTED.begin() + static_cast<long>(i));
        std::vector<std::string> after(SORTED.begin() + static_cast<long>(i) + 1, SORTED.end());
        EXPECT_EQ(Column("SELECT NAME FROM PLACES WHERE NAME < '" + name + "' ORDER BY NAME"), before) << name;
        EXPECT_EQ(Column("SELECT NAME FROM PLACES WHERE NAME = '" + name + "'"), std::vector<std::string>{name});
        EXPECT_EQ(Column("SELECT NAME FROM PLACES WHERE NAME > '" + name + "' ORDER BY NAME"), after) << name;
    }
    // A literal shorter or longer than the column compares as if padded with blanks.
    EXPECT_EQ(Column("SELECT NAME FROM PLACES WHERE NAME = '\xC3\x89vora   '"), std::vector<std::string>{"\xC3\x89vora"});
    EXPECT_EQ(Column("SELECT NAME FROM PLACES WHERE NAME < 'Ev' AND NAME >= 'e' ORDER BY NAME"),
              (std::vector<std::string>{"eagle", "\xC3\xA9" "clair", "Elm"}));
}

// The join finds equal names through an index of the inner table's keys: the same pairs as the
// nested loop, so only identical names pair up.
TEST_P(Text, JoinOnNamesPairsIdenticalNamesOnly) {
    Exec("CREATE TABLE OTHER (NAME CHAR(12))");
    const char* const others[] = {"\xC3\x89vora", "E\xCC\x81vora", "evora", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "Lodz",
                                  "\xE6\x9D\xB1\xE4\xBA\xAC"};
    for (const char* name : others) Exec("INSERT INTO OTHER (NAME) VALUES ('" + std::string(name) + "')");
    std::vector<std::string> indexed =
        Column("SELECT PLACES.NAME FROM PLACES, OTHER WHERE PLACES.NAME = OTHER.NAME ORDER BY PLACES.NAME");
    std::vector<std::string> nested =
        Column("SELECT PLACES.NAME FROM PLACES, OTHER WHERE NOT (PLACES.NAME <> OTHER.NAME) ORDER BY PLACES.NAME");
    std::vector<std::string> expected = {"evora", "E\xCC\x81vora", "\xC3\x89vora", "\xC5\x81\xC3\xB3" "d\xC5\xBA",
                                         "\xE6\x9D\xB1\xE4\xBA\xAC"};
    EXPECT_EQ(indexed, expected);
    EXPECT_EQ(nested, expected);
    Exec("DROP TABLE OTHER");
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, Text, ::testing::Values("text_ansi", "text_unicode"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(5);
                         });

}  // namespace
