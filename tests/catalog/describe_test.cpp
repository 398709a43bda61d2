// Column description through the driver manager: catalog column tables, prepared SELECTs, errors.
#include "catalog_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace cattest {
namespace {

// The attributes of one result column as the application reads them.
struct Described {
    std::string Name;
    SQLLEN Type, Length, Precision, Display, Nullable, CaseSensitive;
};

// One row of an expected catalog column table. Its position in the vector gives the column number,
// so reordering rows changes what is checked. Nullable and CaseSensitive hold the attribute values
// themselves, 1 or 0.
struct ExpectedColumn {
    const char* Name;
    SQLSMALLINT Type;
    // Precision comes before Length. In {"TYPE", SQL_SMALLINT, 5, 2, 0, 0} the column has 5
    // digits, takes 2 bytes, is not nullable and is not case-sensitive.
    SQLLEN Precision, Length, Nullable, CaseSensitive;
};

// The helpers query the fixture's Hstmt, so a test must first prepare or execute something on it.
// They check with EXPECT, so one bad attribute does not stop the remaining ones from being read.
class Describe : public CatalogTest {
protected:
    SQLLEN Number(SQLUSMALLINT col, SQLUSMALLINT attr) {
        // If the driver returns success without storing a number, this unlikely value reaches the
        // caller's comparison and fails there.
        SQLLEN value = -12345;
        SQLRETURN rc = SQLColAttributes(Hstmt, col, attr, nullptr, 0, nullptr, &value);
        EXPECT_EQ(rc, SQL_SUCCESS) << "column " << col << " attribute " << attr << " " << StateOf(Hstmt);
        return value;
    }
    // Reads a text attribute and also checks that the reported length matches the text. The text
    // must fit in 199 characters, because a truncated one returns SQL_SUCCESS_WITH_INFO and fails
    // the return code check.
    std::string Text(SQLUSMALLINT col, SQLUSMALLINT attr) {
        char buffer[200];
        // The filler exposes a missing terminator: strlen would run on through the '#' characters
        // and disagree with the reported length. The zero in the last byte keeps that scan inside
        // the buffer.
        std::memset(buffer, '#', sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        SQLSMALLINT length = -1;
        SQLRETURN rc = SQLColAttributes(Hstmt, col, attr, buffer, sizeof buffer, &length, nullptr);
        EXPECT_EQ(rc, SQL_SUCCESS) << "column " << col << " attribute " << attr << " " << StateOf(Hstmt);
        // The reported length excludes the terminator, so an empty text must report 0.
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(buffer)));
        return buffer;
    }
    SQLSMALLINT Count() {
        SQLSMALLINT count = -1;
        EXPECT_EQ(SQLNumResultCols(Hstmt, &count), SQL_SUCCESS) << StateOf(Hstmt);
        return count;
    }
    // Checks the whole column table of the statement's catalog result.
    void ExpectColumns(const std::vector<ExpectedColumn>& expected) {
        // A wrong count ends the helper here, before the loop asks for columns that may not exist.
        // ASSERT returns from this function only, not from the calling test.
        ASSERT_EQ(Count(), static_cast<SQLSMALLINT>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            const ExpectedColumn& e = expected[i];
            // ODBC numbers result columns from 1, so the first row of the table is column 1.
            SQLUSMALLINT col = static_cast<SQLUSMALLINT>(i + 1);
            SCOPED_TRACE(e.Name);
            EXPECT_EQ(Text(col, SQL_COLUMN_NAME), e.Name);
            EXPECT_EQ(Text(col, SQL_COLUMN_LABEL), e.Name);
            EXPECT_EQ(Number(col, SQL_COLUMN_TYPE), e.Type);
            // A type not named here is expected to be called CHAR. A table row with a new type,
            // such as SQL_DOUBLE, needs its own branch.
            const char* typeName = e.Type == SQL_VARCHAR ? "VARCHAR"
                                   : e.Type == SQL_SMALLINT ? "SMALLINT"
                                   : e.Type == SQL_INTEGER  ? "INTEGER"
                                                            : "CHAR";
            EXPECT_EQ(Text(col, SQL_COLUMN_TYPE_NAME), typeName);
            EXPECT_EQ(Number(col, SQL_COLUMN_PRECISION), e.Precision);
            EXPECT_EQ(Number(col, SQL_COLUMN_LENGTH), e.Length);
            // Catalog columns are expected to have a display size equal to their precision: 128
            // for a name, 5 for a SMALLINT, 10 for an INTEGER. A column where the two differ would
            // need a separate field in ExpectedColumn.
            EXPECT_EQ(Number(col, SQL_COLUMN_DISPLAY_SIZE), e.Precision);
            EXPECT_EQ(Number(col, SQL_COLUMN_NULLABLE), e.Nullable);
            EXPECT_EQ(Number(col, SQL_COLUMN_CASE_SENSITIVE), e.CaseSensitive);
            // The same in every column of every catalog result.
            EXPECT_EQ(Number(col, SQL_COLUMN_SCALE), 0);
            // Numeric catalog columns hold negative type codes, so only text columns are unsigned.
            const bool numeric = e.Type == SQL_SMALLINT || e.Type == SQL_INTEGER;
            // The attribute is 1 for an unsigned or non-numeric column, so VARCHAR and CHAR give 1
            // while SMALLINT and INTEGER give 0.
            EXPECT_EQ(Number(col, SQL_COLUMN_UNSIGNED), numeric ? 0 : 1);
            EXPECT_EQ(Number(col, SQL_COLUMN_UPDATABLE), SQL_ATTR_READONLY);
            EXPECT_EQ(Number(col, SQL_COLUMN_SEARCHABLE), SQL_UNSEARCHABLE);
            EXPECT_EQ(Number(col, SQL_COLUMN_MONEY), 0);
            EXPECT_EQ(Number(col, SQL_COLUMN_AUTO_INCREMENT), 0);
            // The three origin attributes must succeed with an empty text of length 0; an error
            // would fail inside Text.
            EXPECT_EQ(Text(col, SQL_COLUMN_TABLE_NAME), "");
            EXPECT_EQ(Text(col, SQL_COLUMN_OWNER_NAME), "");
            EXPECT_EQ(Text(col, SQL_COLUMN_QUALIFIER_NAME), "");
        }
    }
};

// Name columns report the database's case flag, which is "not case-sensitive".
constexpr SQLLEN DB = 0;

TEST_F(Describe, TablesResultColumns) {
    // Null arguments leave the search unrestricted. No row is fetched, since the test looks only
    // at the description of the result.
    ASSERT_EQ(SQLTables(Hstmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    // TYPENAME has a literal 0 instead of DB because it holds a kind of table, not a database
    // name. Both are 0 today, but only the DB entries follow the database's case flag.
    ExpectColumns({{"QUALIFIERNAME", SQL_VARCHAR, 128, 128, 1, DB},
                   {"OWNERNAME", SQL_VARCHAR, 128, 128, 1, DB},
                   {"TABLENAME", SQL_VARCHAR, 128, 128, 0, DB},
                   {"TYPENAME", SQL_VARCHAR, 128, 128, 0, 0},
                   {"REMARKS", SQL_VARCHAR, 254, 254, 1, 1}});
}

TEST_F(Describe, ColumnsResultColumns) {
    ASSERT_EQ(SQLColumns(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, nullptr, 0), SQL_SUCCESS);
    // PRECISION, LENGTH, SCALE and NULLABLE are names of result columns here. The row
    // {"PRECISION", SQL_INTEGER, 10, 4, 1, 0} says that the column called PRECISION is itself a
    // 4-byte integer of 10 digits.
    ExpectColumns({{"QUALIFIERNAME", SQL_VARCHAR, 128, 128, 1, DB},
                   {"OWNERNAME", SQL_VARCHAR, 128, 128, 1, DB},
                   {"TABLENAME", SQL_VARCHAR, 128, 128, 0, DB},
                   {"COLUMNNAME", SQL_VARCHAR, 128, 128, 0, DB},
                   {"TYPE", SQL_SMALLINT, 5, 2, 0, 0},
                   {"TYPENAME", SQL_VARCHAR, 128, 128, 0, 0},
                   {"PRECISION", SQL_INTEGER, 10, 4, 1, 0},
                   {"LENGTH", SQL_INTEGER, 10, 4, 1, 0},
                   {"SCALE", SQL_SMALLINT, 5, 2, 1, 0},
                   {"RADIX", SQL_SMALLINT, 5, 2, 1, 0},
                   {"NULLABLE", SQL_SMALLINT, 5, 2, 0, 0},
                   {"REMARKS", SQL_VARCHAR, 254, 254, 1, 1}});
}

TEST_F(Describe, StatisticsResultColumns) {
    ASSERT_EQ(SQLStatistics(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
              SQL_SUCCESS);
    // COLLATION is the one SQL_CHAR column among the catalog tables and so the one that reaches
    // the CHAR fallback in ExpectColumns. The index columns are nullable because ODBC's row of
    // table statistics has no index to describe, while TYPE is filled in for that row too.
    ExpectColumns({{"QUALIFIERNAME", SQL_VARCHAR, 128, 128, 1, DB},
                   {"OWNERNAME", SQL_VARCHAR, 128, 128, 1, DB},
                   {"TABLENAME", SQL_VARCHAR, 128, 128, 0, DB},
                   {"NONUNIQUE", SQL_SMALLINT, 5, 2, 1, 0},
                   {"INDEXQUALIFIERNAME", SQL_VARCHAR, 128, 128, 1, DB},
                   {"INDEXNAME", SQL_VARCHAR, 128, 128, 1, DB},
                   {"TYPE", SQL_SMALLINT, 5, 2, 0, 0},
                   {"SEQININDEX", SQL_SMALLINT, 5, 2, 1, 0},
                   {"COLUMNNAME", SQL_VARCHAR, 128, 128, 1, DB},
                   {"COLLATION", SQL_CHAR, 1, 1, 1, 1},
                   {"CARDINALITY", SQL_INTEGER, 10, 4, 1, 0},
                   {"PAGES", SQL_INTEGER, 10, 4, 1, 0},
                   {"FILTER", SQL_VARCHAR, 128, 128, 1, DB}});
}

TEST_F(Describe, SpecialColumnsResultColumns) {
    ASSERT_EQ(SQLSpecialColumns(Hstmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS,
                                SQL_SCOPE_SESSION, SQL_NULLABLE),
              SQL_SUCCESS);
    // The direct test relies on the same eight columns when it counts the empty result left by an
    // unknown column type.
    ExpectColumns({{"SCOPE", SQL_SMALLINT, 5, 2, 1, 0},
                   {"COLUMNNAME", SQL_VARCHAR, 128, 128, 0, DB},
                   {"TYPE", SQL_SMALLINT, 5, 2, 0, 0},
                   {"TYPENAME", SQL_VARCHAR, 128, 128, 0, 0},
                   {"PRECISION", SQL_INTEGER, 10, 4, 1, 0},
                   {"LENGTH", SQL_INTEGER, 10, 4, 1, 0},
                   {"SCALE", SQL_SMALLINT, 5, 2, 1, 0},
                   {"PSEUDO", SQL_SMALLINT, 5, 2, 1, 0}});
}

TEST_F(Describe, TypeInfoResultColumns) {
    ASSERT_EQ(SQLGetTypeInfo(Hstmt, SQL_ALL_TYPES), SQL_SUCCESS) << StateOf(Hstmt);
    // Two entries share a line, and the numbering runs across before it runs down: TYPENAME is 1,
    // TYPE is 2, PRECISION is 3, PREFIX is 4. DB does not appear, as these columns describe types
    // and not database objects.
    ExpectColumns({{"TYPENAME", SQL_VARCHAR, 128, 128, 0, 0},      {"TYPE", SQL_SMALLINT, 5, 2, 0, 0},
                   {"PRECISION", SQL_INTEGER, 10, 4, 1, 0},        {"PREFIX", SQL_VARCHAR, 128, 128, 1, 0},
                   {"SUFFIX", SQL_VARCHAR, 128, 128, 1, 0},        {"PARAMS", SQL_VARCHAR, 128, 128, 1, 0},
                   {"NULLABLE", SQL_SMALLINT, 5, 2, 0, 0},         {"CASESENSITIVE", SQL_SMALLINT, 5, 2, 0, 0},
                   {"SEARCHABLE", SQL_SMALLINT, 5, 2, 0, 0},       {"UNSIGNED", SQL_SMALLINT, 5, 2, 1, 0},
                   {"MONEY", SQL_SMALLINT, 5, 2, 0, 0},            {"AUTOINCREMENT", SQL_SMALLINT, 5, 2, 1, 0},
                   {"LOCALTYPENAME", SQL_VARCHAR, 128, 128, 1, 0}, {"MINSCALE", SQL_SMALLINT, 5, 2, 1, 0},
                   {"MAXSCALE", SQL_SMALLINT, 5, 2, 1, 0}});
}

// Column numbers and attribute codes outside the table, on a catalog result.
TEST_F(Describe, CatalogColumnNumbersAndCodes) {
    ASSERT_EQ(SQLTables(Hstmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(Text(3, SQL_COLUMN_NAME), "TABLENAME");
    SQLLEN value = -1;

    // The pairs with two faults fix which one is reported. Code 1000 gives S1091 even with column
    // 99, so the code's range ranks before the column number. Column 6, one past the five, gives
    // S1002 even with code 19, so the column number ranks before an unsupported code's IM001.
    struct Case {
        SQLUSMALLINT Column, Code;
        const char* State;
    } cases[] = {
        {6, SQL_COLUMN_NAME, "S1002"}, {6, 19, "S1002"},  {1, 19, "IM001"},
        {1, 999, "IM001"},             {1, 1000, "S1091"}, {99, 1000, "S1091"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.Column << " code " << c.Code);
        ExpectError(SQLColAttributes(Hstmt, c.Column, c.Code, nullptr, 0, nullptr, &value), c.State);
    }
    // The count ignores the column number.
    EXPECT_EQ(Number(77, SQL_COLUMN_COUNT), 5);
}

TEST_F(Describe, NameTruncatedIntoSmallBuffer) {
    ASSERT_EQ(SQLTables(Hstmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    // Room for three characters and the terminator, so TABLENAME is cut to TAB.
    char name[4];
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLColAttributes(Hstmt, 3, SQL_COLUMN_NAME, name, sizeof name, &length, nullptr),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(name, "TAB");
    // The length is that of the full name, 9, not of the 3 characters stored, so an application
    // can tell how large a buffer it needs.
    EXPECT_EQ(length, 9);
    EXPECT_EQ(StateOf(Hstmt), "01004");
}

// One expected SELECT column. Unlike ExpectedColumn it keeps display size apart from precision,
// because they differ for numbers: a DOUBLE has 15 digits, 8 bytes and 22 display characters.
struct SelectColumn {
    const char* Name;
    SQLSMALLINT Type;
    const char* TypeName;
    SQLLEN Precision, Length, Display, Scale, Nullable, Unsigned, CaseSensitive, Searchable;
    const char* Table;
};

// SELECT columns, described once the statement is prepared and again once it is executed.
TEST_F(Describe, SelectColumnsPreparedAndExecuted) {
    // The list mixes stored columns, a computed one and NAME a second time through the alias R, so
    // duplicates must stay separate columns.
    const char* sql = "SELECT FeatureId, NAME, LANES, PAVED, LANES * 2, R.NAME FROM ROADS R";
    // LANES * 2 is computed, so it has no name or table, is not nullable or searchable, and does
    // not inherit the scale of 4 from LANES. R.NAME reports the table as ROADS, not as the alias.
    const std::vector<SelectColumn> expected = {
        {"FeatureId", SQL_DOUBLE, "DOUBLE", 15, 8, 22, 0, 1, 1, 0, SQL_SEARCHABLE, "ROADS"},
        {"NAME", SQL_CHAR, "CHAR", 12, 12, 12, 0, 1, 1, 1, SQL_SEARCHABLE, "ROADS"},
        {"LANES", SQL_DOUBLE, "DOUBLE", 15, 8, 22, 4, 1, 1, 0, SQL_SEARCHABLE, "ROADS"},
        {"PAVED", SQL_BIT, "LOGICAL", 1, 1, 1, 0, 1, 1, 0, SQL_SEARCHABLE, "ROADS"},
        {"", SQL_DOUBLE, "DOUBLE", 15, 8, 22, 0, 0, 0, 0, 0, ""},
        {"NAME", SQL_CHAR, "CHAR", 12, 12, 12, 0, 1, 1, 1, SQL_SEARCHABLE, "ROADS"},
    };
    // Both passes use the same expectations, so executing the statement must not change its
    // description.
    for (int executed = 0; executed < 2; ++executed) {
        SCOPED_TRACE(executed ? "executed" : "prepared");
        if (executed) {
            ASSERT_EQ(SQLExecDirect(Hstmt, (SQLCHAR*)sql, SQL_NTS), SQL_SUCCESS) << StateOf(Hstmt);
        } else {
            ASSERT_EQ(SQLPrepare(Hstmt, (SQLCHAR*)sql, SQL_NTS), SQL_SUCCESS) << StateOf(Hstmt);
        }
        ASSERT_EQ(Count(), static_cast<SQLSMALLINT>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            const SelectColumn& e = expected[i];
            SQLUSMALLINT col = static_cast<SQLUSMALLINT>(i + 1);
            SCOPED_TRACE(testing::Message() << "column " << col);
            // The preset text matters for column 5, whose name is empty: a driver that stored
            // nothing would leave "?" and fail.
            char name[64] = "?";
            // These presets match no expected value, so an output left unwritten shows up. The
            // same holds for the precision of 0 below.
            SQLSMALLINT nameLength = -1, type = -99, scale = -99, nullable = -99;
            SQLULEN precision = 0;
            EXPECT_EQ(SQLDescribeCol(Hstmt, col, (SQLCHAR*)name, sizeof name, &nameLength, &type, &precision,
                                     &scale, &nullable),
                      SQL_SUCCESS);
            EXPECT_STREQ(name, e.Name);
            EXPECT_EQ(nameLength, static_cast<SQLSMALLINT>(std::strlen(e.Name)));
            EXPECT_EQ(type, e.Type);
            EXPECT_EQ(precision, static_cast<SQLULEN>(e.Precision));
            EXPECT_EQ(scale, e.Scale);
            EXPECT_EQ(nullable, e.Nullable);
            EXPECT_EQ(Text(col, SQL_COLUMN_LABEL), e.Name);
            EXPECT_EQ(Text(col, SQL_COLUMN_TYPE_NAME), e.TypeName);
            EXPECT_EQ(Text(col, SQL_COLUMN_TABLE_NAME), e.Table);
            EXPECT_EQ(Text(col, SQL_COLUMN_OWNER_NAME), "");
            EXPECT_EQ(Number(col, SQL_COLUMN_LENGTH), e.Length);
            EXPECT_EQ(Number(col, SQL_COLUMN_DISPLAY_SIZE), e.Display);
            EXPECT_EQ(Number(col, SQL_COLUMN_UNSIGNED), e.Unsigned);
            EXPECT_EQ(Number(col, SQL_COLUMN_CASE_SENSITIVE), e.CaseSensitive);
            EXPECT_EQ(Number(col, SQL_COLUMN_SEARCHABLE), e.Searchable);
            EXPECT_EQ(Number(col, SQL_COLUMN_UPDATABLE), SQL_ATTR_READONLY);
            EXPECT_EQ(Number(col, SQL_COLUMN_MONEY), 0);
            EXPECT_EQ(Number(col, SQL_COLUMN_AUTO_INCREMENT), 0);
        }
        SQLLEN value = 0;
        // Column 7 is the first one past the six selected.
        ExpectError(SQLColAttributes(Hstmt, 7, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &value), "S1002");
        ExpectError(SQLColAttributes(Hstmt, 1, 19, nullptr, 0, nullptr, &value), "IM001");
        // Closes the result so that the next pass can use the same statement handle.
        ASSERT_EQ(SQLFreeStmt(Hstmt, SQL_CLOSE), SQL_SUCCESS);
    }
}

// A computed text column has no type-table row of its own: it is a VARCHAR of 255.
TEST_F(Describe, ComputedTextColumn) {
    ASSERT_EQ(SQLPrepare(Hstmt, (SQLCHAR*)"SELECT 'x' FROM ROADS", SQL_NTS), SQL_SUCCESS) << StateOf(Hstmt);
    // The literal has one character, yet type and sizes come from the fixed VARCHAR of 255, not
    // from the text.
    EXPECT_EQ(Number(1, SQL_COLUMN_TYPE), SQL_VARCHAR);
    EXPECT_EQ(Text(1, SQL_COLUMN_TYPE_NAME), "VARCHAR");
    EXPECT_EQ(Number(1, SQL_COLUMN_PRECISION), 255);
    EXPECT_EQ(Number(1, SQL_COLUMN_LENGTH), 255);
    EXPECT_EQ(Number(1, SQL_COLUMN_DISPLAY_SIZE), 255);
    EXPECT_EQ(Number(1, SQL_COLUMN_CASE_SENSITIVE), 1);
    EXPECT_EQ(Number(1, SQL_COLUMN_NULLABLE), 0);
    // Its empty name is no truncation, even into a buffer without room.
    char name[4] = "abc";
    SQLSMALLINT length = -1;
    // The buffer size is 0, so not even a terminator may be stored. The unchanged "abc" below
    // proves that nothing was written.
    EXPECT_EQ(SQLColAttributes(Hstmt, 1, SQL_COLUMN_NAME, name, 0, &length, nullptr), SQL_SUCCESS);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(name, "abc");
}

TEST_F(Describe, DescribeColNameTruncatedAndPartialDestinations) {
    ASSERT_EQ(SQLPrepare(Hstmt, (SQLCHAR*)"SELECT * FROM ROADS", SQL_NTS), SQL_SUCCESS) << StateOf(Hstmt);
    EXPECT_EQ(Count(), 4);  // FeatureId and the three fields
    char name[4];
    SQLSMALLINT length = 0, type = 0;
    EXPECT_EQ(SQLDescribeCol(Hstmt, 1, (SQLCHAR*)name, sizeof name, &length, &type, nullptr, nullptr, nullptr),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(name, "Fea");
    EXPECT_EQ(length, 9);
    // Truncating the name is only a warning, so the outputs after it are still filled in.
    EXPECT_EQ(type, SQL_DOUBLE);
    EXPECT_EQ(StateOf(Hstmt), "01004");
    // Only the length of the name.
    length = 0;
    // Without a name buffer nothing is cut off, so the call gives plain success and the length of
    // NAME, 4.
    EXPECT_EQ(SQLDescribeCol(Hstmt, 2, nullptr, 0, &length, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(length, 4);
    // A column past the end fails at its first destination, leaving the rest unwritten.
    type = 77;
    SQLSMALLINT scale = 77;
    // The name and its length are null, which makes the type the first destination. Column 5 is
    // one past the four that exist.
    ExpectError(SQLDescribeCol(Hstmt, 5, nullptr, 0, nullptr, &type, nullptr, &scale, nullptr), "S1002");
    EXPECT_EQ(type, 77);
    EXPECT_EQ(scale, 77);
}

// Statements without a result: no columns, and no column to describe.
TEST_F(Describe, StatementsWithoutColumns) {
    // These are prepared and not executed, so the tables keep their rows.
    const char* statements[] = {
        "INSERT INTO ROADS (NAME) VALUES ('x')",
        "DELETE FROM RIVERS WHERE NAME = 'none'",
        "UPDATE RIVERS SET NAME = 'y' WHERE NAME = 'none'",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        ASSERT_EQ(SQLPrepare(Hstmt, (SQLCHAR*)sql, SQL_NTS), SQL_SUCCESS) << StateOf(Hstmt);
        EXPECT_EQ(Count(), 0);
        SQLSMALLINT type = 0;
        // The type is passed because SQLDescribeCol checks the column only when it has something
        // to store, as the direct test shows.
        ExpectError(SQLDescribeCol(Hstmt, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr), "S1002");
        // SQL_DROP frees the handle itself, so Hstmt must be allocated again before the next
        // SQLPrepare. After the last turn it again holds a live handle.
        ASSERT_EQ(SQLFreeStmt(Hstmt, SQL_DROP), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocStmt(Hdbc, &Hstmt), SQL_SUCCESS);
    }
}

// An ODBC 3 application asks for the octet length, which the manager hands to the driver as it is:
// each column's length in bytes. The other descriptor codes of ODBC 3 stay out of range.
TEST_F(Describe, OctetLengthForAnOdbc3Application) {
    // The ODBC version belongs to the environment, so this test builds its own chain of handles
    // beside the fixture's.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    // The version must be set before a connection is allocated on the environment. The value
    // travels in the pointer argument itself.
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)"catalog", SQL_NTS, nullptr, 0, nullptr, 0)));
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);

    ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR*)"SELECT NAME, LANES, PAVED, FeatureId, 'x' FROM ROADS", SQL_NTS),
              SQL_SUCCESS);
    // In select order: CHAR of 12, DOUBLE of 8, LOGICAL of 1, DOUBLE of 8, and the computed text
    // of 255. They equal the SQL_COLUMN_LENGTH values expected in the tests above.
    const SQLLEN expected[] = {12, 8, 1, 8, 255};
    for (SQLUSMALLINT col = 1; col <= 5; ++col) {
        SQLLEN octets = -1;
        EXPECT_EQ(SQLColAttribute(stmt, col, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets), SQL_SUCCESS)
            << col;
        EXPECT_EQ(octets, expected[col - 1]) << col;
    }
    SQLLEN value = 0;
    // Column 6 is one past the five selected, while the next call has a good column and an
    // unsupported code.
    EXPECT_EQ(SQLColAttribute(stmt, 6, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &value), SQL_ERROR);
    EXPECT_EQ(SQLColAttribute(stmt, 1, SQL_DESC_OCTET_LENGTH_PTR, nullptr, 0, nullptr, &value), SQL_ERROR);
    // The result must be closed first, since a catalog call on a statement with an open result
    // fails with 24000.
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);

    // A catalog result answers from its column table.
    ASSERT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, nullptr, 0), SQL_SUCCESS);
    SQLLEN octets = -1;
    EXPECT_EQ(SQLColAttribute(stmt, 3, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets), SQL_SUCCESS);
    // The presets -1 and -2 differ, so two values left unwritten cannot pass as equal.
    SQLLEN length = -2;
    ASSERT_EQ(SQLTables(Hstmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"ROADS", SQL_NTS, nullptr, 0), SQL_SUCCESS);
    // Column 3 is TABLENAME. The same catalog call on the fixture's statement supplies the
    // reference, so the new code and the older length attribute must agree.
    ASSERT_EQ(SQLColAttributes(Hstmt, 3, SQL_COLUMN_LENGTH, nullptr, 0, nullptr, &length), SQL_SUCCESS);
    EXPECT_EQ(octets, length);

    // Handles go in reverse order of creation: the statement, then the connection once
    // disconnected, then the environment, which cannot be freed while a connection is allocated on
    // it.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

}  // namespace
}  // namespace cattest
