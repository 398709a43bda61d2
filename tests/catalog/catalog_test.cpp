// Catalog functions through the driver manager: the rows of tables, columns, statistics and special
// columns, the table-type request, bindings, busy statements and the unsupported functions.
#include "catalog_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace cattest {
namespace {

using Row = std::vector<std::string>;
// Runs the ODBC catalog functions against the fixture's small database and compares complete
// result sets as text. A test issues a catalog call on the shared statement handle, reads the rows
// through the helpers of the class below, and closes the cursor before the next call, since an
// open result makes further catalog calls fail. The directory search has no fixed order, so
// results that span several tables are sorted before they are compared. This constant stands for
// SQL NULL in the expected rows, which keeps NULL apart from an empty string.
const char NUL[] = "<null>";

// Adds reading helpers to the connected statement. Rows consumes the result but leaves the cursor
// open; TablesFor closes it itself, while tests that call Rows directly use Reopen between calls.
class Catalog : public CatalogTest {
protected:
    // Every remaining row, each column read as text; NULL reads as "<null>".
    std::vector<Row> Rows() {
        std::vector<Row> rows;
        SQLSMALLINT count = 0;
        EXPECT_EQ(SQLNumResultCols(Hstmt, &count), SQL_SUCCESS);
        SQLRETURN rc;
        // Any code other than SQL_SUCCESS ends the loop, SQL_SUCCESS_WITH_INFO included, and the
        // check after it accepts nothing but the regular end of data.
        while ((rc = SQLFetch(Hstmt)) == SQL_SUCCESS) {
            Row row;
            for (SQLUSMALLINT c = 1; c <= count; ++c) {
                char text[256] = "";
                SQLLEN length = 0;
                EXPECT_EQ(SQLGetData(Hstmt, c, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS)
                    << "column " << c << " " << StateOf(Hstmt);
                // The indicator decides, not the buffer: text is empty both for NULL and for an
                // empty string.
                row.push_back(length == SQL_NULL_DATA ? NUL : text);
            }
            rows.push_back(row);
        }
        EXPECT_EQ(rc, SQL_NO_DATA_FOUND) << StateOf(Hstmt);
        return rows;
    }
    // One column of the rows, sorted: the directory search gives no particular order.
    std::vector<std::string> SortedColumn(const std::vector<Row>& rows, size_t column) {
        std::vector<std::string> values;
        // Columns are numbered from 1 as in ODBC, hence the subtraction; at() throws if a row is
        // too short.
        for (const Row& row : rows) values.push_back(row.at(column - 1));
        std::sort(values.begin(), values.end());
        return values;
    }
    // Lists the tables for a name pattern and a type list, either of which may be null, and
    // returns the sorted names. The cursor is closed at the end, so calls can follow one another.
    std::vector<std::string> TablesFor(const char* name, const char* types) {
        EXPECT_EQ(SQLTables(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)name, SQL_NTS, (SQLCHAR*)types, SQL_NTS),
                  SQL_SUCCESS);
        std::vector<Row> rows = Rows();
        for (const Row& row : rows) {
            // The name is compared with itself, so this checks just the other four columns; the
            // caller checks the names.
            EXPECT_EQ(row, (Row{NUL, NUL, row[2], "TABLE", NUL}));
        }
        EXPECT_EQ(SQLFreeStmt(Hstmt, SQL_CLOSE), SQL_SUCCESS);
        return SortedColumn(rows, TABLENAME);
    }
    // Closes the cursor so that the statement accepts the next call; column bindings survive it.
    // The assertion returns from this helper only, so a failure is recorded but the calling test
    // goes on.
    void Reopen() {
        ASSERT_EQ(SQLFreeStmt(Hstmt, SQL_CLOSE), SQL_SUCCESS);
    }
    static constexpr size_t TABLENAME = 3;
};

using Names = std::vector<std::string>;
// Sorted bytewise, which puts lakes after the uppercase names. BROKEN belongs here because the
// enumeration looks at geometry file names and opens nothing.
const Names ALL = {"BROKEN", "RIVERS", "ROADS", "lakes"};

TEST_F(Catalog, TablesByPatternAndTypeList) {
    // 63 percent signs and 7 letters make 70 characters. After the cut only wildcards remain and
    // every table matches; uncut, the pattern would demand a name ending in ZZZZZZZ and match
    // none.
    const std::string longPattern = std::string(63, '%') + "ZZZZZZZ";  // cut to its first 63 characters
    struct Case {
        const char* Name;
        const char* Types;
        Names Expected;
    } cases[] = {
        {nullptr, nullptr, ALL},
        {"%", nullptr, ALL},
        {"R%", nullptr, {"RIVERS", "ROADS"}},
        {"r%", nullptr, {"RIVERS", "ROADS"}},
        {"LAKES", nullptr, {"lakes"}},
        {"_OADS", nullptr, {"ROADS"}},
        {"X%", nullptr, {}},
        {"R%", "%", {"RIVERS", "ROADS"}},  // a table name makes "%" an ordinary type list
        {nullptr, "'VIEW'", ALL},          // the type list filters nothing
        {longPattern.c_str(), nullptr, ALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.Name ? c.Name : "(null)") << " / " << (c.Types ? c.Types : "(null)"));
        EXPECT_EQ(TablesFor(c.Name, c.Types), c.Expected);
    }
}

// A type list of "%" with empty qualifier, owner and table name asks for the table types instead
// of the tables. The cases show that null and empty arguments count alike and that lengths are
// honoured: "Q" with length 0 is empty, and "%ignored" with length 1 is "%".
TEST_F(Catalog, TableTypeRequestHasOneRow) {
    struct Case {
        const char* Qualifier;
        SQLSMALLINT QualifierLength;
        const char* Types;
        SQLSMALLINT TypesLength;
    } cases[] = {
        {nullptr, 0, "%", SQL_NTS},
        {"", SQL_NTS, "%", SQL_NTS},
        {"Q", 0, "%", 1},
        {nullptr, 0, "%ignored", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Types);
        ASSERT_EQ(SQLTables(Hstmt, (SQLCHAR*)c.Qualifier, c.QualifierLength, (SQLCHAR*)"", SQL_NTS, nullptr, 0,
                            (SQLCHAR*)c.Types, c.TypesLength),
                  SQL_SUCCESS);
        EXPECT_EQ(Rows(), (std::vector<Row>{{NUL, NUL, NUL, "TABLE", NUL}}));
        EXPECT_EQ(SQLFetch(Hstmt), SQL_NO_DATA_FOUND);  // and every later fetch
        Reopen();
    }
    // Not the request: a longer type list, or a qualifier.
    EXPECT_EQ(TablesFor(nullptr, "%,"), ALL);
    ASSERT_EQ(SQLTables(Hstmt, (SQLCHAR*)"Q", SQL_NTS, nullptr, 0, nullptr, 0, (SQLCHAR*)"%", SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SortedColumn(Rows(), TABLENAME), ALL);
    Reopen();
    // An owner also turns the request back into a table list, and like the qualifier it filters
    // nothing.
    ASSERT_EQ(SQLTables(Hstmt, nullptr, 0, (SQLCHAR*)"O", SQL_NTS, nullptr, 0, (SQLCHAR*)"%", SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SortedColumn(Rows(), TABLENAME), ALL);
}

// Expects the twelve result columns for each table column. FeatureId and LANES share precision 15
// and length 8 but differ in scale, 0 against 4, and the radix 10 appears for these numeric
// columns only.
TEST_F(Catalog, ColumnsOfOneTable) {
    ASSERT_EQ(SQLColumns(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, nullptr, 0), SQL_SUCCESS);
    // FeatureId first, then the fields in field order.
    EXPECT_EQ(Rows(), (std::vector<Row>{
                          {NUL, NUL, "ROADS", "FeatureId", "8", "DOUBLE", "15", "8", "0", "10", "1", NUL},
                          {NUL, NUL, "ROADS", "NAME", "1", "CHAR", "12", "12", "0", NUL, "1", NUL},
                          {NUL, NUL, "ROADS", "LANES", "8", "DOUBLE", "15", "8", "4", "10", "1", NUL},
                          {NUL, NUL, "ROADS", "PAVED", "-7", "LOGICAL", "1", "1", "0", NUL, "1", NUL},
                      }));
}

// Both arguments are patterns that ignore case: "%A%" finds FeatureId through its small a, but not
// DEPTH. An empty column pattern selects all columns, as a null one does.
TEST_F(Catalog, ColumnsByPatternAcrossTables) {
    struct Case {
        const char* Table;
        const char* Column;
        Names Expected;  // sorted "table.column"
    } cases[] = {
        // BROKEN cannot be opened and is passed over.
        {nullptr, "F%", {"RIVERS.FeatureId", "ROADS.FeatureId", "lakes.FeatureId"}},
        {"%", "n%", {"RIVERS.NAME", "ROADS.NAME"}},
        {"R%", "%A%", {"RIVERS.FeatureId", "RIVERS.NAME", "ROADS.FeatureId", "ROADS.LANES", "ROADS.NAME",
                       "ROADS.PAVED"}},
        {"lakes", "", {"lakes.DEPTH", "lakes.FeatureId"}},
        {"NOSUCH", nullptr, {}},
        {"BROKEN", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.Table ? c.Table : "(null)") << " / " << (c.Column ? c.Column : "(null)"));
        ASSERT_EQ(SQLColumns(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)c.Table, SQL_NTS, (SQLCHAR*)c.Column, SQL_NTS),
                  SQL_SUCCESS);
        Names got;
        for (const Row& row : Rows()) got.push_back(row[2] + "." + row[3]);
        // Needed because the tables come in directory order; the expected lists are sorted the
        // same way.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.Expected);
        Reopen();
    }
}

// The first row, type 0, describes the table itself and leaves the index columns NULL. The second
// describes a unique index named KEY, type 3 (SQL_INDEX_OTHER), with FeatureId at position 1.
// Qualifier and owner are empty strings here, whereas SQLTables and SQLColumns return NULL.
TEST_F(Catalog, StatisticsReportTheKeyOnFeatureId) {
    ASSERT_EQ(SQLStatistics(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK),
              SQL_SUCCESS);
    EXPECT_EQ(Rows(), (std::vector<Row>{
                          {"", "", "ROADS", NUL, NUL, NUL, "0", NUL, NUL, NUL, NUL, NUL, NUL},
                          {"", "", "ROADS", "0", NUL, "KEY", "3", "1", "FeatureId", NUL, NUL, NUL, NUL},
                      }));
    // The name is taken literally; a missing table gives an empty result, not an error.
    for (const char* name : {"R%", "NOSUCH", "", "BROKEN"}) {
        SCOPED_TRACE(name);
        Reopen();
        ASSERT_EQ(SQLStatistics(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)name, SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
                  SQL_SUCCESS);
        EXPECT_TRUE(Rows().empty());
    }
}

// The first column is the scope: the answer is 2, SQL_SCOPE_SESSION, although only
// SQL_SCOPE_CURROW was asked for.
TEST_F(Catalog, SpecialColumns) {
    ASSERT_EQ(SQLSpecialColumns(Hstmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS,
                                SQL_SCOPE_CURROW, SQL_NO_NULLS),
              SQL_SUCCESS);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"2", "FeatureId", "8", "DOUBLE", "15", "8", "0", "0"}}));
    // No row version column exists, the table name is not a pattern, and a missing table gives an
    // empty result instead of an error.
    struct Case {
        SQLUSMALLINT ColType;
        const char* Table;
    } empty[] = {{SQL_ROWVER, "ROADS"}, {SQL_BEST_ROWID, "R%"}, {SQL_BEST_ROWID, "NOSUCH"}};
    for (const Case& c : empty) {
        SCOPED_TRACE(testing::Message() << c.ColType << " " << c.Table);
        Reopen();
        ASSERT_EQ(SQLSpecialColumns(Hstmt, c.ColType, nullptr, 0, nullptr, 0, (SQLCHAR*)c.Table, SQL_NTS,
                                    SQL_SCOPE_SESSION, SQL_NULLABLE),
                  SQL_SUCCESS);
        EXPECT_TRUE(Rows().empty());
    }
}

// The first result stays open without a fetch, which is enough for 24000. Each refused call must
// leave that cursor open, or the next one would not be refused; closing it makes the statement
// usable again.
TEST_F(Catalog, BusyStatementRefusesCatalogCalls) {
    ASSERT_EQ(SQLTables(Hstmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    ExpectError(SQLTables(Hstmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), "24000");
    ExpectError(SQLColumns(Hstmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), "24000");
    ExpectError(SQLStatistics(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, 0, 0), "24000");
    ExpectError(SQLSpecialColumns(Hstmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, 0, 0),
                "24000");
    Reopen();
    EXPECT_EQ(TablesFor("R%", nullptr), (Names{"RIVERS", "ROADS"}));
}

// A catalog call replaces the statement's prepared text.
TEST_F(Catalog, CatalogCallDiscardsPreparedStatement) {
    ASSERT_EQ(SQLPrepare(Hstmt, (SQLCHAR*)"SELECT * FROM ROADS", SQL_NTS), SQL_SUCCESS) << StateOf(Hstmt);
    ASSERT_EQ(SQLColumns(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"lakes", SQL_NTS, nullptr, 0), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLNumResultCols(Hstmt, &count), SQL_SUCCESS);
    // Twelve is the width of the SQLColumns result; the prepared SELECT would have four columns,
    // FeatureId and three fields.
    EXPECT_EQ(count, 12);
    // FeatureId and DEPTH.
    EXPECT_EQ(Rows().size(), 2u);
    Reopen();
    // The cursor is closed first, so an open result cannot be the cause of the error; the prepared
    // text is gone.
    EXPECT_EQ(SQLExecute(Hstmt), SQL_ERROR);
}

// IM001 is the ODBC state for a function the driver does not support.
TEST_F(Catalog, UnsupportedCatalogFunctions) {
    ExpectError(SQLTablePrivileges(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS), "IM001");
    ExpectError(SQLColumnPrivileges(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, nullptr, 0), "IM001");
    ExpectError(SQLPrimaryKeys(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS), "IM001");
    ExpectError(SQLForeignKeys(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, nullptr, 0, nullptr, 0,
                               nullptr, 0),
                "IM001");
    ExpectError(SQLProcedures(Hstmt, nullptr, 0, nullptr, 0, nullptr, 0), "IM001");
    ExpectError(SQLProcedureColumns(Hstmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), "IM001");
    // The statement stays idle.
    EXPECT_EQ(TablesFor("lakes", nullptr), Names{"lakes"});
}

TEST_F(Catalog, BoundColumnsRebindAndUnbind) {
    char first[32] = "", second[32] = "", type[32] = "";
    SQLLEN firstLength = 0, secondLength = 0, typeLength = 0;
    // Bindings made before the result exists stay through SQL_CLOSE.
    ASSERT_EQ(SQLBindCol(Hstmt, 3, SQL_C_CHAR, first, sizeof first, &firstLength), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(Hstmt, 4, SQL_C_CHAR, type, sizeof type, &typeLength), SQL_SUCCESS);
    // A null buffer means unbind. Had this left a binding on column 9, the fetch below would fail,
    // as SQLTables returns five columns.
    ASSERT_EQ(SQLBindCol(Hstmt, 9, SQL_C_CHAR, nullptr, 0, nullptr), SQL_SUCCESS);  // not bound: nothing to undo
    ASSERT_EQ(SQLTables(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, nullptr, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(Hstmt), SQL_SUCCESS);
    EXPECT_STREQ(first, "ROADS");
    EXPECT_EQ(firstLength, 5);
    EXPECT_STREQ(type, "TABLE");
    Reopen();

    // Binding column 3 again replaces the buffer; unbinding column 4 leaves its buffer alone.
    std::strcpy(first, "old");
    // Marker texts show whether a later fetch still writes into the buffers that were replaced or
    // unbound.
    std::strcpy(type, "old");
    ASSERT_EQ(SQLBindCol(Hstmt, 3, SQL_C_CHAR, second, sizeof second, &secondLength), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(Hstmt, 4, SQL_C_CHAR, nullptr, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLTables(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"lakes", SQL_NTS, nullptr, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(Hstmt), SQL_SUCCESS);
    EXPECT_STREQ(second, "lakes");
    EXPECT_EQ(secondLength, 5);
    EXPECT_STREQ(first, "old");
    EXPECT_STREQ(type, "old");
    Reopen();

    // A binding to a column the result lacks is found at fetch time.
    ASSERT_EQ(SQLBindCol(Hstmt, 6, SQL_C_CHAR, type, sizeof type, &typeLength), SQL_SUCCESS);
    ASSERT_EQ(SQLTables(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"lakes", SQL_NTS, nullptr, 0), SQL_SUCCESS);
    ExpectError(SQLFetch(Hstmt), "S1002");
    Reopen();
    // Closing the cursor keeps the binding to column 6, so without this step the fetches in
    // TablesFor would fail as well.
    ASSERT_EQ(SQLFreeStmt(Hstmt, SQL_UNBIND), SQL_SUCCESS);
    EXPECT_EQ(TablesFor("lakes", nullptr), Names{"lakes"});
}

}  // namespace
}  // namespace cattest
