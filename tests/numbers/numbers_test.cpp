// Random decimal texts in N and F fields of a file written here byte by byte: through the driver
// manager each reads back as the double nearest to its text, and finds its row both as a bound
// double parameter and as a literal.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diag_util.h"
#include "odbc_env.h"
#include "table_files.h"

namespace {

const int ROWS = 80;

// Fields of several widths and decimals; D holds integers past 2^53 too.
const std::vector<tablefiles::Field> FIELDS = {
    {"A", 'N', 19, 4}, {"B", 'N', 12, 3}, {"C", 'F', 20, 10}, {"D", 'N', 19, 0}, {"E", 'F', 16, 6}, {"G", 'N', 8, 2},
};

// Texts the digit-by-digit reading got wrong, and an integer halfway between two doubles.
const std::vector<std::string> KNOWN_A = {"23546.9755", "99.9900", "0.1000", "5000000000.1000", "-0.0005"};
const std::vector<std::string> KNOWN_D = {"9007199254740993", "-9007199254740995", "123456789012345678"};

// A random text for a field: a sign now and then, up to the digits the width leaves, exactly the
// field's decimals.
std::string RandomText(std::mt19937& random, const tablefiles::Field& field) {
    int room = field.Width - field.Decimals - (field.Decimals > 0 ? 1 : 0) - 1;  // one for the sign
    int integerDigits = std::uniform_int_distribution<int>(1, room)(random);
    std::uniform_int_distribution<int> digit(0, 9);
    std::string text = random() % 4 == 0 ? "-" : "";
    text += static_cast<char>('0' + (integerDigits > 1 ? 1 + random() % 9 : digit(random)));
    for (int i = 1; i < integerDigits; ++i) text += static_cast<char>('0' + digit(random));
    if (field.Decimals > 0) text += '.';
    for (int i = 0; i < field.Decimals; ++i) text += static_cast<char>('0' + digit(random));
    return text;
}

// texts[row][field]
std::vector<std::vector<std::string>> MakeTexts() {
    std::mt19937 random(1415);
    std::vector<std::vector<std::string>> rows(ROWS);
    for (int r = 0; r < ROWS; ++r) {
        for (size_t f = 0; f < FIELDS.size(); ++f) rows[r].push_back(RandomText(random, FIELDS[f]));
    }
    for (size_t i = 0; i < KNOWN_A.size(); ++i) rows[i][0] = KNOWN_A[i];
    for (size_t i = 0; i < KNOWN_D.size(); ++i) rows[i][3] = KNOWN_D[i];
    return rows;
}

// A double with all its digits.
std::string Digits(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// float(text): glibc's strtod rounds correctly.
double Nearest(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

class FieldNumbers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        odbc = new qrntest::OdbcEnv();
        directory = qrntest::MakeTempDir("qrn-numbers");
        ASSERT_TRUE(odbc->Ok());
        ASSERT_TRUE(odbc->AddDsn("numbers_dsn", directory));
        texts = MakeTexts();
        tablefiles::WriteFile(directory + "/NUMS.DBF", tablefiles::DbfBytes(FIELDS, texts));
        tablefiles::WriteGeometryPair(directory, "NUMS", texts.size());
    }
    static void TearDownTestSuite() {
        qrntest::RemoveTree(directory);
        delete odbc;
    }
    void SetUp() override {
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)"numbers_dsn", SQL_NTS, nullptr, 0, nullptr, 0)));
        ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    }
    void TearDown() override {
        SQLFreeStmt(stmt, SQL_DROP);
        SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
    }

    // FeatureIds of the rows the open result holds.
    std::vector<long> FeatureIds() {
        std::vector<long> ids;
        while (SQLFetch(stmt) == SQL_SUCCESS) {
            double id = 0;
            SQLGetData(stmt, 1, SQL_C_DOUBLE, &id, sizeof id, nullptr);
            ids.push_back(static_cast<long>(id));
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return ids;
    }

    static bool Holds(const std::vector<long>& ids, long id) {
        for (long each : ids)
            if (each == id) return true;
        return false;
    }

    static qrntest::OdbcEnv* odbc;
    static std::string directory;
    static std::vector<std::vector<std::string>> texts;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

qrntest::OdbcEnv* FieldNumbers::odbc = nullptr;
std::string FieldNumbers::directory;
std::vector<std::vector<std::string>> FieldNumbers::texts;

// The fixture and its expected values, as an independent reader sees them.
TEST_F(FieldNumbers, IndependentReaderAgreesWithTheFixture) {
    if (std::system("/usr/bin/python3 -c 'import dbfread' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "dbfread is not installed";
    std::string command = "/usr/bin/python3 -c \"import sys, dbfread\n"
                          "for r in dbfread.DBF(sys.argv[1]):\n"
                          "    print(' '.join(repr(float(v)) for v in r.values()))\n\" '" +
                          directory + "/NUMS.DBF'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::array<char, 1024> line;
    int row = 0, wrong = 0;
    while (fgets(line.data(), line.size(), pipe.get()) && row < ROWS) {
        std::istringstream values(line.data());
        for (size_t f = 0; f < FIELDS.size(); ++f) {
            std::string value;
            values >> value;
            if (Nearest(value) != Nearest(texts[row][f])) {
                ++wrong;
                ADD_FAILURE() << texts[row][f] << " read as " << value;
            }
        }
        ++row;
    }
    EXPECT_EQ(row, ROWS);
    EXPECT_EQ(wrong, 0);
}

TEST_F(FieldNumbers, EveryValueIsTheNearestDouble) {
    ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)"SELECT A, B, C, D, E, G FROM NUMS", SQL_NTS), SQL_SUCCESS);
    int row = 0, wrong = 0;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        for (size_t f = 0; f < FIELDS.size(); ++f) {
            double value = 0;
            ASSERT_EQ(SQLGetData(stmt, static_cast<SQLUSMALLINT>(f + 1), SQL_C_DOUBLE, &value, sizeof value, nullptr),
                      SQL_SUCCESS);
            if (value != Nearest(texts[row][f])) {
                ++wrong;
                ADD_FAILURE() << FIELDS[f].Name << " " << texts[row][f] << " read as " << Digits(value);
            }
        }
        ++row;
    }
    EXPECT_EQ(row, ROWS);
    EXPECT_EQ(wrong, 0);
}

// What every client does: bind the double of the decimal it knows, or write the decimal itself.
TEST_F(FieldNumbers, ParameterAndLiteralFindTheirRow) {
    int missed = 0;
    for (size_t f = 0; f < FIELDS.size(); ++f) {
        std::string byParameter = "SELECT FeatureId FROM NUMS WHERE " + FIELDS[f].Name + " = ?";
        for (int r = 0; r < ROWS; ++r) {
            double value = Nearest(texts[r][f]);
            SQLLEN length = sizeof value;
            ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &value, 0, &length),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)byParameter.c_str(), SQL_NTS), SQL_SUCCESS);
            if (!Holds(FeatureIds(), r + 1)) {
                ++missed;
                ADD_FAILURE() << FIELDS[f].Name << " = ? with " << texts[r][f] << " misses row " << r + 1;
            }
            SQLFreeStmt(stmt, SQL_RESET_PARAMS);

            std::string byLiteral = "SELECT FeatureId FROM NUMS WHERE " + FIELDS[f].Name + " = " + texts[r][f];
            ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)byLiteral.c_str(), SQL_NTS), SQL_SUCCESS);
            if (!Holds(FeatureIds(), r + 1)) {
                ++missed;
                ADD_FAILURE() << byLiteral << " misses row " << r + 1;
            }
        }
    }
    EXPECT_EQ(missed, 0);
}

}  // namespace
