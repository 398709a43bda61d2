// Driver capabilities through the driver manager: SQLGetInfo answers, SQLGetFunctions and the option calls.
#include "fetch_fixture.h"

#include <cstring>
#include <set>

namespace {

// Checks what the driver says about itself when asked through the driver manager: information
// values, supported functions, and the options it accepts or refuses. Most tests walk a table of
// cases, make one call for each and then compare the return code, the output and the pending state
// of the handle used. Outputs start with a value that is not the expected answer, which shows
// whether the call wrote them. The inherited SetUp connects anew for each test, so an option set
// in one does not reach the next.
class Capabilities : public fetchtest::Database {};

TEST_F(Capabilities, StringAnswers) {
    // Expected is a std::string because the database name is the temporary directory, known only
    // at run time; its size also gives the length to expect.
    struct Case {
        SQLUSMALLINT Type;
        std::string Expected;
    } cases[] = {
        {SQL_DATA_SOURCE_NAME, "fetch_dsn"},
        {SQL_DRIVER_NAME, "QRNODBC.DLL"},
        {SQL_DRIVER_VER, "02.10.0000"},
        {SQL_DRIVER_ODBC_VER, "02.10"},
        {SQL_DATABASE_NAME, directory},
        {SQL_DBMS_NAME, "Quorin"},
        {SQL_DBMS_VER, "01"},
        {SQL_USER_NAME, ""},
        {SQL_IDENTIFIER_QUOTE_CHAR, "\""},
        {SQL_TABLE_TERM, "table"},
        {SQL_ACCESSIBLE_TABLES, "Y"},
        {SQL_MAX_ROW_SIZE_INCLUDES_LONG, "Y"},
        {SQL_ROW_UPDATES, "N"},
        {SQL_DATA_SOURCE_READ_ONLY, "N"},
        {SQL_LIKE_ESCAPE_CLAUSE, "N"},
        {SQL_SEARCH_PATTERN_ESCAPE, ""},
        {SQL_KEYWORDS, ""},
    };
    for (const Case& c : cases) {
        // Several answers are empty strings, and the filled buffer tells an empty answer that was
        // written from one that was not.
        char buffer[256] = "untouched";
        SQLSMALLINT length = -1;
        EXPECT_EQ(SQLGetInfo(dbc, c.Type, buffer, sizeof buffer, &length), SQL_SUCCESS) << c.Type;
        EXPECT_EQ(std::string(buffer), c.Expected) << c.Type;
        // The length leaves out the terminating null: 5 for "02.10" and 0 for the empty answers.
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(c.Expected.size())) << c.Type;
    }
}

TEST_F(Capabilities, NumericAnswersHaveTheirWidth) {
    // Width is the number of bytes the answer takes. SQL_GETDATA_EXTENSIONS is a bit mask, here 1
    // | 2 | 8 = 11.
    struct Case {
        SQLUSMALLINT Type;
        int Width;
        SQLUINTEGER Expected;
    } cases[] = {
        {SQL_ACTIVE_STATEMENTS, 2, 0},
        {SQL_MAX_COLUMNS_IN_TABLE, 2, 0},
        {SQL_TXN_CAPABLE, 2, SQL_TC_NONE},
        {SQL_GROUP_BY, 2, SQL_GB_NOT_SUPPORTED},
        {SQL_ODBC_API_CONFORMANCE, 2, SQL_OAC_LEVEL1},
        {SQL_CURSOR_COMMIT_BEHAVIOR, 2, SQL_CB_CLOSE},
        {SQL_NULL_COLLATION, 2, SQL_NC_LOW},
        {SQL_MAX_COLUMNS_IN_ORDER_BY, 2, 1},
        {SQL_CORRELATION_NAME, 2, SQL_CN_ANY},
        {SQL_IDENTIFIER_CASE, 2, SQL_IC_MIXED},
        {SQL_QUOTED_IDENTIFIER_CASE, 2, SQL_IC_MIXED},
        {SQL_MAX_COLUMN_NAME_LEN, 2, 10},
        {SQL_MAX_TABLE_NAME_LEN, 2, 32},
        {SQL_MAX_CURSOR_NAME_LEN, 2, 19},
        {SQL_MAX_USER_NAME_LEN, 2, 63},
        {SQL_GETDATA_EXTENSIONS, 4, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND},
        {SQL_MAX_CHAR_LITERAL_LEN, 4, 255},
        {SQL_FETCH_DIRECTION, 4, SQL_FD_FETCH_NEXT},
        {SQL_SCROLL_OPTIONS, 4, SQL_SO_FORWARD_ONLY},
        {SQL_CONVERT_FUNCTIONS, 4, 0},
        {SQL_CONVERT_DOUBLE, 4, 0},
        {SQL_TXN_ISOLATION_OPTION, 4, 0},
        {SQL_MAX_BINARY_LITERAL_LEN, 4, 0},
        {65003, 4, 0},
    };
    for (const Case& c : cases) {
        unsigned char buffer[8];
        // The pattern marks bytes the driver has not written, which the last check of the loop
        // relies on.
        std::memset(buffer, 0xAB, sizeof buffer);
        SQLSMALLINT length = -1;
        EXPECT_EQ(SQLGetInfo(dbc, c.Type, buffer, sizeof buffer, &length), SQL_SUCCESS) << c.Type;
        EXPECT_EQ(length, c.Width) << c.Type;
        SQLUINTEGER value;
        // A 2-byte answer is read as two bytes and then widened. Read as four, the answer 10 for
        // SQL_MAX_COLUMN_NAME_LEN would take in two bytes of the 0xAB pattern.
        if (c.Width == 2) {
            SQLUSMALLINT small;
            std::memcpy(&small, buffer, sizeof small);
            value = small;
        } else {
            std::memcpy(&value, buffer, sizeof value);
        }
        EXPECT_EQ(value, c.Expected) << c.Type;
        // The first byte after the answer must still hold the pattern: buffer[2] for a 2-byte
        // answer, buffer[4] for a 4-byte one.
        EXPECT_EQ(buffer[c.Width], 0xAB) << c.Type << ": wrote past its width";
    }
}

TEST_F(Capabilities, UnansweredTypesWriteNothing) {
    // Types below 1000 end in IM001; from 1000 on the state is S1096, information type out of
    // range. 65002 and 65004 are refused, although 65003 between them is answered with 0 in the
    // numeric test.
    struct Case {
        SQLUSMALLINT Type;
        const char* State;
    } cases[] = {
        {115, "IM001"}, {200, "IM001"}, {999, "IM001"}, {1000, "S1096"}, {65002, "S1096"}, {65004, "S1096"},
    };
    for (const Case& c : cases) {
        char buffer[16] = "untouched";
        SQLSMALLINT length = -1;
        EXPECT_EQ(SQLGetInfo(dbc, c.Type, buffer, sizeof buffer, &length), SQL_ERROR) << c.Type;
        EXPECT_EQ(ConnState(), c.State) << c.Type;
        // An application that overlooks the error finds its buffer and length as they were.
        EXPECT_STREQ(buffer, "untouched");
        EXPECT_EQ(length, -1);
    }
}

TEST_F(Capabilities, CutStringWarns) {
    // Four bytes hold "tab" and the terminating null. The length still reports the full 5 of
    // "table", so a caller can see how large a buffer it needs.
    char buffer[4];
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLGetInfo(dbc, SQL_TABLE_TERM, buffer, sizeof buffer, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(buffer, "tab");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(ConnState(), "01004");
    // A null buffer only reports the length.
    EXPECT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, nullptr, 0, &length), SQL_SUCCESS);
    // "Quorin" has 6 characters. With no buffer given nothing counts as cut, so the call succeeds
    // without a warning.
    EXPECT_EQ(length, 6);
}

TEST_F(Capabilities, DataSourceNameOfAConnectionWithoutOne) {
    SQLHDBC other;
    // A second connection on the fixture's environment, since dbc was opened by data source name.
    // It is disconnected and freed at the end because TearDown knows nothing of it and then frees
    // the environment.
    ASSERT_EQ(SQLAllocConnect(env, &other), SQL_SUCCESS);
    std::string in = "DRIVER={QRNODBC};DBQ=" + directory;
    SQLCHAR out[512];
    SQLSMALLINT outLength = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(other, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, out, sizeof out,
                                               &outLength, SQL_DRIVER_NOPROMPT)));
    char name[64] = "untouched";
    SQLSMALLINT length = -1;
    // The connection string names a driver and no data source, so the answer is an empty string
    // and not an error.
    EXPECT_EQ(SQLGetInfo(other, SQL_DATA_SOURCE_NAME, name, sizeof name, &length), SQL_SUCCESS);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(length, 0);
    SQLDisconnect(other);
    SQLFreeConnect(other);
}

TEST_F(Capabilities, FunctionsSupported) {
    std::set<int> expected;
    // The same numbers as in the test on the driver alone; a function added to the driver has to
    // be added in both places.
    for (int f = 1; f <= 21; ++f) expected.insert(f);
    expected.insert(23);
    for (int f = 40; f <= 54; ++f) expected.insert(f);
    // SQLDescribeParam, SQLExtendedFetch, SQLMoreResults, SQLNumParams, SQLBindParameter
    expected.insert({58, 59, 61, 63, 72});

    SQLUSMALLINT all[100];
    ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_ALL_FUNCTIONS, all), SQL_SUCCESS);
    std::set<int> reported;
    for (int f = 0; f < 100; ++f) {
        // A nonzero entry counts as supported, without insisting on SQL_TRUE.
        if (all[f]) reported.insert(f);
    }
    // The manager adds the functions it answers itself (SQLSetParam, SQLDataSources, SQLDrivers...);
    // every other number is the driver's answer.
    for (int f = 1; f < 100; ++f) {
        // The numbers the manager may answer itself are left out of the comparison, because its
        // answer there says nothing about the driver.
        bool managers = f == SQL_API_SQLSETPARAM || f == SQL_API_SQLDATASOURCES || f == SQL_API_SQLDRIVERS ||
                        f == SQL_API_SQLALLOCHANDLESTD;
        if (!managers) {
            // Compares one number at a time, so a failure names the function; a function missing
            // from the report fails just like one too many.
            EXPECT_EQ(reported.count(f), expected.count(f)) << f;
        }
    }

    // Asks for single functions, a different form of the call from the array above. SQLPrimaryKeys
    // and SQLSetPos stand for the functions the driver lacks.
    struct Case {
        SQLUSMALLINT Function;
        SQLUSMALLINT Expected;
    } cases[] = {
        {SQL_API_SQLFETCH, SQL_TRUE},         {SQL_API_SQLGETDATA, SQL_TRUE},
        {SQL_API_SQLNUMPARAMS, SQL_TRUE},     {SQL_API_SQLBINDPARAMETER, SQL_TRUE},
        {SQL_API_SQLEXTENDEDFETCH, SQL_TRUE}, {SQL_API_SQLPRIMARYKEYS, SQL_FALSE},
        {SQL_API_SQLDESCRIBEPARAM, SQL_TRUE}, {SQL_API_SQLSETPOS, SQL_FALSE},
    };
    for (const Case& c : cases) {
        SQLUSMALLINT exists = 99;
        EXPECT_EQ(SQLGetFunctions(dbc, c.Function, &exists), SQL_SUCCESS);
        EXPECT_EQ(exists, c.Expected) << c.Function;
    }
}

TEST_F(Capabilities, Odbc3FunctionBitmapComesFromTheManager) {
    // One bit per function, 16 to a word: SQL_FUNC_EXISTS finds SQLNumParams, number 63, in word 3
    // at bit 15, and SQLPrimaryKeys, number 65, in word 4 at bit 1.
    SQLUSMALLINT bitmap[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
    ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, bitmap), SQL_SUCCESS);
    EXPECT_TRUE(SQL_FUNC_EXISTS(bitmap, SQL_API_SQLFETCH));
    EXPECT_TRUE(SQL_FUNC_EXISTS(bitmap, SQL_API_SQLNUMPARAMS));
    EXPECT_FALSE(SQL_FUNC_EXISTS(bitmap, SQL_API_SQLPRIMARYKEYS));
}

TEST_F(Capabilities, ConnectionOptions) {
    // The cases run in order on one connection, and the reads further down depend on what they
    // leave behind. 999 and 1000 show where the state changes from S1C00 to S1092, option type out
    // of range.
    struct Case {
        SQLUSMALLINT Option;
        SQLULEN Value;
        SQLRETURN Rc;
        const char* State;
    } sets[] = {
        {SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, SQL_ERROR, "S1C00"},
        {SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON, SQL_SUCCESS, "00000"},
        {SQL_ACCESS_MODE, SQL_MODE_READ_ONLY, SQL_SUCCESS, "00000"},  // accepted, not remembered
        {SQL_MAX_ROWS, 0, SQL_SUCCESS, "00000"},
        {SQL_MAX_ROWS, 5, SQL_ERROR, "S1C00"},
        {SQL_TXN_ISOLATION, SQL_TXN_READ_COMMITTED, SQL_ERROR, "S1C00"},
        {SQL_PACKET_SIZE, 4096, SQL_ERROR, "S1C00"},
        // Statement options as defaults for the connection's statements: the fixed values only.
        {SQL_ROWSET_SIZE, 1, SQL_SUCCESS, "00000"},
        {SQL_ROWSET_SIZE, 10, SQL_ERROR, "S1C00"},
        {SQL_CONCURRENCY, SQL_CONCUR_READ_ONLY, SQL_SUCCESS, "00000"},
        {SQL_CONCURRENCY, SQL_CONCUR_LOCK, SQL_ERROR, "S1C00"},
        {999, 0, SQL_ERROR, "S1C00"},
        {1000, 0, SQL_ERROR, "S1092"},
    };
    for (const Case& c : sets) {
        EXPECT_EQ(SQLSetConnectOption(dbc, c.Option, c.Value), c.Rc) << c.Option;
        EXPECT_EQ(ConnState(), c.State) << c.Option;
    }
    // Where an error is expected, 0xFFFFFFFF means the value must be left unwritten. SQL_MAX_ROWS
    // can be set to 0 on the connection above but not read from it, and SQL_ACCESS_MODE still
    // reads as read-write after read-only was accepted.
    struct Get {
        SQLUSMALLINT Option;
        SQLRETURN Rc;
        SQLUINTEGER Value;
        const char* State;
    } gets[] = {
        {SQL_ACCESS_MODE, SQL_SUCCESS, SQL_MODE_READ_WRITE, "00000"},
        {SQL_AUTOCOMMIT, SQL_SUCCESS, SQL_AUTOCOMMIT_ON, "00000"},
        {SQL_TRANSLATE_OPTION, SQL_SUCCESS, 0, "00000"},
        {SQL_MAX_ROWS, SQL_ERROR, 0xFFFFFFFF, "S1C00"},
        {SQL_TXN_ISOLATION, SQL_ERROR, 0xFFFFFFFF, "S1C00"},
        {1000, SQL_ERROR, 0xFFFFFFFF, "S1092"},
    };
    for (const Get& g : gets) {
        SQLUINTEGER value = 0xFFFFFFFF;
        EXPECT_EQ(SQLGetConnectOption(dbc, g.Option, &value), g.Rc) << g.Option;
        EXPECT_EQ(value, g.Value) << g.Option;
        EXPECT_EQ(ConnState(), g.State) << g.Option;
    }
    // The current qualifier is a string option, so it gets a text buffer of its own outside the
    // numeric table.
    char qualifier[8] = "xyz";
    EXPECT_EQ(SQLGetConnectOption(dbc, SQL_CURRENT_QUALIFIER, qualifier), SQL_SUCCESS);
    EXPECT_STREQ(qualifier, "");
}

TEST_F(Capabilities, StatementOptions) {
    // The cases share one statement, so the order counts: for most options the accepted value
    // comes first and the refused one after it, and the reads below would show a refused value
    // that had been kept.
    struct Case {
        SQLUSMALLINT Option;
        SQLULEN Value;
        SQLRETURN Rc;
        const char* State;
    } sets[] = {
        {SQL_MAX_ROWS, 10, SQL_ERROR, "S1C00"},
        {SQL_MAX_ROWS, 0, SQL_SUCCESS, "00000"},
        {SQL_QUERY_TIMEOUT, 0, SQL_SUCCESS, "00000"},
        // The values that are what the driver does are accepted, every other one refused.
        {SQL_BIND_TYPE, SQL_BIND_BY_COLUMN, SQL_SUCCESS, "00000"},
        {SQL_BIND_TYPE, 16, SQL_ERROR, "S1C00"},
        {SQL_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, SQL_SUCCESS, "00000"},
        {SQL_CURSOR_TYPE, SQL_CURSOR_STATIC, SQL_ERROR, "S1C00"},
        {SQL_CONCURRENCY, SQL_CONCUR_READ_ONLY, SQL_SUCCESS, "00000"},
        {SQL_CONCURRENCY, SQL_CONCUR_VALUES, SQL_ERROR, "S1C00"},
        {SQL_KEYSET_SIZE, 0, SQL_SUCCESS, "00000"},
        {SQL_KEYSET_SIZE, 100, SQL_ERROR, "S1C00"},
        {SQL_ROWSET_SIZE, 1, SQL_SUCCESS, "00000"},
        {SQL_ROWSET_SIZE, 2, SQL_ERROR, "S1C00"},
        {SQL_RETRIEVE_DATA, SQL_RD_ON, SQL_SUCCESS, "00000"},
        {SQL_RETRIEVE_DATA, SQL_RD_OFF, SQL_ERROR, "S1C00"},
        {SQL_SIMULATE_CURSOR, SQL_SC_NON_UNIQUE, SQL_ERROR, "S1C00"},
        {SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON, SQL_ERROR, "S1C00"},  // a connection option
        {999, 0, SQL_ERROR, "S1C00"},
        {1000, 0, SQL_ERROR, "S1092"},
    };
    for (const Case& c : sets) {
        EXPECT_EQ(SQLSetStmtOption(stmt, c.Option, c.Value), c.Rc) << c.Option;
        // The state is read after successes too, where "00000" shows that the call left no error
        // behind.
        EXPECT_EQ(StmtState(), c.State) << c.Option;
    }
    // SQL_ROWSET_SIZE, for example, was set to 1 and then refused 2, and must read 1.
    // SQL_ASYNC_ENABLE was not set at all and shows its default. SQL_SIMULATE_CURSOR can be
    // neither set nor read.
    struct Get {
        SQLUSMALLINT Option;
        SQLRETURN Rc;
        SQLUINTEGER Value;
    } gets[] = {
        {SQL_MAX_ROWS, SQL_SUCCESS, 0},  // still 0 after the refused 10
        {SQL_ASYNC_ENABLE, SQL_SUCCESS, SQL_ASYNC_ENABLE_OFF},
        {SQL_BIND_TYPE, SQL_SUCCESS, SQL_BIND_BY_COLUMN},
        {SQL_CURSOR_TYPE, SQL_SUCCESS, SQL_CURSOR_FORWARD_ONLY},
        {SQL_CONCURRENCY, SQL_SUCCESS, SQL_CONCUR_READ_ONLY},  // still read-only after the refused values
        {SQL_KEYSET_SIZE, SQL_SUCCESS, 0},
        {SQL_ROWSET_SIZE, SQL_SUCCESS, 1},
        {SQL_RETRIEVE_DATA, SQL_SUCCESS, SQL_RD_ON},
        {SQL_SIMULATE_CURSOR, SQL_ERROR, 0xFFFFFFFF},
    };
    for (const Get& g : gets) {
        SQLUINTEGER value = 0xFFFFFFFF;
        EXPECT_EQ(SQLGetStmtOption(stmt, g.Option, &value), g.Rc) << g.Option;
        EXPECT_EQ(value, g.Value) << g.Option;
    }
}

}  // namespace
