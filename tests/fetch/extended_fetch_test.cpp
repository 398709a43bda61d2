// SQLExtendedFetch through the driver manager: forward-only rows one at a time, called by an ODBC 2
// application and reached from an ODBC 3 application's SQLFetchScroll.
#include "fetch_fixture.h"

#include <string>
#include <vector>

namespace {

// Reads ROADS through the driver manager, calling SQLExtendedFetch directly in the first fixture
// and SQLFetchScroll in the second. Both take their tables from the suite set-up of
// fetchtest::Database, and the tests only select, so they can run in any order against the rows
// NULL/1, 'Highway 12'/2 and 'Main'/4. ExtendedFetch uses the inherited ODBC 2 handles.
// FetchScroll overrides SetUp and TearDown and works on env3, dbc3 and stmt3, so its errors are
// read with State3 and not with the inherited StmtState.
class ExtendedFetch : public fetchtest::Database {
protected:
    // Binds the first column as text and fetches every row with SQLExtendedFetch, checking the
    // row count and status of each and the end of the rows.
    std::vector<std::string> FetchNames(SQLHSTMT target) {
        char name[16] = "";
        SQLLEN length = 0;
        EXPECT_EQ(SQLBindCol(target, 1, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS);
        std::vector<std::string> names;
        for (;;) {
            // Both are set anew for each row, so a count or status left over from the previous
            // fetch cannot pass as this one's.
            SQLULEN count = 99;
            SQLUSMALLINT status[1] = {77};
            SQLRETURN rc = SQLExtendedFetch(target, SQL_FETCH_NEXT, 0, &count, status);
            if (rc == SQL_NO_DATA_FOUND) {
                EXPECT_EQ(count, 0u);
                break;
            }
            EXPECT_EQ(rc, SQL_SUCCESS) << StmtState();
            // EXPECT_EQ does not leave the loop, and a fetch that keeps failing would otherwise
            // repeat without end.
            if (rc != SQL_SUCCESS) break;
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
            // A NULL is recognised by its length alone; the text in name is not looked at.
            names.push_back(length == SQL_NULL_DATA ? "<NULL>" : name);
        }
        return names;
    }
};

TEST_F(ExtendedFetch, NextRowWithItsCountAndStatusThenNoData) {
    Exec("SELECT NAME, LANES FROM ROADS ORDER BY LANES");
    // The row inserted without a NAME has LANES 1 and so sorts before 2 and 4.
    EXPECT_EQ(FetchNames(stmt), std::vector<std::string>({"<NULL>", "Highway 12", "Main      "}));
    SQLULEN count = 99;
    // Fetching again after the end gives the same answer and still writes the count.
    EXPECT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &count, nullptr), SQL_NO_DATA_FOUND);
    EXPECT_EQ(count, 0u);
}

TEST_F(ExtendedFetch, RowIsCurrentForGetData) {
    Exec("SELECT NAME, LANES FROM ROADS WHERE LANES = 4");
    SQLULEN count = 0;
    SQLUSMALLINT status[1] = {77};
    // No column is bound, so the fetch only moves to the row and the values come from SQLGetData.
    ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &count, status), SQL_SUCCESS);
    EXPECT_EQ(fetchtest::Cell(stmt, 1), "Main      ");
    EXPECT_EQ(fetchtest::Cell(stmt, 2), "4.0");
}

TEST_F(ExtendedFetch, ScrollingFetchTypesAreRefusedAndTheCursorStays) {
    Exec("SELECT NAME FROM ROADS WHERE LANES > 1");
    for (SQLUSMALLINT type : {SQL_FETCH_FIRST, SQL_FETCH_LAST, SQL_FETCH_PRIOR, SQL_FETCH_ABSOLUTE,
                              SQL_FETCH_RELATIVE}) {
        SQLULEN count = 0;
        SQLUSMALLINT status[1];
        EXPECT_EQ(SQLExtendedFetch(stmt, type, 1, &count, status), SQL_ERROR) << type;
        EXPECT_EQ(StmtState(), "S1C00") << type;
    }
    // The condition leaves two rows. Both are still delivered after five refused calls, so none of
    // those used up a row.
    EXPECT_EQ(FetchNames(stmt), std::vector<std::string>({"Highway 12", "Main      "}));
}

// What PDO does: an ODBC 3 application that keeps the manager's cursor library out, sends its
// parameter at execution and reads the rows with SQLFetchScroll, which the manager hands to
// SQLExtendedFetch.
class FetchScroll : public fetchtest::Database {
protected:
    // The order matters: ODBC wants the version set before a connection is allocated, and the
    // cursor library chosen before connecting.
    void SetUp() override {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env3)));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetEnvAttr(env3, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0)));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env3, &dbc3)));
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLSetConnectAttr(dbc3, SQL_ATTR_ODBC_CURSORS, (SQLPOINTER)SQL_CUR_USE_DRIVER, SQL_IS_INTEGER)));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLConnect(dbc3, (SQLCHAR*)"fetch_dsn", SQL_NTS, nullptr, 0, nullptr, 0)));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc3, &stmt3)));
    }
    // Handles go from the inside out, because a connection must be disconnected before it is freed
    // and an environment can go only after its connections.
    void TearDown() override {
        if (stmt3 != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt3);
        SQLDisconnect(dbc3);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc3);
        SQLFreeHandle(SQL_HANDLE_ENV, env3);
    }
    std::string State3() {
        SQLCHAR state[6] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLCHAR message[256];
        // Reads the first diagnostic record. A message cut to 256 bytes still counts, since
        // SQL_SUCCEEDED accepts SQL_SUCCESS_WITH_INFO; with no record the answer is "00000".
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt3, 1, state, &native, message, sizeof message,
                                         &length)))
            return "00000";
        return reinterpret_cast<char*>(state);
    }
    // Executes the prepared statement with one text parameter sent at execution.
    void ExecuteWithValueAtExecution(const char* value) {
        // The macro gives -100 for length 0, which marks the value as sent later. The indicator is
        // read through its address at SQLExecute, so it must live until then.
        SQLLEN indicator = SQL_LEN_DATA_AT_EXEC(0);
        // The address 1 is not memory to read but a token, which SQLParamData hands back to tell
        // which parameter is wanted.
        ASSERT_EQ(SQLBindParameter(stmt3, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DOUBLE, 15, 0, (SQLPOINTER)1, 0,
                                   &indicator),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLExecute(stmt3), SQL_NEED_DATA);
        SQLPOINTER token = nullptr;
        ASSERT_EQ(SQLParamData(stmt3, &token), SQL_NEED_DATA);
        EXPECT_EQ(token, (SQLPOINTER)1);
        ASSERT_EQ(SQLPutData(stmt3, (SQLPOINTER)value, SQL_NTS), SQL_SUCCESS);
        // The first SQLParamData asked for the value; this second one ends it and runs the
        // statement.
        ASSERT_EQ(SQLParamData(stmt3, &token), SQL_SUCCESS) << State3();
    }

    SQLHENV env3 = SQL_NULL_HENV;
    SQLHDBC dbc3 = SQL_NULL_HDBC;
    SQLHSTMT stmt3 = SQL_NULL_HSTMT;
};

TEST_F(FetchScroll, ParameterisedSelectWithValueAtExecution) {
    ASSERT_EQ(SQLPrepare(stmt3, (SQLCHAR*)"SELECT NAME FROM ROADS WHERE LANES > ? ORDER BY LANES", SQL_NTS),
              SQL_SUCCESS);
    ExecuteWithValueAtExecution("1");
    char name[16] = "";
    SQLLEN length = 0;
    ASSERT_EQ(SQLBindCol(stmt3, 1, SQL_C_CHAR, name, sizeof name, &length), SQL_SUCCESS);
    ASSERT_EQ(SQLFetchScroll(stmt3, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << State3();
    EXPECT_STREQ(name, "Highway 12");

    // With the application's row count and status array.
    SQLULEN fetched = 99;
    SQLUSMALLINT status[1] = {77};
    // The manager keeps these addresses and they are filled by the later SQLFetchScroll calls, so
    // both variables must outlive those.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(stmt3, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(stmt3, SQL_ATTR_ROW_STATUS_PTR, status, 0)));
    ASSERT_EQ(SQLFetchScroll(stmt3, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << State3();
    EXPECT_STREQ(name, "Main      ");
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);

    // HYC00 is what an ODBC 3 application sees for the driver's S1C00. The refusal does not move
    // the cursor, so the next fetch finds the end after two rows.
    EXPECT_EQ(SQLFetchScroll(stmt3, SQL_FETCH_FIRST, 0), SQL_ERROR);
    EXPECT_EQ(State3(), "HYC00");
    EXPECT_EQ(SQLFetchScroll(stmt3, SQL_FETCH_NEXT, 0), SQL_NO_DATA);
    EXPECT_EQ(fetched, 0u);

    // The same statement again with another value.
    ASSERT_EQ(SQLFreeStmt(stmt3, SQL_CLOSE), SQL_SUCCESS);
    // Closing kept the prepared text and the binding of name, so neither is repeated. With 3 in
    // place of 1, LANES > ? leaves only 'Main' with its 4.
    ExecuteWithValueAtExecution("3");
    ASSERT_EQ(SQLFetchScroll(stmt3, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << State3();
    EXPECT_STREQ(name, "Main      ");
    EXPECT_EQ(SQLFetchScroll(stmt3, SQL_FETCH_NEXT, 0), SQL_NO_DATA);
}

}  // namespace
