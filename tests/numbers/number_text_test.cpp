// Numeric fields of every shape, N and F of widths 1 to 20 with every number of decimals, holding
// decimal texts as writers leave them and as hand-made files hold them: through the driver
// manager, each value's SQL_C_CHAR text is exactly NumberToText of its SQL_C_DOUBLE value.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "odbc_env.h"
#include "table_files.h"

namespace {

const int ROWS = 120;

std::vector<tablefiles::Field> Shapes(char type) {
    std::vector<tablefiles::Field> fields;
    for (int width = 1; width <= 20; ++width) {
        for (int decimals = 0; decimals <= (width > 2 ? width - 2 : 0); ++decimals)
            fields.push_back({std::string(1, type) + std::to_string(width) + "_" + std::to_string(decimals), type,
                              width, decimals});
    }
    return fields;
}

std::string Digits(std::mt19937& random, int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
    return digits;
}

// One stored text for a field, at most its width: mostly what a writer stores, and now and then
// fewer or more decimals, leading zeros, a negative zero, an exponent, a NULL form, a left-aligned
// number or more integer digits than a double holds.
std::string StoredText(std::mt19937& random, const tablefiles::Field& field) {
    for (;;) {
        std::string sign = random() % 4 == 0 ? "-" : "";
        std::string text;
        switch (random() % 12) {
            case 0: {
                const char* odd[] = {"", "-", ".", "-0", "-0.00", "0", "0.0", "5.", ".5", "-.25", "007", "1.5E3",
                                     "-2e-2", "1E0", "0.1000"};
                text = odd[random() % (sizeof odd / sizeof odd[0])];
                break;
            }
            case 1:  // fewer or more decimals than the field's, trailing zeros among them
                text = sign + Digits(random, 1 + random() % 9) + "." + Digits(random, random() % 10) +
                       std::string(random() % 3, '0');
                break;
            case 2:
                text = "000" + Digits(random, 1 + random() % 4) + (field.Decimals ? "." + Digits(random, field.Decimals) : "");
                break;
            case 3:  // integers of up to 20 digits
                text = sign + std::to_string(1 + random() % 9) + Digits(random, random() % 20);
                break;
            case 4:
                text = sign + Digits(random, 1 + random() % 3) + std::string(random() % 2, ' ');  // left-aligned
                break;
            default: {  // as a writer stores it
                int room = field.Width - field.Decimals - (field.Decimals > 0 ? 1 : 0) - 1;
                if (room < 1) room = 1;
                text = sign + std::to_string(random() % 10) + Digits(random, random() % room) +
                       (field.Decimals ? "." + Digits(random, field.Decimals) : "");
                break;
            }
        }
        if (static_cast<int>(text.size()) <= field.Width) return text;
    }
}

class NumberText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        odbc = new qrntest::OdbcEnv();
        directory = qrntest::MakeTempDir("qrn-numbertext");
        ASSERT_TRUE(odbc->Ok());
        ASSERT_TRUE(odbc->AddDsn("numbertext_dsn", directory));
        std::mt19937 random(1776);
        for (char type : {'N', 'F'}) {
            std::vector<tablefiles::Field> fields = Shapes(type);
            std::vector<std::vector<std::string>> rows(ROWS);
            for (std::vector<std::string>& row : rows) {
                for (const tablefiles::Field& field : fields) {
                    std::string text = StoredText(random, field);
                    // A trailing blank keeps a number left-aligned in its field.
                    if (!text.empty() && text.back() == ' ') text += std::string(field.Width - text.size(), ' ');
                    row.push_back(text);
                }
            }
            std::string name = std::string(1, type) + "SHAPES";
            tablefiles::WriteFile(directory + "/" + name + ".DBF", tablefiles::DbfBytes(fields, rows));
            tablefiles::WriteGeometryPair(directory, name, rows.size());
        }
    }
    static void TearDownTestSuite() {
        qrntest::RemoveTree(directory);
        delete odbc;
    }

    static qrntest::OdbcEnv* odbc;
    static std::string directory;
};

qrntest::OdbcEnv* NumberText::odbc = nullptr;
std::string NumberText::directory;

TEST_F(NumberText, EveryFieldShapeGivesTheTextOfItsDouble) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)"numbertext_dsn", SQL_NTS, nullptr, 0, nullptr, 0)));
    long values = 0, nulls = 0, refused = 0, wrong = 0;
    for (char type : {'N', 'F'}) {
        std::vector<tablefiles::Field> fields = Shapes(type);
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
        std::string sql = std::string("SELECT * FROM ") + type + "SHAPES";
        ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS);
        int rows = 0;
        while (SQLFetch(stmt) == SQL_SUCCESS) {
            ++rows;
            for (SQLUSMALLINT column = 1; column <= fields.size() + 1; ++column) {
                double number = 0;
                SQLLEN numberLength = 0;
                SQLRETURN numberRc = SQLGetData(stmt, column, SQL_C_DOUBLE, &number, sizeof number, &numberLength);
                char text[NUMBER_TEXT_MAX + 8];
                SQLLEN textLength = 0;
                SQLRETURN textRc = SQLGetData(stmt, column, SQL_C_CHAR, text, sizeof text, &textLength);
                const std::string where = (column == 1 ? std::string("FeatureId") : fields[column - 2].Name) +
                                          " row " + std::to_string(rows);
                ++values;
                if (numberRc != SQL_SUCCESS) {
                    ++refused;  // a value the reader refuses is refused as text too
                    if (textRc != numberRc) ++wrong, ADD_FAILURE() << where << ": text read, number refused";
                    continue;
                }
                if (numberLength == SQL_NULL_DATA) {
                    ++nulls;
                    if (textLength != SQL_NULL_DATA) ++wrong, ADD_FAILURE() << where << ": " << text << " for NULL";
                    continue;
                }
                char expected[NUMBER_TEXT_MAX];
                int expectedLength = NumberToText(number, expected);
                if (textRc != SQL_SUCCESS || textLength != expectedLength || std::string(text) != expected) {
                    ++wrong;
                    ADD_FAILURE() << where << ": " << text << " (" << textLength << "), expected " << expected;
                }
            }
        }
        EXPECT_EQ(rows, ROWS);
        SQLFreeStmt(stmt, SQL_DROP);
    }
    EXPECT_EQ(wrong, 0);
    // The cases came up: NULLs, refusals and plenty of numbers.
    EXPECT_GT(nulls, 100);
    EXPECT_GT(refused, 100);
    EXPECT_GT(values - nulls - refused, 30000);
    SQLDisconnect(dbc);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
}

}  // namespace
