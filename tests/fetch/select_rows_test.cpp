// Rows of an executed SELECT: bound columns, SQLGetData in pieces, NULLs and the end of the rows.
#include "fetch_fixture.h"

#include <cstring>

namespace {

using fetchtest::Cell;
using fetchtest::Rows;
using Table = std::vector<std::vector<std::string>>;

class SelectRows : public fetchtest::Database {};

TEST_F(SelectRows, RowsInTableOrderAndNoDataForEverAfter) {
    Exec("SELECT FeatureId, NAME, LANES, PAVED FROM ROADS");
    Table expected = {{"1.0", "Highway 12", "2.0", "1"},
                      {"2.0", "Main      ", "4.0", "0"},
                      {"3.0", "<NULL>", "1.0", "<NULL>"}};
    EXPECT_EQ(Rows(stmt, 4), expected);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
}

TEST_F(SelectRows, WhereAndOrderByDecideTheRows) {
    Exec("SELECT NAME FROM ROADS WHERE LANES > 1 ORDER BY NAME DESC");
    EXPECT_EQ(Rows(stmt, 1), Table({{"Main      "}, {"Highway 12"}}));
    SQLFreeStmt(stmt, SQL_CLOSE);
    Exec("SELECT NAME FROM ROADS WHERE LANES > 10");
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
    char buffer[8];
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_ERROR);
    EXPECT_EQ(StmtState(), "24000");
}

TEST_F(SelectRows, FeatureIdInSeveralCTypes) {
    Exec("SELECT FeatureId FROM ROADS");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char text[8];
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_STREQ(text, "1.0");
    EXPECT_EQ(length, 3);
    SQLINTEGER number = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &number, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(length, 4);
    double real = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_DOUBLE, &real, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(real, 1.0);
    EXPECT_EQ(length, 8);
}

// A bare LOGICAL column is the SQL_BIT of its description (display size 1) in every C type; an
// expression over it is a number like any other.
TEST_F(SelectRows, LogicalColumnConvertsAsABit) {
    Exec("SELECT PAVED, PAVED + 0, FeatureId FROM ROADS");
    for (const char* truth : {"1", "0"}) {
        SCOPED_TRACE(truth);
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        char text[2] = "?";  // display size 1 and the NUL
        SQLLEN length = 0;
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS) << StmtState();
        EXPECT_STREQ(text, truth);
        EXPECT_EQ(length, 1);
        const int expected = truth[0] - '0';
        unsigned char bit = 9;
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_BIT, &bit, 0, &length), SQL_SUCCESS);
        EXPECT_EQ(bit, expected);
        EXPECT_EQ(length, 1);
        SQLINTEGER number = 9;
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &number, 0, &length), SQL_SUCCESS);
        EXPECT_EQ(number, expected);
        double real = 9;
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_DOUBLE, &real, 0, &length), SQL_SUCCESS);
        EXPECT_EQ(real, expected);
        unsigned char small = 9;
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_DEFAULT, &small, 0, &length), SQL_SUCCESS);
        EXPECT_EQ(small, expected);
        EXPECT_EQ(Cell(stmt, 2), std::string(truth) + ".0");
        EXPECT_EQ(Cell(stmt, 3), truth[0] == '1' ? "1.0" : "2.0");
    }
}

TEST_F(SelectRows, TextComesInPiecesWithARunningOffset) {
    Exec("SELECT NAME FROM ROADS");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    struct Piece {
        SQLRETURN Rc;
        const char* Text;
        SQLLEN Length;
    } pieces[] = {
        {SQL_SUCCESS_WITH_INFO, "High", 10},
        {SQL_SUCCESS_WITH_INFO, "way ", 6},
        {SQL_SUCCESS, "12", 2},
        {SQL_SUCCESS, "", 0},  // exhausted: empty for every further call
        {SQL_SUCCESS, "", 0},
    };
    for (const Piece& p : pieces) {
        char buffer[5] = "????";
        SQLLEN length = -99;
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length), p.Rc) << p.Text;
        EXPECT_STREQ(buffer, p.Text);
        EXPECT_EQ(length, p.Length) << p.Text;
        if (p.Rc == SQL_SUCCESS_WITH_INFO) {
            EXPECT_EQ(StmtState(), "01004");
        }
    }
    // The next row starts afresh.
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(Cell(stmt, 1), "Main      ");  // character fields keep their padding
}

TEST_F(SelectRows, AnotherColumnRestartsThePiecewiseRead) {
    Exec("SELECT NAME, LANES FROM ROADS");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char buffer[5];
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(buffer, "High");
    EXPECT_EQ(Cell(stmt, 2), "2.0");
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(buffer, "High");
    EXPECT_EQ(length, 10);
}

// A NULL leaves a text buffer holding the empty string (the manager's cursor library copies it as
// a string) and every other buffer as it was.
TEST_F(SelectRows, NullEmptiesATextBufferAndLeavesOthersAlone) {
    Exec("SELECT NAME, PAVED FROM ROADS WHERE NAME IS NULL");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char text[8] = "keep";
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_EQ(length, SQL_NULL_DATA);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(text[1], 'e');  // only the first byte is written
    SQLSMALLINT flag = 77;
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_SSHORT, &flag, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, SQL_NULL_DATA);
    EXPECT_EQ(flag, 77);
}

TEST_F(SelectRows, BadColumnNumbersAndConversions) {
    Exec("SELECT NAME, LANES FROM ROADS");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char buffer[16];
    struct Case {
        SQLUSMALLINT Column;
        SQLSMALLINT CType;
        const char* State;
    } cases[] = {
        {0, SQL_C_CHAR, "S1002"},
        {3, SQL_C_CHAR, "S1002"},
        {1, SQL_C_SLONG, "22005"},       // "Highway 12" is not a number
        {2, SQL_C_DATE, "07006"},        // a number never becomes a date
        {2, SQL_C_BINARY, "IM001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SQLGetData(stmt, c.Column, c.CType, buffer, sizeof buffer, nullptr), SQL_ERROR) << c.Column;
        EXPECT_EQ(StmtState(), c.State) << c.Column << " " << c.CType;
    }
}

TEST_F(SelectRows, BoundColumnsTruncateWithAWarning) {
    char name[5] = "";
    SQLLEN nameLength = 0;
    double lanes = 0;
    SQLLEN lanesLength = 0;
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &nameLength), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_DOUBLE, &lanes, 0, &lanesLength), SQL_SUCCESS);
    Exec("SELECT NAME, LANES FROM ROADS");

    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(StmtState(), "01004");
    EXPECT_STREQ(name, "High");
    EXPECT_EQ(nameLength, 10);
    EXPECT_EQ(lanes, 2.0);
    EXPECT_EQ(lanesLength, 8);
    // The binding made first was transferred last, so a GetData of it continues.
    char rest[16];
    SQLLEN restLength = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, rest, sizeof rest, &restLength), SQL_SUCCESS);
    EXPECT_STREQ(rest, "way 12");
    EXPECT_EQ(restLength, 6);

    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO);  // "Main" padded to its field width
    EXPECT_STREQ(name, "Main");
    EXPECT_EQ(lanes, 4.0);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLError(env, dbc, stmt, nullptr, nullptr, nullptr, 0, nullptr), SQL_NO_DATA_FOUND);
    EXPECT_EQ(nameLength, SQL_NULL_DATA);
    EXPECT_STREQ(name, "");  // a NULL leaves an empty string in a bound text buffer
    EXPECT_EQ(lanes, 1.0);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
}

TEST_F(SelectRows, BindingMadeLastIsTransferredFirst) {
    double lanes = 0;
    char name[5] = "";
    ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_DOUBLE, &lanes, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, nullptr), SQL_SUCCESS);
    Exec("SELECT NAME, LANES FROM ROADS");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO);  // the warning survives the later success
    EXPECT_EQ(StmtState(), "01004");
    EXPECT_STREQ(name, "High");
    // LANES came last, so NAME starts again from its beginning.
    char again[16];
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, again, sizeof again, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(again, "Highway 12");
}

TEST_F(SelectRows, AFailingBoundColumnStopsTheFetch) {
    SQLINTEGER number = 0;
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &number, 0, nullptr), SQL_SUCCESS);
    Exec("SELECT NAME FROM ROADS");
    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
    EXPECT_EQ(StmtState(), "22005");
    // The statement can still be closed and reused.
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    SQLFreeStmt(stmt, SQL_UNBIND);
    Exec("SELECT FeatureId FROM ROADS WHERE LANES = 4");
    EXPECT_EQ(Rows(stmt, 1), Table({{"2.0"}}));
}

}  // namespace
