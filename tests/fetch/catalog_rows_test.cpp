// Rows of the catalog and type-information results as an application fetches them through the driver manager.
#include "fetch_fixture.h"

#include <algorithm>

namespace {

using fetchtest::Cell;
using fetchtest::Rows;
using Table = std::vector<std::vector<std::string>>;

// The connected statement and StmtState come from the shared fixture. Tests open a catalog result
// on stmt and compare its rows as text, where NULL reads as "<NULL>" and so differs from an empty
// string.
class CatalogRows : public fetchtest::Database {};

// Used where the order of tables is not part of what is tested. Rows are compared column by column
// from the left.
Table Sorted(Table rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_F(CatalogRows, TableTypesHaveOneRowThenStayExhausted) {
    ASSERT_EQ(SQLTables(stmt, (SQLCHAR*)"", SQL_NTS, (SQLCHAR*)"", SQL_NTS, (SQLCHAR*)"", SQL_NTS, (SQLCHAR*)"%",
                        SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(Cell(stmt, 1), "<NULL>");
    EXPECT_EQ(Cell(stmt, 3), "<NULL>");
    EXPECT_EQ(Cell(stmt, 4), "TABLE");
    EXPECT_EQ(Cell(stmt, 5), "<NULL>");
    // The end of the result is a lasting state: fetching again neither restarts it nor turns into
    // an error.
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
    char buffer[8];
    // Past the last row there is no current row to read from, hence the cursor state error.
    EXPECT_EQ(SQLGetData(stmt, 4, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_ERROR);
    EXPECT_EQ(StmtState(), "24000");
}

// BROKEN is listed although its columns cannot be read, so listing tables does not depend on being
// able to open them.
TEST_F(CatalogRows, TablesListEveryGeometryFile) {
    ASSERT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"%", SQL_NTS, nullptr, 0), SQL_SUCCESS);
    Table expected = {{"<NULL>", "<NULL>", "BROKEN", "TABLE", "<NULL>"},
                      {"<NULL>", "<NULL>", "FOOTWAYS", "TABLE", "<NULL>"},
                      {"<NULL>", "<NULL>", "ROADS", "TABLE", "<NULL>"}};
    EXPECT_EQ(Sorted(Rows(stmt, 5)), expected);
    // The statement must be closed before it can run another catalog call.
    SQLFreeStmt(stmt, SQL_CLOSE);

    // The name is a pattern, matched without regard to case.
    ASSERT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"r%", SQL_NTS, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(Rows(stmt, 3), Table({{"<NULL>", "<NULL>", "ROADS"}}));
}

// The rows are not sorted before comparing, because their order is part of the result: FeatureId
// first, then the table's own fields. For LANES, 8 is SQL_DOUBLE, followed by precision 15, length
// 8, scale 4, radix 10 and nullable 1. CHAR and LOGICAL have no radix, so theirs is NULL.
TEST_F(CatalogRows, ColumnsOfOneTableInFieldOrder) {
    ASSERT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, nullptr, 0), SQL_SUCCESS);
    // QUALIFIERNAME .. REMARKS
    Table expected = {
        {"<NULL>", "<NULL>", "ROADS", "FeatureId", "8", "DOUBLE", "15", "8", "0", "10", "1", "<NULL>"},
        {"<NULL>", "<NULL>", "ROADS", "NAME", "1", "CHAR", "10", "10", "0", "<NULL>", "1", "<NULL>"},
        {"<NULL>", "<NULL>", "ROADS", "LANES", "8", "DOUBLE", "15", "8", "4", "10", "1", "<NULL>"},
        {"<NULL>", "<NULL>", "ROADS", "PAVED", "-7", "LOGICAL", "1", "1", "0", "<NULL>", "1", "<NULL>"},
    };
    EXPECT_EQ(Rows(stmt, 12), expected);
}

// A null table name stands for all tables, and "f%" picks FeatureId and FLAG whatever their case.
TEST_F(CatalogRows, ColumnPatternRunsTableAfterTableAndSkipsUnreadableTables) {
    // BROKEN matches the table pattern but cannot be opened: passed over without an error.
    ASSERT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, nullptr, 0, (SQLCHAR*)"f%", SQL_NTS), SQL_SUCCESS);
    Table rows;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) rows.push_back({Cell(stmt, 3), Cell(stmt, 4)});
    // The loop ends on any result other than success, so this tells a normal end from an error
    // raised by BROKEN.
    EXPECT_EQ(rc, SQL_NO_DATA_FOUND);
    // FLAG sorts before FeatureId because capital L comes before small e in the character set.
    Table expected = {{"FOOTWAYS", "FLAG"}, {"FOOTWAYS", "FeatureId"}, {"ROADS", "FeatureId"}};
    EXPECT_EQ(Sorted(rows), expected);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
}

// An unknown table is not an error: the call succeeds and the result is simply empty.
TEST_F(CatalogRows, ColumnsOfAMissingTableHaveNoRows) {
    ASSERT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"NOSUCH", SQL_NTS, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
}

// The first row has type 0, the statistics of the table itself, and most of its columns are NULL.
// The second describes the index KEY, with type 3, non-unique 0 and FeatureId as its first column.
// Qualifier and owner are empty strings here, where SQLTables and SQLColumns return NULL.
TEST_F(CatalogRows, StatisticsGiveTheTableRowAndTheKey) {
    ASSERT_EQ(SQLStatistics(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
              SQL_SUCCESS);
    Table expected = {
        {"", "", "ROADS", "<NULL>", "<NULL>", "<NULL>", "0", "<NULL>", "<NULL>", "<NULL>", "<NULL>", "<NULL>",
         "<NULL>"},
        {"", "", "ROADS", "0", "<NULL>", "KEY", "3", "1", "FeatureId", "<NULL>", "<NULL>", "<NULL>", "<NULL>"},
    };
    EXPECT_EQ(Rows(stmt, 13), expected);
    SQLFreeStmt(stmt, SQL_CLOSE);

    // A missing table does not even get the statistics row.
    ASSERT_EQ(SQLStatistics(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"NOSUCH", SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
              SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
}

TEST_F(CatalogRows, SpecialColumnsNameFeatureIdAsTheRowId) {
    ASSERT_EQ(SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS,
                                SQL_SCOPE_SESSION, SQL_NULLABLE),
              SQL_SUCCESS);
    // The leading 2 is SQL_SCOPE_SESSION, meaning the id stays valid for the whole session. The
    // final 0 is SQL_PC_UNKNOWN.
    Table expected = {{"2", "FeatureId", "8", "DOUBLE", "15", "8", "0", "0"}};
    EXPECT_EQ(Rows(stmt, 8), expected);
    SQLFreeStmt(stmt, SQL_CLOSE);

    // No column changes by itself on update, so this request succeeds with no rows.
    ASSERT_EQ(SQLSpecialColumns(stmt, SQL_ROWVER, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS,
                                SQL_SCOPE_SESSION, SQL_NULLABLE),
              SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
}

// The filter matches the exact type code: SQL_VARCHAR does not bring up the CHAR row, and
// SQL_INTEGER does not bring up DOUBLE. A type without a match gives an empty result and not an
// error.
TEST_F(CatalogRows, TypeInfoRowsByFilter) {
    const std::vector<std::string> charRow = {"CHAR", "1", "254", "'", "'", "max length", "1", "1", "3",
                                              "<NULL>", "0", "<NULL>", "CHAR", "<NULL>", "<NULL>"};
    const std::vector<std::string> doubleRow = {"DOUBLE", "8", "15", "<NULL>", "<NULL>", "<NULL>", "1", "0", "3",
                                                "<NULL>", "0", "<NULL>", "DOUBLE", "<NULL>", "<NULL>"};
    const std::vector<std::string> logicalRow = {"LOGICAL", "-7", "1", "<NULL>", "<NULL>", "<NULL>", "1", "0", "3",
                                                 "<NULL>", "0", "<NULL>", "LOGICAL", "<NULL>", "<NULL>"};
    struct Case {
        SQLSMALLINT Type;
        Table Expected;
    } cases[] = {
        {SQL_ALL_TYPES, {charRow, doubleRow, logicalRow}},
        {SQL_DOUBLE, {doubleRow}},
        {SQL_BIT, {logicalRow}},
        {SQL_VARCHAR, {}},
        {SQL_INTEGER, {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SQLGetTypeInfo(stmt, c.Type), SQL_SUCCESS) << c.Type;
        EXPECT_EQ(Rows(stmt, 15), c.Expected) << c.Type;
        EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND) << c.Type;
        // Without this close the next SQLGetTypeInfo would fail with 24000, as the test below
        // shows.
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
}

// An open result blocks the second call even though no row has been fetched yet.
TEST_F(CatalogRows, TypeInfoOnABusyStatementFails) {
    ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS);
    EXPECT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_ERROR);
    EXPECT_EQ(StmtState(), "24000");
}

TEST_F(CatalogRows, NullCatalogValuesClearTheBuffer) {
    ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_DOUBLE), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // The buffers start with values other than the expected ones, so the checks prove that the
    // driver wrote an empty string and a zero along with SQL_NULL_DATA.
    char prefix[8] = "xx";
    SQLLEN length = 0;
    EXPECT_EQ(SQLGetData(stmt, 4, SQL_C_CHAR, prefix, sizeof prefix, &length), SQL_SUCCESS);
    EXPECT_EQ(length, SQL_NULL_DATA);
    EXPECT_STREQ(prefix, "");
    SQLSMALLINT minScale = 77;
    EXPECT_EQ(SQLGetData(stmt, 14, SQL_C_SSHORT, &minScale, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, SQL_NULL_DATA);
    EXPECT_EQ(minScale, 0);
    // A numeric catalog value in its own C type.
    SQLINTEGER precision = 0;
    // Column 3 is read after column 14, so columns can be fetched out of order within a row. The
    // length is the 4 bytes of the C type, not the number of digits.
    EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_SLONG, &precision, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(precision, 15);
    EXPECT_EQ(length, 4);
}

TEST_F(CatalogRows, ColumnNumbersOutsideTheResultFail) {
    ASSERT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char buffer[16];
    // The result has 15 columns, so 0 and 16 are the nearest numbers on either side of the valid
    // range.
    for (SQLUSMALLINT column : {0, 16}) {
        EXPECT_EQ(SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_ERROR) << column;
        EXPECT_EQ(StmtState(), "S1002") << column;
    }
}

TEST_F(CatalogRows, BoundCatalogColumnsArriveWithEachFetch) {
    char name[16] = "";
    SQLLEN nameLength = 0;
    SQLSMALLINT type = 0;
    // Binding comes before the result exists, and the bindings take effect once SQLColumns opens
    // it.
    ASSERT_EQ(SQLBindCol(stmt, 4, SQL_C_CHAR, name, sizeof name, &nameLength), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 5, SQL_C_SSHORT, &type, 0, nullptr), SQL_SUCCESS);
    // Of the four columns of ROADS only NAME and LANES contain an n, in either case, so exactly
    // two rows follow, in field order.
    ASSERT_EQ(SQLColumns(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, (SQLCHAR*)"%n%", SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_STREQ(name, "NAME");
    // The reported length leaves out the terminator: 4 for NAME, then 5 for LANES.
    EXPECT_EQ(nameLength, 4);
    EXPECT_EQ(type, SQL_CHAR);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_STREQ(name, "LANES");
    EXPECT_EQ(nameLength, 5);
    EXPECT_EQ(type, SQL_DOUBLE);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA_FOUND);
}

}  // namespace
