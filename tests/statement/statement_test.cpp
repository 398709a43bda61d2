// The statement calls through the driver manager: scripts, states, parameters, data at execution, cursor names.
#include <cstring>
#include <string>
#include <vector>

#include "stmt_fixture.h"

using stmttest::Rows;
using stmttest::StatementTest;

namespace {

const std::vector<std::string> ROADS = {
    "CREATE TABLE roads (NAME CHAR(20), LANES DOUBLE)",
    "INSERT INTO roads (NAME, LANES) VALUES ('Main', 2)",
    "INSERT INTO roads (NAME, LANES) VALUES ('Bypass', 4)",
    "INSERT INTO roads (NAME, LANES) VALUES ('Alley', 1)",
};

struct Step {
    const char* Sql;
    SQLRETURN Rc;
    const char* State;  // expected SQLSTATE after a failure
    SQLLEN Count;       // expected SQLRowCount after a success
};

}  // namespace

TEST_F(StatementTest, ScriptGivesCountsAndStates) {
    const Step steps[] = {
        {"CREATE TABLE t (NAME CHAR(10), N DOUBLE)", SQL_SUCCESS, "", -1},
        {"INSERT INTO t (NAME, N) VALUES ('a', 1)", SQL_SUCCESS, "", 1},
        {"INSERT INTO t (NAME, N) VALUES ('b', 2)", SQL_SUCCESS, "", 1},
        {"INSERT INTO t (NAME, N) VALUES ('c', 3)", SQL_SUCCESS, "", 1},
        {"INSERT INTO t (NAME, N) VALUES (NULL, NULL)", SQL_SUCCESS, "", 1},
        {"UPDATE t SET N = 10 WHERE N >= 2", SQL_SUCCESS, "", 2},
        {"DELETE FROM t WHERE NAME = 'zzz'", SQL_SUCCESS, "", 0},
        {"DELETE FROM t WHERE N = 1", SQL_SUCCESS, "", 1},
        {"SELECT NAME FROM t", SQL_SUCCESS, "", -1},
        {"SELEC NAME FROM t", SQL_ERROR, "37000", 0},
        {"SELECT NOPE FROM t", SQL_ERROR, "S0000", 0},
        {"INSERT INTO missing (X) VALUES (1)", SQL_ERROR, "S0000", 0},
        {"DROP TABLE missing", SQL_SUCCESS, "", -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Sql);
        ASSERT_EQ(Exec(step.Sql), step.Rc) << State();
        if (step.Rc == SQL_SUCCESS) {
            EXPECT_EQ(RowCount(), step.Count);
        } else {
            EXPECT_EQ(State(), step.State);
        }
        SQLFreeStmt(Stmt, SQL_CLOSE);
    }
    EXPECT_EQ(Select("SELECT NAME, N FROM t ORDER BY NAME", 2),
              (Rows{{"NULL", "NULL"}, {"b", "10.0"}, {"c", "10.0"}}));
    ASSERT_EQ(Exec("DROP TABLE t"), SQL_SUCCESS) << State();
    EXPECT_EQ(Exec("SELECT NAME FROM t"), SQL_ERROR);
}

TEST_F(StatementTest, PreparedSelectRunsTwiceWithTheSameRows) {
    Script(ROADS);
    ASSERT_EQ(SQLPrepare(Stmt, (SQLCHAR*)"SELECT NAME, LANES FROM roads WHERE LANES > 1 ORDER BY NAME", SQL_NTS),
              SQL_SUCCESS);
    const Rows expected = {{"Bypass", "4.0"}, {"Main", "2.0"}};
    ASSERT_EQ(SQLExecute(Stmt), SQL_SUCCESS) << State();
    EXPECT_EQ(stmttest::ReadRows(Env, Dbc, Stmt, 2), expected);
    // The open result blocks another execution until it is closed; the tree survives the close.
    EXPECT_EQ(SQLExecute(Stmt), SQL_ERROR);
    EXPECT_EQ(State(), "24000");
    ASSERT_EQ(SQLFreeStmt(Stmt, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(Stmt), SQL_SUCCESS) << State();
    EXPECT_EQ(stmttest::ReadRows(Env, Dbc, Stmt, 2), expected);
}

TEST_F(StatementTest, DirectExecutionCannotBeRepeated) {
    Script(ROADS);
    // The manager stops SQLExecute after SQLExecDirect itself; the driver refuses it too.
    using ExecuteFn = SQLRETURN (*)(SQLHSTMT);
    using RowCountFn = SQLRETURN (*)(SQLHSTMT, SQLLEN*);
    using NumParamsFn = SQLRETURN (*)(SQLHSTMT, SQLSMALLINT*);
    auto execute = stmttest::Driver<ExecuteFn>("SQLExecute");
    auto rowCount = stmttest::Driver<RowCountFn>("SQLRowCount");
    auto numParams = stmttest::Driver<NumParamsFn>("SQLNumParams");
    ASSERT_TRUE(execute && rowCount && numParams);
    SQLHSTMT driver = stmttest::DriverStatement(Dbc, Stmt);

    ASSERT_EQ(Exec("DELETE FROM roads WHERE LANES < 3"), SQL_SUCCESS);
    EXPECT_EQ(RowCount(), 2);
    EXPECT_EQ(execute(driver), SQL_ERROR);
    EXPECT_EQ(stmttest::DriverState(driver), "24000");
    SQLSMALLINT markers = -1;
    EXPECT_EQ(numParams(driver, &markers), SQL_ERROR);  // no statement text is left
    EXPECT_EQ(stmttest::DriverState(driver), "24000");

    // A SELECT from SQLExecDirect blocks another until closed, and loses its tree at close.
    ASSERT_EQ(Exec("SELECT NAME FROM roads"), SQL_SUCCESS);
    EXPECT_EQ(Exec("SELECT NAME FROM roads"), SQL_ERROR);
    EXPECT_EQ(State(), "24000");
    ASSERT_EQ(SQLFreeStmt(Stmt, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(execute(driver), SQL_ERROR);
    EXPECT_EQ(stmttest::DriverState(driver), "24000");
    SQLLEN count = 0;
    EXPECT_EQ(rowCount(driver, &count), SQL_SUCCESS);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(Select("SELECT NAME FROM roads", 1), (Rows{{"Bypass"}}));
}

TEST_F(StatementTest, PreparedInsertRunsAgainAndFailedPrepareLeavesNothing) {
    Script({"CREATE TABLE t (NAME CHAR(10))"});
    ASSERT_EQ(SQLPrepare(Stmt, (SQLCHAR*)"INSERT INTO t (NAME) VALUES ('x')", SQL_NTS), SQL_SUCCESS);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(SQLExecute(Stmt), SQL_SUCCESS) << State();
        EXPECT_EQ(RowCount(), 1);
    }
    // The prepared INSERT holds its table open for writing; a reader of the same connection
    // shares it and sees both rows.
    EXPECT_EQ(Select("SELECT NAME FROM t", 1), (Rows{{"x"}, {"x"}}));
    // A failed prepare drops the statement that was there before, and its table with it.
    EXPECT_EQ(SQLPrepare(Stmt, (SQLCHAR*)"INSERT INTO t (NOPE) VALUES ('x')", SQL_NTS), SQL_ERROR);
    EXPECT_EQ(State(), "S0000");
    SQLSMALLINT markers = -1;
    auto numParams = stmttest::Driver<SQLRETURN (*)(SQLHSTMT, SQLSMALLINT*)>("SQLNumParams");
    ASSERT_NE(numParams, nullptr);
    SQLHSTMT driver = stmttest::DriverStatement(Dbc, Stmt);
    EXPECT_EQ(numParams(driver, &markers), SQL_ERROR);
    EXPECT_EQ(stmttest::DriverState(driver), "24000");
    EXPECT_EQ(Select("SELECT NAME FROM t", 1), (Rows{{"x"}, {"x"}}));
}

TEST_F(StatementTest, ParametersOfEveryBoundCType) {
    Script({"CREATE TABLE p (NAME CHAR(20), N DOUBLE)"});
    const char* insert = "INSERT INTO p (NAME, N) VALUES (?, ?)";

    struct Case {
        SQLSMALLINT CType;
        SQLSMALLINT SqlType;
        std::vector<unsigned char> Bytes;
        SQLLEN Length;
        std::string Name;  // as read back from NAME
        std::string N;     // as read back from N
    };
    auto bytesOf = [](const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        return std::vector<unsigned char>(b, b + n);
    };
    int32_t slong = -42;
    int64_t sbig = 9000000000LL;
    double dbl = 2.5;
    unsigned char bit = 1;
    const char16_t wide[] = u"w\u00e9g";  // UTF-16 text becomes UTF-8 bytes
    std::vector<Case> cases = {
        {SQL_C_CHAR, SQL_CHAR, bytesOf("hello", 5), 5, "hello", "7.0"},
        {SQL_C_WCHAR, SQL_WVARCHAR, bytesOf(wide, 6), 6, "w\xc3\xa9g", "8.0"},
        {SQL_C_SLONG, SQL_INTEGER, bytesOf(&slong, 4), 4, "-42", "-42.0"},
        {SQL_C_SBIGINT, SQL_BIGINT, bytesOf(&sbig, 8), 8, "9000000000", "9000000000.0"},
        {SQL_C_DOUBLE, SQL_DOUBLE, bytesOf(&dbl, 8), 8, "2.5", "2.5"},
        {SQL_C_BIT, SQL_BIT, bytesOf(&bit, 1), 1, "1", "1.0"},
        {SQL_C_CHAR, SQL_CHAR, bytesOf("zz", 2), SQL_NULL_DATA, "NULL", "NULL"},
    };
    // Each case binds the same value to both markers; a text case gives N from a second text.
    for (Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<unsigned char> second = c.Bytes;
        SQLLEN secondLength = c.Length;
        SQLSMALLINT secondType = c.CType;
        if (c.CType == SQL_C_CHAR && c.Length != SQL_NULL_DATA) second = bytesOf("7", 1), secondLength = 1;
        if (c.CType == SQL_C_WCHAR) second = bytesOf(u"8", 2), secondLength = 2;
        // The way an ODBC 3 client goes: prepare, count the markers, bind, execute.
        SQLHSTMT stmt = NewStatement();
        ASSERT_EQ(SQLPrepare(stmt, (SQLCHAR*)insert, SQL_NTS), SQL_SUCCESS);
        SQLSMALLINT markers = 0;
        ASSERT_EQ(SQLNumParams(stmt, &markers), SQL_SUCCESS);
        EXPECT_EQ(markers, 2);
        ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, c.CType, c.SqlType, 20, 0, c.Bytes.data(), 0, &c.Length),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, secondType, c.SqlType, 20, 0, second.data(), 0,
                                   &secondLength),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << State(stmt);
        ASSERT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
        Rows rows = Select("SELECT NAME, N FROM p", 2);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{c.Name, c.N}));
        ASSERT_EQ(Exec("DELETE FROM p", NewStatement()), SQL_SUCCESS);
    }
}

TEST_F(StatementTest, ParameterBindingErrors) {
    Script(ROADS);
    // A marker without a binding, and a binding recorded only as output, are both missing.
    ASSERT_EQ(SQLPrepare(Stmt, (SQLCHAR*)"SELECT NAME FROM roads WHERE LANES = ?", SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(Stmt), SQL_ERROR);
    EXPECT_EQ(State(), "07001");
    double lanes = 4;
    SQLLEN length = sizeof lanes;
    ASSERT_EQ(SQLBindParameter(Stmt, 1, SQL_PARAM_OUTPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &lanes, 0, &length),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(Stmt), SQL_ERROR);
    EXPECT_EQ(State(), "07001");

    // SQL_C_DEFAULT takes its C type from the SQL type; types without one are refused.
    EXPECT_EQ(SQLBindParameter(Stmt, 1, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_DATE, 10, 0, &lanes, 0, &length),
              SQL_ERROR);
    EXPECT_EQ(State(), "IM001");
    ASSERT_EQ(SQLBindParameter(Stmt, 1, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_DOUBLE, 15, 0, &lanes, 0, &length),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(Stmt), SQL_SUCCESS) << State();
    EXPECT_EQ(stmttest::ReadRows(Env, Dbc, Stmt, 1), (Rows{{"Bypass"}}));
    SQLFreeStmt(Stmt, SQL_CLOSE);

    // SQL_C_DEFAULT with SQL_INTEGER is a signed 32-bit value.
    int32_t two = 2;
    SQLLEN twoLength = sizeof two;
    ASSERT_EQ(SQLBindParameter(Stmt, 1, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER, 10, 0, &two, 0, &twoLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(Stmt), SQL_SUCCESS) << State();
    EXPECT_EQ(stmttest::ReadRows(Env, Dbc, Stmt, 1), (Rows{{"Main"}}));
    SQLFreeStmt(Stmt, SQL_CLOSE);

    // A value the parameter cannot take fails the execution with the conversion's state.
    char text[] = "abc";
    SQLLEN textLength = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(Stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 3, 0, text, 0, &textLength),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(Stmt), SQL_ERROR);
    EXPECT_EQ(State(), "22005");
}

TEST_F(StatementTest, DataAtExecutionAppendsChunks) {
    Script({"CREATE TABLE d (NAME CHAR(254), N DOUBLE)"});
    ASSERT_EQ(SQLPrepare(Stmt, (SQLCHAR*)"INSERT INTO d (NAME, N) VALUES (?, ?)", SQL_NTS), SQL_SUCCESS);
    char token[] = "name-token";
    SQLLEN atExec = SQL_DATA_AT_EXEC;
    double n = 5;
    SQLLEN nLength = sizeof n;
    ASSERT_EQ(SQLBindParameter(Stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 254, 0, token, 0, &atExec),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(Stmt, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &n, 0, &nLength),
              SQL_SUCCESS);

    // Outside a data-at-execution sequence the driver refuses both calls (the manager stops them first).
    auto putData = stmttest::Driver<SQLRETURN (*)(SQLHSTMT, SQLPOINTER, SQLLEN)>("SQLPutData");
    auto paramData = stmttest::Driver<SQLRETURN (*)(SQLHSTMT, SQLPOINTER*)>("SQLParamData");
    ASSERT_TRUE(putData && paramData);
    SQLHSTMT driver = stmttest::DriverStatement(Dbc, Stmt);
    SQLPOINTER current = nullptr;
    EXPECT_EQ(putData(driver, (SQLPOINTER) "ab", 2), SQL_ERROR);
    EXPECT_EQ(stmttest::DriverState(driver), "24000");
    EXPECT_EQ(paramData(driver, &current), SQL_ERROR);
    EXPECT_EQ(stmttest::DriverState(driver), "24000");

    ASSERT_EQ(SQLExecute(Stmt), SQL_NEED_DATA);
    // Binding while data is owed is refused.
    EXPECT_EQ(SQLBindParameter(Stmt, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &n, 0, &nLength),
              SQL_ERROR);
    ASSERT_EQ(SQLParamData(Stmt, &current), SQL_NEED_DATA);
    EXPECT_EQ(current, static_cast<SQLPOINTER>(token));
    EXPECT_EQ(SQLPutData(Stmt, (SQLPOINTER) "ab", 2), SQL_SUCCESS);
    EXPECT_EQ(SQLPutData(Stmt, (SQLPOINTER) "cd", SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(Stmt, &current), SQL_SUCCESS) << State();
    EXPECT_EQ(RowCount(), 1);
    EXPECT_EQ(paramData(driver, &current), SQL_ERROR);
    EXPECT_EQ(stmttest::DriverState(driver), "24000");

    // Chunks past 255 bytes are cut with a warning; the prepared statement runs again.
    ASSERT_EQ(SQLExecute(Stmt), SQL_NEED_DATA);
    ASSERT_EQ(SQLParamData(Stmt, &current), SQL_NEED_DATA);
    std::string chunk(100, 'x');
    EXPECT_EQ(SQLPutData(Stmt, (SQLPOINTER)chunk.data(), 100), SQL_SUCCESS);
    EXPECT_EQ(SQLPutData(Stmt, (SQLPOINTER)chunk.data(), 100), SQL_SUCCESS);
    EXPECT_EQ(SQLPutData(Stmt, (SQLPOINTER)chunk.data(), 100), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(State(), "01004");
    ASSERT_EQ(SQLParamData(Stmt, &current), SQL_SUCCESS) << State();

    // A chunk the parameter cannot take abandons the execution; the statement stays prepared.
    ASSERT_EQ(SQLBindParameter(Stmt, 2, SQL_PARAM_INPUT, SQL_C_DATE, SQL_DOUBLE, 15, 0, &n, 0, &atExec),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(Stmt), SQL_NEED_DATA);
    ASSERT_EQ(SQLParamData(Stmt, &current), SQL_NEED_DATA);
    EXPECT_EQ(SQLPutData(Stmt, (SQLPOINTER) "ef", 2), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(Stmt, &current), SQL_NEED_DATA);
    EXPECT_EQ(current, static_cast<SQLPOINTER>(&n));
    SQL_DATE_STRUCT date = {2024, 1, 2};
    EXPECT_EQ(SQLPutData(Stmt, &date, sizeof date), SQL_ERROR);
    EXPECT_EQ(State(), "07006");
    EXPECT_EQ(paramData(driver, &current), SQL_ERROR);
    EXPECT_EQ(stmttest::DriverState(driver), "24000");

    ASSERT_EQ(SQLFreeStmt(Stmt, SQL_DROP), SQL_SUCCESS);  // lets readers at the table

    EXPECT_EQ(Select("SELECT NAME, N FROM d ORDER BY NAME", 2),
              (Rows{{"abcd", "5.0"}, {std::string(254, 'x'), "5.0"}}));
}

TEST_F(StatementTest, DirectExecutionWithDataAtExecution) {
    Script({"CREATE TABLE d (NAME CHAR(10))"});
    char token[4] = "";
    SQLLEN atExec = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQLBindParameter(Stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0, token, 0, &atExec),
              SQL_SUCCESS);
    ASSERT_EQ(Exec("INSERT INTO d (NAME) VALUES (?)"), SQL_NEED_DATA);
    SQLPOINTER current = nullptr;
    ASSERT_EQ(SQLParamData(Stmt, &current), SQL_NEED_DATA);
    ASSERT_EQ(SQLPutData(Stmt, (SQLPOINTER) "late", 4), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(Stmt, &current), SQL_SUCCESS) << State();
    EXPECT_EQ(RowCount(), 1);
    // Once run, a directly executed statement is gone, as without data at execution.
    EXPECT_EQ(SQLExecute(Stmt), SQL_ERROR);
    EXPECT_EQ(State(), "24000");

    // Cancelling while data is owed drops a direct statement's tree; nothing was inserted.
    ASSERT_EQ(Exec("INSERT INTO d (NAME) VALUES (?)"), SQL_NEED_DATA);
    ASSERT_EQ(SQLCancel(Stmt), SQL_SUCCESS);
    auto execute = stmttest::Driver<SQLRETURN (*)(SQLHSTMT)>("SQLExecute");
    ASSERT_NE(execute, nullptr);
    SQLHSTMT driver = stmttest::DriverStatement(Dbc, Stmt);
    EXPECT_EQ(execute(driver), SQL_ERROR);
    EXPECT_EQ(stmttest::DriverState(driver), "24000");
    EXPECT_EQ(Select("SELECT NAME FROM d", 1), (Rows{{"late"}}));
}

TEST_F(StatementTest, GeneratedAndChosenCursorNames) {
    Script(ROADS);
    auto nameOf = [](SQLHSTMT stmt) {
        SQLCHAR name[32] = "?";
        SQLSMALLINT length = -1;
        EXPECT_EQ(SQLGetCursorName(stmt, name, sizeof name, &length), SQL_SUCCESS);
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen((char*)name)));
        return std::string((char*)name);
    };
    auto prepare = [](SQLHSTMT stmt, const char* sql) {
        ASSERT_EQ(SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS), SQL_SUCCESS);
    };
    SQLHSTMT a = NewStatement(), b = NewStatement(), c = NewStatement(), d = NewStatement();
    // Only SELECT statements get a generated name.
    prepare(a, "INSERT INTO roads (NAME) VALUES ('x')");
    EXPECT_EQ(nameOf(a), "");
    prepare(a, "SELECT NAME FROM roads");
    prepare(b, "SELECT NAME FROM roads");
    EXPECT_EQ(nameOf(a), "CUR00000");
    EXPECT_EQ(nameOf(b), "CUR00001");
    ASSERT_EQ(SQLFreeStmt(a, SQL_DROP), SQL_SUCCESS);
    prepare(c, "SELECT NAME FROM roads");
    EXPECT_EQ(nameOf(c), "CUR00000");
    // Names compare without regard to case, both when set and when generated.
    EXPECT_EQ(SQLSetCursorName(d, (SQLCHAR*)"cur00001", SQL_NTS), SQL_ERROR);
    EXPECT_EQ(State(d), "3C000");
    ASSERT_EQ(SQLSetCursorName(b, (SQLCHAR*)"cur00001", SQL_NTS), SQL_SUCCESS);  // its own name again
    prepare(d, "SELECT NAME FROM roads");
    EXPECT_EQ(nameOf(d), "CUR00002");
    // A name set before the prepare is kept.
    SQLHSTMT e = NewStatement();
    ASSERT_EQ(SQLSetCursorName(e, (SQLCHAR*)"MINE", SQL_NTS), SQL_SUCCESS);
    prepare(e, "SELECT NAME FROM roads");
    EXPECT_EQ(nameOf(e), "MINE");

    // Lengths: 1 to 18 characters; cbCursor counts when it is not SQL_NTS.
    const struct {
        const char* Name;
        SQLSMALLINT Length;
        SQLRETURN Rc;
    } lengths[] = {
        {"ABCDEFGHIJKLMNOPQR", SQL_NTS, SQL_SUCCESS},
        {"ABCDEFGHIJKLMNOPQRS", SQL_NTS, SQL_ERROR},
        {"", SQL_NTS, SQL_ERROR},
        {"XYZ", 2, SQL_SUCCESS},
        {"XYZ", 0, SQL_ERROR},
    };
    SQLHSTMT f = NewStatement();
    for (const auto& l : lengths) {
        SCOPED_TRACE(l.Name);
        ASSERT_EQ(SQLSetCursorName(f, (SQLCHAR*)l.Name, l.Length), l.Rc);
        if (l.Rc == SQL_ERROR) {
            EXPECT_EQ(State(f), "34000");
        }
    }
    EXPECT_EQ(nameOf(f), "XY");

    // A short buffer cuts the name with a warning and reports the full length.
    SQLCHAR shortName[4];
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLGetCursorName(c, shortName, sizeof shortName, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ((char*)shortName, "CUR");
    EXPECT_EQ(length, 8);
    EXPECT_EQ(State(c), "01004");
}

TEST_F(StatementTest, FixedAnswers) {
    Script(ROADS);
    // SQLMoreResults closes the open result: no further rows, no data.
    ASSERT_EQ(Exec("SELECT NAME FROM roads"), SQL_SUCCESS);
    EXPECT_EQ(SQLMoreResults(Stmt), SQL_NO_DATA_FOUND);
    EXPECT_EQ(Exec("SELECT NAME FROM roads WHERE LANES = 4"), SQL_SUCCESS) << State();
    EXPECT_EQ(SQLCancel(Stmt), SQL_SUCCESS);
    EXPECT_EQ(Exec("DELETE FROM roads WHERE LANES = 4"), SQL_SUCCESS) << State();
    // Nothing is rolled back: the change reached the files when it ran.
    EXPECT_EQ(SQLTransact(Env, Dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(SQLTransact(Env, SQL_NULL_HDBC, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(Select("SELECT NAME FROM roads ORDER BY NAME", 1), (Rows{{"Alley"}, {"Main"}}));
    SQLCHAR out[64];
    SQLINTEGER outLength = 0;
    EXPECT_EQ(SQLNativeSql(Dbc, (SQLCHAR*)"SELECT 1", SQL_NTS, out, sizeof out, &outLength), SQL_ERROR);
}

// A length made with SQL_LEN_DATA_AT_EXEC(n) asks for the value at execution like SQL_DATA_AT_EXEC;
// n is only a hint and does not limit the data.
TEST_F(StatementTest, LengthDataAtExecutionAsksForTheValue) {
    Script({"CREATE TABLE d (NAME CHAR(20), N DOUBLE)"});
    ASSERT_EQ(SQLPrepare(Stmt, (SQLCHAR*)"INSERT INTO d (NAME, N) VALUES (?, ?)", SQL_NTS), SQL_SUCCESS);
    char nameToken[] = "name";
    char numberToken[] = "number";
    SQLLEN nameLength = SQL_LEN_DATA_AT_EXEC(4);
    SQLLEN numberLength = SQL_LEN_DATA_AT_EXEC(0);
    ASSERT_EQ(SQLBindParameter(Stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 20, 0, nameToken, 0, &nameLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(Stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DOUBLE, 15, 0, numberToken, 0,
                               &numberLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(Stmt), SQL_NEED_DATA) << State();
    SQLPOINTER current = nullptr;
    ASSERT_EQ(SQLParamData(Stmt, &current), SQL_NEED_DATA);
    EXPECT_EQ(current, static_cast<SQLPOINTER>(nameToken));
    EXPECT_EQ(SQLPutData(Stmt, (SQLPOINTER) "Harbour Road", SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(Stmt, &current), SQL_NEED_DATA);
    EXPECT_EQ(current, static_cast<SQLPOINTER>(numberToken));
    EXPECT_EQ(SQLPutData(Stmt, (SQLPOINTER) "2.5", 3), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(Stmt, &current), SQL_SUCCESS) << State();
    EXPECT_EQ(RowCount(), 1);
    ASSERT_EQ(SQLFreeStmt(Stmt, SQL_DROP), SQL_SUCCESS);
    Stmt = NewStatement();
    EXPECT_EQ(Select("SELECT NAME, N FROM d", 2), (Rows{{"Harbour Road", "2.5"}}));
}

// After SQLPrepare each marker is described by the value class analysis gave it.
TEST_F(StatementTest, DescribeParamAnswersTheInferredTypes) {
    Script(ROADS);
    SQLUSMALLINT exists = SQL_FALSE;
    ASSERT_EQ(SQLGetFunctions(Dbc, SQL_API_SQLDESCRIBEPARAM, &exists), SQL_SUCCESS);
    EXPECT_EQ(exists, SQL_TRUE);
    ASSERT_EQ(SQLPrepare(Stmt, (SQLCHAR*)"SELECT NAME FROM roads WHERE NAME LIKE ? AND LANES * 2 > ? OR ? = NAME",
                         SQL_NTS),
              SQL_SUCCESS)
        << State();
    struct Expected {
        SQLSMALLINT Type;
        SQLULEN Size;
    } expected[] = {{SQL_VARCHAR, 255}, {SQL_DOUBLE, 15}, {SQL_VARCHAR, 255}};
    for (SQLUSMALLINT ipar = 1; ipar <= 3; ++ipar) {
        SQLSMALLINT type = -99, scale = -99, nullable = -99;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeParam(Stmt, ipar, &type, &size, &scale, &nullable), SQL_SUCCESS) << ipar << State();
        EXPECT_EQ(type, expected[ipar - 1].Type) << ipar;
        EXPECT_EQ(size, expected[ipar - 1].Size) << ipar;
        EXPECT_EQ(scale, 0) << ipar;
        EXPECT_EQ(nullable, SQL_NULLABLE) << ipar;
    }
    SQLSMALLINT type = 0;
    EXPECT_EQ(SQLDescribeParam(Stmt, 4, &type, nullptr, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(State(), "S1002");

    // An INSERT's markers take the class of their columns; without SQL text there is nothing to describe.
    ASSERT_EQ(SQLPrepare(Stmt, (SQLCHAR*)"INSERT INTO roads (LANES, NAME) VALUES (?, ?)", SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLDescribeParam(Stmt, 1, &type, nullptr, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_DOUBLE);
    EXPECT_EQ(SQLDescribeParam(Stmt, 2, &type, nullptr, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_VARCHAR);
    auto describe = stmttest::Driver<SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*,
                                                   SQLSMALLINT*)>("SQLDescribeParam");
    ASSERT_NE(describe, nullptr);
    SQLHSTMT fresh = NewStatement();
    SQLHSTMT driver = stmttest::DriverStatement(Dbc, fresh);
    EXPECT_EQ(describe(driver, 1, &type, nullptr, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(stmttest::DriverState(driver), "24000");
    SQLFreeStmt(fresh, SQL_DROP);
}

// Text longer than a CHAR field is cut at the last whole UTF-8 character, never inside one.
TEST_F(StatementTest, LongTextIsCutAtAWholeCharacter) {
    Script({"CREATE TABLE t (NAME CHAR(6))"});
    struct Case {
        const char* Text;
        const char* Stored;
    } cases[] = {
        // Cut inside a character: the whole character is left out.
        {"Łódź", "Łód"},      // ź would take bytes 6 and 7
        {"abcdeß", "abcde"},  // ß would take bytes 6 and 7
        {"abcd€", "abcd"},    // € would take bytes 5 to 7
        {"abc😀", "abc"},     // a 4-byte character from byte 4
        // Cut between characters: six bytes stay.
        {"Straße", "Straß"},
        {"a😀bcd", "a😀b"},
        {"café au lait", "café"},  // the blank after it is padding
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        ASSERT_EQ(Exec("DELETE FROM t"), SQL_SUCCESS) << State();
        ASSERT_EQ(Exec(std::string("INSERT INTO t (NAME) VALUES ('") + c.Text + "')"), SQL_SUCCESS) << State();
        EXPECT_EQ(Select("SELECT NAME FROM t", 1), (Rows{{c.Stored}}));
    }
}
