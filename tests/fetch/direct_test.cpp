// Fetch, GetData as text both ways, type information, SQLGetInfo and options on the driver itself (loaded with dlopen).
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <set>
#include <string>
#include <vector>

#include "diag_util.h"
#include "driver/handles.h"
#include "driver_lib.h"
#include "odbc_env.h"
#include "table/table.h"
#include "table_files.h"

namespace {

const std::vector<tablefiles::Field> FIELDS = {
    {"NAME", 'C', 12, 0}, {"CODE", 'C', 1, 0}, {"NOTE", 'C', 40, 0}, {"LANES", 'N', 10, 2},
    {"LENGTH", 'F', 19, 4}, {"TOLL", 'L', 1, 0}, {"OPENED", 'D', 8, 0}, {"MEMO", 'M', 10, 0},
};

// Stored texts of each field, cycled through row by row: text with trailing or leading blanks, at
// full width, blank (NULL), with a NUL first or inside; numbers the digits decide and those the
// double does, blank and not a number; every LOGICAL byte, a bad one among them.
const std::vector<std::vector<std::string>> SHAPES = {
    {"Road 1", "  lead", "full width!!", "", std::string("\0xy", 3), std::string("ab\0cd", 5), "Stra\xdf" "e", "t  "},
    {"K", "", "7"},
    {std::string(40, 'n'), "a note with several words in it", "", "x"},
    {"12.50", "-3.25", "", "0.10", "abc", "1.5E3", "-0.00", "7"},
    {"1234.5000", "0.1000", "", "-99.9900", "3.0000", "12345678.1234"},
    {"T", "F", "Y", "N", "?", " ", "X", "1", "0", "t"},
    {"20240131", "", "19991231"},
    {""},
};
const size_t ROWS = 11;

// What one SQLGetData left: its return, its state, the length and the whole buffer.
struct Outcome {
    SQLRETURN Rc;
    std::string State;
    SQLLEN Length;
    std::string Buffer;
    bool operator==(const Outcome& o) const {
        return Rc == o.Rc && State == o.State && Length == o.Length && Buffer == o.Buffer;
    }
};

// One call of a run: the column, the buffer's size, and whether a buffer and a length are given.
struct Call {
    SQLUSMALLINT Column;
    SQLLEN BufferMax;
    bool Buffer;
    bool Length;
};

std::string Describe(const std::vector<Outcome>& outcomes) {
    std::string text;
    for (const Outcome& o : outcomes) {
        text += "[" + std::to_string(o.Rc) + " " + o.State + " " + std::to_string(o.Length) + " '";
        for (char c : o.Buffer) text += c >= ' ' && c < 127 ? std::string(1, c) : "\\" + std::to_string(int(c) & 0xff);
        text += "'] ";
    }
    return text;
}

// One SQLGetData as text, its buffer filled beforehand so that what the call leaves is compared whole.
Outcome GetText(const qrntest::DriverLib& d, SQLHSTMT stmt, const Call& call) {
    std::string buffer(static_cast<size_t>(call.BufferMax) + 4, '#');
    SQLLEN length = -77;
    SQLRETURN rc = d.GetData(stmt, call.Column, SQL_C_CHAR, call.Buffer ? &buffer[0] : nullptr, call.BufferMax,
                             call.Length ? &length : nullptr);
    std::string state = rc == SQL_SUCCESS ? "" : qrntest::PendingState(nullptr, nullptr, stmt, d.Error);
    return {rc, state, length, buffer};
}

// The calls on the current row from a fresh start, read straight or, with `evaluated`, with every
// column evaluated as the driver evaluates any other expression.
std::vector<Outcome> RunCalls(const qrntest::DriverLib& d, SQLHSTMT stmt, const std::vector<Call>& calls,
                              bool evaluated) {
    Statement* s = static_cast<Statement*>(stmt);
    uint16_t count = s->TextSourceCount;
    if (evaluated) s->TextSourceCount = 0;
    s->GetDataColumn = 0;
    s->GetDataOffset = 0;
    std::vector<Outcome> outcomes;
    for (const Call& call : calls) outcomes.push_back(GetText(d, stmt, call));
    s->TextSourceCount = count;
    return outcomes;
}

// Every run of calls on the current row gives the same on both paths; the number of calls compared
// is added to *compared.
void CompareBothPaths(const qrntest::DriverLib& d, SQLHSTMT stmt, SQLUSMALLINT columns, const std::string& where,
                      long* compared) {
    std::vector<std::vector<Call>> runs;
    for (SQLUSMALLINT c = 0; c <= columns + 1; ++c) {
        // Sizes around the longest number texts too, which the driver writes straight into a
        // buffer that holds them and otherwise copies.
        for (SQLLEN size : {0, 1, 2, 4, 12, 18, 19, 23, 24, 300}) runs.push_back({{c, size, true, true}});
        runs.push_back({{c, 10, false, true}, {c, 10, true, false}});
        // Piece after piece, past the end, then another column and back.
        std::vector<Call> pieces(8, Call{c, 4, true, true});
        pieces.push_back({static_cast<SQLUSMALLINT>(c % columns + 1), 3, true, true});
        pieces.push_back({c, 3, true, true});
        runs.push_back(pieces);
    }
    for (const std::vector<Call>& run : runs) {
        std::vector<Outcome> straight = RunCalls(d, stmt, run, false);
        std::vector<Outcome> evaluated = RunCalls(d, stmt, run, true);
        EXPECT_TRUE(straight == evaluated) << where << " column " << run[0].Column << "\n  straight  "
                                           << Describe(straight) << "\n  evaluated " << Describe(evaluated);
        *compared += static_cast<long>(run.size());
    }
}

// Calls the driver's functions through d, so the return codes and SQLSTATEs checked are the
// driver's own. SetUp fills d and allocates an environment and a connection that is not yet
// connected; a test calls Connect or ConnectWithRoads when it needs stmt, which is null until
// then. After a failed call StmtState or ConnState reads the pending state of that handle, and
// Text reads one column of the current row. TearDown frees the environment first and then removes
// the directory the tables were made in.
class Direct : public ::testing::Test {
protected:
    // A failed assertion here skips the test body but TearDown still runs, which is why it has to
    // test env for null.
    void SetUp() override {
        ASSERT_TRUE(odbc_.Ok());
        // Loaded once and kept, as a driver manager keeps it.
        std::string why;
        const qrntest::DriverLib* loaded = qrntest::KeptDriverLib(&why);
        ASSERT_NE(loaded, nullptr) << why;
        d = *loaded;
        dir_ = qrntest::MakeTempDir("qrn-fetch-direct");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(d.AllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(d.AllocConnect(env, &dbc), SQL_SUCCESS);
    }
    void TearDown() override {
        // Releases everything it owns.
        if (env != nullptr) {
            // Neither the statement nor the connection is closed beforehand, so this also checks
            // that the driver accepts freeing an environment with live handles under it.
            EXPECT_EQ(d.FreeEnv(env), SQL_SUCCESS);
        }
        qrntest::RemoveTree(dir_);
    }

    void Connect() {
        // DBQ points the connection at this test's own directory; SQL_DRIVER_NOPROMPT rules out a
        // dialog, which would hang an unattended run.
        std::string in = "DRIVER={QRNODBC};DBQ=" + dir_;
        SQLCHAR out[512];
        SQLSMALLINT outLength = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(d.DriverConnect(dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, out, sizeof out,
                                                  &outLength, SQL_DRIVER_NOPROMPT)));
        ASSERT_EQ(d.AllocStmt(dbc, &stmt), SQL_SUCCESS);
    }
    // A connection with ROADS holding two named rows.
    void ConnectWithRoads() {
        Connect();
        // The VALUES lists hold one value more than the declared columns: after the leading 0,
        // 'Highway 12' goes to NAME and 2 to LANES. 'Highway 12' fills CHAR(10) exactly, while
        // 'Main' is read back with six blanks after it.
        for (const char* sql : {"CREATE TABLE ROADS (NAME CHAR(10), LANES DOUBLE)",
                                "INSERT INTO ROADS VALUES (0, 'Highway 12', 2)",
                                "INSERT INTO ROADS VALUES (0, 'Main', 4)"}) {
            ASSERT_EQ(d.ExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS), SQL_SUCCESS) << sql;
        }
    }
    std::string StmtState() { return State(nullptr, stmt); }
    std::string ConnState() { return State(dbc, nullptr); }
    // The handles came from the driver and mean nothing to the manager, so the driver's own Error
    // is handed over to read the state.
    std::string State(SQLHDBC hdbc, SQLHSTMT hstmt) { return qrntest::PendingState(nullptr, hdbc, hstmt, d.Error); }
    std::string Text(SQLUSMALLINT column) {
        char buffer[64] = "";
        SQLLEN length = 0;
        SQLRETURN rc = d.GetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &length);
        // A failed read becomes text, so the comparison in the test fails and shows the cause:
        // return code -1 with state 24000 gives "<rc -1 24000>". A cut value ends here too, since
        // SQL_SUCCESS_WITH_INFO is not SQL_SUCCESS.
        if (rc != SQL_SUCCESS) return "<rc " + std::to_string(rc) + " " + StmtState() + ">";
        return length == SQL_NULL_DATA ? "<NULL>" : buffer;
    }

    qrntest::OdbcEnv odbc_;
    qrntest::DriverLib d;
    std::string dir_;
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
};

TEST_F(Direct, NoResultSetMeansNoDataAndNoCurrentRow) {
    ConnectWithRoads();
    char buffer[8];
    // Fresh (the inserts left no result set).
    EXPECT_EQ(d.Fetch(stmt), SQL_NO_DATA_FOUND);
    // Without a result set the two calls differ: Fetch reports no data, which is not an error,
    // while GetData fails with 24000, invalid cursor state.
    EXPECT_EQ(d.GetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_ERROR);
    EXPECT_EQ(StmtState(), "24000");
    // Prepared but not executed.
    ASSERT_EQ(d.Prepare(stmt, (SQLCHAR*)"SELECT NAME FROM ROADS", SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(d.Fetch(stmt), SQL_NO_DATA_FOUND);
    // Executed, then closed.
    ASSERT_EQ(d.Execute(stmt), SQL_SUCCESS);
    EXPECT_EQ(d.GetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_ERROR);  // before the first row
    EXPECT_EQ(StmtState(), "24000");
    ASSERT_EQ(d.Fetch(stmt), SQL_SUCCESS);
    // SQL_CLOSE drops the result and its current row but keeps the statement, so the checks below
    // expect the same answers as on a fresh one.
    d.FreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ(d.Fetch(stmt), SQL_NO_DATA_FOUND);
    EXPECT_EQ(d.GetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_ERROR);
    EXPECT_EQ(StmtState(), "24000");
}

TEST_F(Direct, ExtendedFetchOnTheDriverAlone) {
    // The handle is checked before anything else is looked at, so this works without a connection.
    EXPECT_EQ(d.ExtendedFetch(nullptr, SQL_FETCH_NEXT, 0, nullptr, nullptr), SQL_INVALID_HANDLE);
    ConnectWithRoads();
    // 99 is a value the call would not return, so the 0 expected below must have been written even
    // though there was no row.
    SQLULEN count = 99;
    EXPECT_EQ(d.ExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &count, nullptr), SQL_NO_DATA_FOUND);  // no result set
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(d.ExecDirect(stmt, (SQLCHAR*)"SELECT NAME FROM ROADS", SQL_NTS), SQL_SUCCESS);
    // A fetch type ODBC does not define, which the manager would refuse itself.
    EXPECT_EQ(d.ExtendedFetch(stmt, 99, 0, &count, nullptr), SQL_ERROR);
    EXPECT_EQ(StmtState(), "S1C00");
    // Neither the row count nor the status array is required.
    EXPECT_EQ(d.ExtendedFetch(stmt, SQL_FETCH_NEXT, 0, nullptr, nullptr), SQL_SUCCESS);
    // The refused fetch type did not move the cursor: the next fetch still delivers the first row.
    EXPECT_EQ(Text(1), "Highway 12");
    // 77 differs from SQL_ROW_SUCCESS, which is 0, so the check fails if the status is left
    // unwritten. The row count is null here, which shows that one pointer may be given without the
    // other.
    SQLUSMALLINT status[1] = {77};
    EXPECT_EQ(d.ExtendedFetch(stmt, SQL_FETCH_NEXT, 0, nullptr, status), SQL_SUCCESS);
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(Text(1), "Main      ");
    EXPECT_EQ(d.ExtendedFetch(stmt, SQL_FETCH_NEXT, 0, nullptr, nullptr), SQL_NO_DATA_FOUND);
}

TEST_F(Direct, FailedBoundColumnLeavesTheRowCurrent) {
    ConnectWithRoads();
    SQLINTEGER number = 0;
    // 'Highway 12' is no number, so converting it for this binding fails during the fetch with
    // 22005. The row has been reached by then, and GetData can still read the same column as text.
    ASSERT_EQ(d.BindCol(stmt, 1, SQL_C_SLONG, &number, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(d.ExecDirect(stmt, (SQLCHAR*)"SELECT NAME FROM ROADS", SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(d.Fetch(stmt), SQL_ERROR);
    EXPECT_EQ(StmtState(), "22005");
    EXPECT_EQ(Text(1), "Highway 12");
}

TEST_F(Direct, TypeInfoOnABusyStatementKeepsItsResult) {
    Connect();
    ASSERT_EQ(d.GetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS);
    ASSERT_EQ(d.Fetch(stmt), SQL_SUCCESS);
    // The open result has to be closed before the statement can take another. The refusal leaves
    // the cursor on the first type, so the next Fetch reaches the second, DOUBLE.
    EXPECT_EQ(d.GetTypeInfo(stmt, SQL_BIT), SQL_ERROR);
    EXPECT_EQ(StmtState(), "24000");
    ASSERT_EQ(d.Fetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(Text(1), "DOUBLE");
}

TEST_F(Direct, TypeInfoGivesUpPreparedText) {
    ConnectWithRoads();
    ASSERT_EQ(d.Prepare(stmt, (SQLCHAR*)"SELECT NAME FROM ROADS", SQL_NTS), SQL_SUCCESS);
    // Type information replaces what was prepared, with no result open to prevent it. Asking for
    // SQL_CHAR gives a single row, as the Fetch after it shows.
    ASSERT_EQ(d.GetTypeInfo(stmt, SQL_CHAR), SQL_SUCCESS);
    ASSERT_EQ(d.Fetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(Text(1), "CHAR");
    EXPECT_EQ(d.Fetch(stmt), SQL_NO_DATA_FOUND);
    d.FreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ(d.Execute(stmt), SQL_ERROR);  // the text went with the type information
    EXPECT_EQ(StmtState(), "24000");
}

TEST_F(Direct, InfoBeforeConnecting) {
    // SetUp has allocated dbc without connecting it, so the names that depend on a connection are
    // empty strings, while the DBMS name is known anyway.
    struct Case {
        SQLUSMALLINT Type;
        const char* Expected;
    } cases[] = {{SQL_DATABASE_NAME, ""}, {SQL_DATA_SOURCE_NAME, ""}, {SQL_USER_NAME, ""}, {SQL_DBMS_NAME, "Quorin"}};
    for (const Case& c : cases) {
        char buffer[32] = "untouched";
        EXPECT_EQ(d.GetInfo(dbc, c.Type, buffer, sizeof buffer, nullptr), SQL_SUCCESS) << c.Type;
        EXPECT_STREQ(buffer, c.Expected) << c.Type;
    }
    // The types a driver manager answers itself are not the driver's.
    for (SQLUSMALLINT type : {SQL_DRIVER_HDBC, SQL_DRIVER_HENV, SQL_DRIVER_HSTMT, SQL_ODBC_VER, SQL_DRIVER_HLIB}) {
        char buffer[16] = "untouched";
        SQLSMALLINT length = -1;
        // A refused type must leave the length alone: it is still -1 afterwards.
        EXPECT_EQ(d.GetInfo(dbc, type, buffer, sizeof buffer, &length), SQL_ERROR) << type;
        EXPECT_EQ(ConnState(), "IM001") << type;
        EXPECT_EQ(length, -1);
    }
}

TEST_F(Direct, FunctionsOfTheDriverAlone) {
    std::set<int> expected;
    // These are the SQL_API_ numbers. The gap at 22 is SQLSetParam, asked for singly at the end of
    // the test; the set comes to 21 + 1 + 15 + 5 = 42 functions.
    for (int f = 1; f <= 21; ++f) expected.insert(f);
    expected.insert(23);
    for (int f = 40; f <= 54; ++f) expected.insert(f);
    expected.insert({58, 59, 61, 63, 72});
    SQLUSMALLINT all[100];
    // 7 is neither SQL_TRUE nor SQL_FALSE, so an entry the driver skips is found below, entry 0
    // included.
    for (SQLUSMALLINT& flag : all) flag = 7;
    ASSERT_EQ(d.GetFunctions(dbc, SQL_API_ALL_FUNCTIONS, all), SQL_SUCCESS);
    std::set<int> reported;
    for (int f = 0; f < 100; ++f) {
        EXPECT_TRUE(all[f] == SQL_TRUE || all[f] == SQL_FALSE) << f;
        if (all[f] == SQL_TRUE) reported.insert(f);
    }
    EXPECT_EQ(reported, expected);
    SQLUSMALLINT exists = 7;
    EXPECT_EQ(d.GetFunctions(dbc, SQL_API_SQLSETPARAM, &exists), SQL_SUCCESS);
    EXPECT_EQ(exists, SQL_FALSE);
}

TEST_F(Direct, OptionsTheManagerWouldKeep) {
    Connect();
    // State also decides the expected return code: "00000" means SQL_SUCCESS and another state
    // SQL_ERROR. The last value is 0x100000001, whose low half is 1, SQL_AUTOCOMMIT_ON; taken
    // whole it would match no defined autocommit value.
    struct Set {
        SQLUSMALLINT Option;
        SQLULEN Value;
        const char* State;
    } sets[] = {
        {SQL_LOGIN_TIMEOUT, 0, "00000"},      {SQL_LOGIN_TIMEOUT, 15, "S1C00"},
        {SQL_OPT_TRACE, SQL_OPT_TRACE_OFF, "00000"}, {SQL_OPT_TRACE, SQL_OPT_TRACE_ON, "S1C00"},
        {SQL_ODBC_CURSORS, 0, "00000"},       {SQL_ODBC_CURSORS, SQL_CUR_USE_ODBC, "S1C00"},
        {SQL_TRANSLATE_DLL, 0, "00000"},      {SQL_OPT_TRACEFILE, 0, "S1C00"},
        {SQL_QUIET_MODE, 0, "S1C00"},         {SQL_ACCESS_MODE, 12345, "00000"},
        // Only the low 32 bits of the value count.
        {SQL_AUTOCOMMIT, (SQLULEN{1} << 32) | SQL_AUTOCOMMIT_ON, "00000"},
    };
    for (const Set& s : sets) {
        SQLRETURN rc = d.SetConnectOption(dbc, s.Option, s.Value);
        EXPECT_EQ(rc, std::string(s.State) == "00000" ? SQL_SUCCESS : SQL_ERROR) << s.Option;
        EXPECT_EQ(ConnState(), s.State) << s.Option;
    }
    SQLUINTEGER number = 0xFFFFFFFF;
    for (SQLUSMALLINT option : {SQL_LOGIN_TIMEOUT, SQL_OPT_TRACE, SQL_ODBC_CURSORS}) {
        // Reset for each option, or the 0 left by the one before would pass for an answer.
        number = 0xFFFFFFFF;
        EXPECT_EQ(d.GetConnectOption(dbc, option, &number), SQL_SUCCESS) << option;
        EXPECT_EQ(number, 0u) << option;
    }
    for (SQLUSMALLINT option : {SQL_TRANSLATE_DLL, SQL_OPT_TRACEFILE}) {
        // These two options are strings, so the answer is an empty text written over "xyz" and not
        // a number.
        char text[8] = "xyz";
        EXPECT_EQ(d.GetConnectOption(dbc, option, text), SQL_SUCCESS) << option;
        EXPECT_STREQ(text, "") << option;
    }
    // Statement options are no connection answers.
    EXPECT_EQ(d.GetConnectOption(dbc, SQL_QUERY_TIMEOUT, &number), SQL_ERROR);
    EXPECT_EQ(ConnState(), "S1C00");

    number = 0xFFFFFFFF;
    // No result is open, so the row number is 0. The option can be read but not set, as the next
    // call shows.
    EXPECT_EQ(d.GetStmtOption(stmt, SQL_ROW_NUMBER, &number), SQL_SUCCESS);
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(d.SetStmtOption(stmt, SQL_ROW_NUMBER, 0), SQL_ERROR);
    EXPECT_EQ(StmtState(), "S1C00");
    EXPECT_EQ(d.GetStmtOption(stmt, SQL_LOGIN_TIMEOUT, &number), SQL_ERROR);
    EXPECT_EQ(StmtState(), "S1C00");
}

// SQLGetData as text of a SELECT's bare columns, read straight from the current row, against the
// same columns evaluated as expressions: every field type and stored shape, every buffer size,
// piece after piece, NULLs, failures and the position after the last row.
TEST_F(Direct, BareColumnsReadStraightGiveWhatTheirEvaluationGives) {
    std::vector<std::vector<std::string>> table(ROWS);
    for (size_t r = 0; r < ROWS; ++r)
        for (const std::vector<std::string>& shapes : SHAPES) table[r].push_back(shapes[r % shapes.size()]);
    tablefiles::WriteFile(dir_ + "/SHAPES.DBF", tablefiles::DbfBytes(FIELDS, table));
    tablefiles::WriteGeometryPair(dir_, "SHAPES", ROWS);
    Connect();
    ASSERT_EQ(d.ExecDirect(stmt, (SQLCHAR*)"SELECT * FROM SHAPES", SQL_NTS), SQL_SUCCESS);
    const SQLUSMALLINT columns = static_cast<SQLUSMALLINT>(FIELDS.size() + 1);
    // Every column of the list is one the driver reads straight, so both paths are compared.
    Statement* s = static_cast<Statement*>(stmt);
    ASSERT_EQ(s->TextSourceCount, columns);
    for (SQLUSMALLINT c = 0; c < columns; ++c) EXPECT_NE(s->TextSources[c].Cursor, nullptr) << c;

    long compared = 0, nulls = 0, failures = 0;
    size_t rows = 0;
    SQLRETURN rc;
    while ((rc = d.Fetch(stmt)) == SQL_SUCCESS) {
        ++rows;
        CompareBothPaths(d, stmt, columns, "row " + std::to_string(rows), &compared);
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            Outcome o = RunCalls(d, stmt, {{c, 300, true, true}}, false)[0];
            if (o.Rc == SQL_ERROR) {
                ++failures;
            } else if (o.Length == SQL_NULL_DATA) {
                ++nulls;
            }
        }
    }
    EXPECT_EQ(rc, SQL_NO_DATA_FOUND);
    EXPECT_EQ(rows, ROWS);
    // With the reads at their end no row is current: both paths answer alike there too.
    CompareBothPaths(d, stmt, columns, "after the last row", &compared);
    // The shapes came up: NULLs of every kind and values that cannot be read.
    EXPECT_GT(nulls, 10);
    EXPECT_GT(failures, 1);
    EXPECT_GT(compared, 2000);
}

}  // namespace
