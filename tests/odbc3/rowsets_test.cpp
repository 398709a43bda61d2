// Rowsets of the Unicode driver through the driver manager: every scroll direction of a static
// cursor including past either end, block fetches with column-wise and row-wise binding and a
// status per row, and parameter arrays whose failing set leaves the others to run.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "odbc_env.h"

namespace {

// Reads only the first diagnostic record, as a five-character SQLSTATE, and gives "none" when the
// handle has no record. Call it straight after the call under test: the next ODBC call on the same
// handle replaces its records.
std::string State(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT length = 0;
    // A message longer than the buffer makes the call return SQL_SUCCESS_WITH_INFO, which is
    // accepted because the state itself is still complete.
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length))) return "none";
    return reinterpret_cast<char*>(state);
}

// Needs text ending in NUL. Every unit outside ASCII becomes '?', so a surrogate pair gives two of
// them; the names in table T are plain ASCII and pass unchanged.
std::string Narrow(const SQLWCHAR* text) {
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
    return out;
}

// Rows of table T: N = 1..10 and NAME = "x<N>" for every fourth row from 2, else N * 137 as text.
std::string NameOf(int n) { return n % 4 == 2 ? "x" + std::to_string(n) : std::to_string(n * 137); }

// A database of real table files and an ODBC 3 connection to it through the Unicode driver.
class Rowsets : public ::testing::Test {
protected:
    // A fatal failure in here, also one inside Exec, keeps the test body from running, but
    // TearDown still runs, so it may meet handles that were never allocated.
    void SetUp() override {
        // Created before the first ODBC handle and released as the last thing in TearDown, so it
        // spans every ODBC call of the test.
        odbc_.reset(new qrntest::OdbcEnv());
        directory_ = qrntest::MakeTempDir("qrn-rowsets");
        ASSERT_TRUE(odbc_->Ok());
        ASSERT_FALSE(directory_.empty());

        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        // The version has to be declared before a connection can be allocated on the environment.
        // It is an integer carried in the pointer argument, not an address.
        ASSERT_EQ(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
        std::string connect = "DRIVER={QRNODBC Unicode};DBQ=" + directory_ + ";";
        // With SQL_DRIVER_NOPROMPT the string must be enough by itself, as no dialog may ask for
        // the rest. A connection that comes with information is accepted.
        SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << State(SQL_HANDLE_DBC, dbc_);
        Exec("CREATE TABLE T (N DOUBLE, NAME CHAR(12))");
        // The insertion order matters: tests that select without ORDER BY expect N to come back as
        // 1 to 10. The names run "137", "x2", "411", "548", "685", "x6", "959", "1096", "1233",
        // "x10".
        for (int n = 1; n <= 10; ++n)
            Exec("INSERT INTO T (N, NAME) VALUES (" + std::to_string(n) + ", '" + NameOf(n) + "')");
        // Left empty here; the parameter array test fills it and depends on starting with no rows.
        Exec("CREATE TABLE P (N DOUBLE, NAME CHAR(8))");
    }

    // Releases in the reverse order of creation: statements before their connection, the
    // connection before its environment, and the table files only after the disconnect.
    void TearDown() override {
        for (SQLHSTMT stmt : statements_) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc_) {
            SQLDisconnect(dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
        qrntest::RemoveTree(directory_);
        odbc_.reset();
    }

    // The cursor type is set here because it must be known before the statement is executed. The
    // checks are EXPECT since gtest's ASSERT macros cannot be used in a function that returns a
    // value. The handle is listed for TearDown, so a test need not free it.
    SQLHSTMT NewStatement(SQLULEN cursorType = SQL_CURSOR_FORWARD_ONLY) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), SQL_SUCCESS);
        statements_.push_back(stmt);
        EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursorType), 0),
                  SQL_SUCCESS);
        return stmt;
    }

    // Frees a statement ahead of TearDown, for tests where an open statement would get in the way
    // of the next one. The handle must come from NewStatement and not have been dropped before;
    // taking it off the list first keeps TearDown from freeing it a second time.
    void Drop(SQLHSTMT stmt) {
        statements_.erase(std::find(statements_.begin(), statements_.end(), stmt));
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    }

    // Each call uses a statement of its own, which is closed here but freed only in TearDown. The
    // ASSERT leaves just this function: the failure is recorded and the calling test goes on.
    void Exec(const std::string& sql) {
        SQLHSTMT stmt = NewStatement();
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << State(SQL_HANDLE_STMT, stmt);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }

    // Demands plain SQL_SUCCESS, so a warning at execution also counts as a failure. The cursor is
    // left before the first row, with nothing bound or fetched.
    SQLHSTMT Query(const std::string& sql, SQLULEN cursorType) {
        SQLHSTMT stmt = NewStatement(cursorType);
        EXPECT_EQ(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_SUCCESS) << sql;
        return stmt;
    }

    // For attributes whose value is an integer carried in the pointer argument. A failing ASSERT
    // returns from this helper only, not from the test.
    static void SetAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLULEN value) {
        ASSERT_EQ(SQLSetStmtAttr(stmt, attribute, reinterpret_cast<SQLPOINTER>(value), 0), SQL_SUCCESS);
    }
    // For attributes that hold an address. The driver reads or writes through it at later fetches
    // or executions, so the variable must live until the last of them.
    static void SetPointer(SQLHSTMT stmt, SQLINTEGER attribute, void* pointer) {
        ASSERT_EQ(SQLSetStmtAttr(stmt, attribute, pointer, 0), SQL_SUCCESS);
    }

    // The values of a column read back in order from table P.
    std::vector<std::string> Column(const std::string& sql) {
        SQLHSTMT stmt = Query(sql, SQL_CURSOR_FORWARD_ONLY);
        std::vector<std::string> values;
        // Anything but plain SQL_SUCCESS ends the loop, so a problem while fetching shows up as a
        // list shorter than the caller expects.
        while (SQLFetch(stmt) == SQL_SUCCESS) {
            char text[64] = {};
            SQLLEN length = 0;
            EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS);
            // The length is the only sign of a null value; the buffer alone would look like an
            // empty string.
            std::string value = length == SQL_NULL_DATA ? "NULL" : text;
            // Takes off the blank padding of CHAR columns, "one     " becoming "one". For a value
            // of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
            // text is erased.
            values.push_back(value.erase(value.find_last_not_of(' ') + 1));
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return values;
    }

    std::unique_ptr<qrntest::OdbcEnv> odbc_;
    std::string directory_;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    // Statements that TearDown still has to free; NewStatement adds to the list and Drop takes
    // away.
    std::vector<SQLHSTMT> statements_;
};

// The rowset a fetch returned: its rows' N values (0 for a row without one) with their statuses,
// as "3 4 5" or "9 10 -" (the dash a SQL_ROW_NOROW), after the return code and any SQLSTATE.
struct RowsetBuffers {
    // Ten rows are not a multiple of three, so the tests meet both full and short rowsets.
    static const int SIZE = 3;
    SQLINTEGER N[SIZE];
    SQLLEN NLength[SIZE];
    // Starts at a count no rowset of three can have. If the first fetch failed to write it, even a
    // "no data" result would read "no data, fetched 99".
    SQLULEN Fetched = 99;
    SQLUSMALLINT Status[SIZE];

    // Hands the driver the addresses of this object's own members, so the object must stay in
    // place and alive for as long as the statement is fetched from. No bind type is set, which
    // leaves the default column-wise layout: one array per column.
    void Bind(SQLHSTMT stmt) {
        ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, N, 0, NLength), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SIZE), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &Fetched, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, Status, 0), SQL_SUCCESS);
    }

    // Folds everything a fetch reports into one string, so that a table of steps can compare
    // return code, state, values, statuses and count at once. A full rowset reads "4 5 6", one
    // with a warning "01S06:1 2 3".
    std::string Fetch(SQLHSTMT stmt, SQLSMALLINT orientation, SQLLEN offset) {
        // Marks the buffers before each fetch, so nothing left by the previous rowset can pass for
        // a new result. 77 is no ODBC row status, so an entry the driver skips is printed as
        // "status 77".
        for (int i = 0; i < SIZE; ++i) {
            N[i] = 0;
            Status[i] = 77;
        }
        SQLRETURN rc = SQLFetchScroll(stmt, orientation, offset);
        // Without a rowset the arrays mean nothing, so only the count is looked at, and it must
        // have been set to 0.
        if (rc == SQL_NO_DATA) return Fetched == 0 ? "no data" : "no data, fetched " + std::to_string(Fetched);
        std::string out = rc == SQL_SUCCESS ? "" : rc == SQL_SUCCESS_WITH_INFO ? State(SQL_HANDLE_STMT, stmt) + ":"
                                                                              : "rc " + std::to_string(rc) + " " + State(SQL_HANDLE_STMT, stmt) + ":";
        for (int i = 0; i < SIZE; ++i) {
            if (i) out += " ";
            if (Status[i] == SQL_ROW_NOROW) out += "-";
            else if (Status[i] == SQL_ROW_SUCCESS) out += std::to_string(N[i]);
            else out += "status " + std::to_string(Status[i]);
        }
        // Cross-checks the count against the statuses: "9 10 -" has one SQL_ROW_NOROW, so the
        // count must be 3 - 1 = 2. A mismatch is added to the text and so fails the comparison.
        if (Fetched != static_cast<SQLULEN>(SIZE - std::count(Status, Status + SIZE, SQL_ROW_NOROW)))
            out += " (fetched " + std::to_string(Fetched) + ")";
        return out;
    }
};

TEST_F(Rowsets, StaticCursorScrollsEveryWayIncludingPastEitherEnd) {
    struct Step {
        SQLSMALLINT Orientation;
        SQLLEN Offset;
        const char* Expected;
    };
    // The steps depend on each other, as each starts where the one before left the cursor. From
    // rowset 1, NEXT starts at 1 + 3 = 4, RELATIVE 4 at 8, and the next NEXT would start at 11,
    // past row 10. A negative ABSOLUTE counts from the end: -2 starts at 10 - 2 + 1 = 9. PRIOR
    // from row 2 would start at -1, so it is moved to row 1 with state 01S06. Inserting or
    // removing a step changes what the later ones should expect.
    const Step steps[] = {
        {SQL_FETCH_PRIOR, 0, "no data"},  // before the start
        {SQL_FETCH_NEXT, 0, "1 2 3"},
        {SQL_FETCH_NEXT, 0, "4 5 6"},
        {SQL_FETCH_RELATIVE, 4, "8 9 10"},
        {SQL_FETCH_NEXT, 0, "no data"},  // after the end
        {SQL_FETCH_NEXT, 0, "no data"},
        {SQL_FETCH_PRIOR, 0, "8 9 10"},
        {SQL_FETCH_PRIOR, 0, "5 6 7"},
        {SQL_FETCH_RELATIVE, -3, "2 3 4"},
        {SQL_FETCH_PRIOR, 0, "01S06:1 2 3"},  // would start before row 1
        {SQL_FETCH_PRIOR, 0, "no data"},
        {SQL_FETCH_RELATIVE, 9, "9 10 -"},  // from before the start, as ABSOLUTE
        {SQL_FETCH_RELATIVE, 2, "no data"},
        {SQL_FETCH_RELATIVE, -1, "10 - -"},  // from after the end, as ABSOLUTE
        {SQL_FETCH_FIRST, 0, "1 2 3"},
        {SQL_FETCH_LAST, 0, "8 9 10"},
        {SQL_FETCH_ABSOLUTE, 2, "2 3 4"},
        {SQL_FETCH_ABSOLUTE, -2, "9 10 -"},
        {SQL_FETCH_ABSOLUTE, -10, "1 2 3"},
        {SQL_FETCH_ABSOLUTE, -14, "no data"},
        {SQL_FETCH_ABSOLUTE, 11, "no data"},
        {SQL_FETCH_ABSOLUTE, 0, "no data"},
        {SQL_FETCH_RELATIVE, 0, "no data"},
        {SQL_FETCH_ABSOLUTE, 10, "10 - -"},
        {SQL_FETCH_RELATIVE, 0, "10 - -"},
    };
    // Sorted the other way round and read back by N: the rows come in the sorted order.
    for (const char* sql : {"SELECT N FROM T", "SELECT 11 - N FROM T ORDER BY N DESC"}) {
        // A new statement for each query starts before the first row, as the first step needs. In
        // the second query N = 10 comes first and gives 11 - 10 = 1, so both queries yield 1 to 10
        // and share one table of steps.
        SQLHSTMT stmt = Query(sql, SQL_CURSOR_STATIC);
        RowsetBuffers rowset;
        rowset.Bind(stmt);
        for (const Step& step : steps)
            EXPECT_EQ(rowset.Fetch(stmt, step.Orientation, step.Offset), step.Expected)
                << sql << ": orientation " << step.Orientation << " offset " << step.Offset;
    }
}

// The row array size stays at its default of one, which is what lets SQLGetData read the row the
// scroll landed on.
TEST_F(Rowsets, SingleRowScrollReadsTheCurrentRowWithGetData) {
    SQLHSTMT stmt = Query("SELECT NAME, N FROM T WHERE N > 2 ORDER BY NAME", SQL_CURSOR_STATIC);
    std::vector<std::string> sorted;
    for (int n = 3; n <= 10; ++n) sorted.push_back(NameOf(n));
    // Names compare as text, not as numbers: "1096", "1233", "411", "548", "685", "959", "x10",
    // "x6". So the last row is "x6", for N = 6, and not the row with the highest N.
    std::sort(sorted.begin(), sorted.end());
    struct Step {
        SQLSMALLINT Orientation;
        SQLLEN Offset;
        int Row;  // 1-based in the sorted rows; 0 = no row
    };
    // Both ends are crossed and left again: PRIOR from row 1 goes before the start and NEXT then
    // returns to row 1, while NEXT from row 8 goes past the end and FIRST comes back.
    const Step steps[] = {{SQL_FETCH_LAST, 0, 8},     {SQL_FETCH_PRIOR, 0, 7}, {SQL_FETCH_ABSOLUTE, 3, 3},
                          {SQL_FETCH_RELATIVE, -2, 1}, {SQL_FETCH_PRIOR, 0, 0}, {SQL_FETCH_NEXT, 0, 1},
                          {SQL_FETCH_ABSOLUTE, -1, 8}, {SQL_FETCH_NEXT, 0, 0},  {SQL_FETCH_FIRST, 0, 1}};
    for (const Step& step : steps) {
        SQLRETURN rc = SQLFetchScroll(stmt, step.Orientation, step.Offset);
        SQLWCHAR name[16] = {};
        SQLLEN length = 0;
        // Called even when the fetch found no row, because reading without a current row must
        // itself be refused. The length passed is in bytes; twelve characters and the NUL fit in
        // the sixteen units.
        SQLRETURN got = SQLGetData(stmt, 1, SQL_C_WCHAR, name, sizeof name, &length);
        SQLULEN number = 0;
        SQLRETURN numbered = SQLGetStmtAttr(stmt, SQL_ATTR_ROW_NUMBER, &number, 0, nullptr);
        if (step.Row == 0) {
            EXPECT_EQ(rc, SQL_NO_DATA) << step.Orientation;
            EXPECT_EQ(got, SQL_ERROR);
            // State sees the records of the latest call on the handle, which here is the row
            // number query and not SQLGetData. Reordering the calls above would change which of
            // them this line checks.
            EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "24000");
            continue;
        }
        ASSERT_EQ(rc, SQL_SUCCESS) << step.Orientation;
        ASSERT_EQ(got, SQL_SUCCESS);
        std::string value = Narrow(name);
        // The expected list holds unpadded names and is indexed from 0, while step rows count from
        // 1.
        EXPECT_EQ(value.erase(value.find_last_not_of(' ') + 1), sorted[step.Row - 1]) << step.Orientation;
        EXPECT_EQ(numbered, SQL_SUCCESS);
        EXPECT_EQ(number, static_cast<SQLULEN>(step.Row)) << step.Orientation;
    }
}

TEST_F(Rowsets, ForwardOnlyCursorMovesOnlyForward) {
    SQLHSTMT stmt = Query("SELECT N FROM T", SQL_CURSOR_FORWARD_ONLY);
    // Each refused direction must also leave the cursor where it was: the first NEXT after this
    // loop still has to read row 1.
    for (SQLSMALLINT orientation : {SQL_FETCH_PRIOR, SQL_FETCH_FIRST, SQL_FETCH_LAST, SQL_FETCH_ABSOLUTE,
                                    SQL_FETCH_RELATIVE, SQL_FETCH_BOOKMARK}) {
        EXPECT_EQ(SQLFetchScroll(stmt, orientation, 1), SQL_ERROR) << orientation;
        EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "HY106") << orientation;
    }
    SQLINTEGER n = 0;
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &n, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(n, 1);
    // SQLFetch and SQLFetchScroll move the same cursor, so after NEXT has read row 1 this reads
    // row 2.
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(n, 2);

    // No cursor keeps bookmarks; a keyset-driven one is served by the static cursor.
    SQLHSTMT scrolled = Query("SELECT N FROM T", SQL_CURSOR_STATIC);
    EXPECT_EQ(SQLFetchScroll(scrolled, SQL_FETCH_BOOKMARK, 0), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, scrolled), "HY106");
    SQLHSTMT keyset = NewStatement();
    // Set by hand and not through NewStatement, which insists on plain SQL_SUCCESS. Here the
    // driver puts another cursor type in place of the requested one and says so with 01S02.
    EXPECT_EQ(SQLSetStmtAttr(keyset, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_KEYSET_DRIVEN), 0),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(State(SQL_HANDLE_STMT, keyset), "01S02");
    ASSERT_EQ(SQLExecDirect(keyset, (SQLCHAR*)"SELECT N FROM T", SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(keyset, 1, SQL_C_SLONG, &n, 0, nullptr), SQL_SUCCESS);
    // Jumping to the last row shows that the substituted cursor really scrolls, which a
    // forward-only one would refuse.
    ASSERT_EQ(SQLFetchScroll(keyset, SQL_FETCH_LAST, 0), SQL_SUCCESS);
    EXPECT_EQ(n, 10);

    // A catalog result is read forward only, whatever the cursor type.
    SQLHSTMT tables = NewStatement(SQL_CURSOR_STATIC);
    ASSERT_EQ(SQLTables(tables, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLFetchScroll(tables, SQL_FETCH_LAST, 0), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, tables), "HYC00");
    // The refused scroll must not spoil the result: reading forward still works on the same
    // statement.
    EXPECT_EQ(SQLFetchScroll(tables, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
}

TEST_F(Rowsets, ExtendedFetchScrollsWithItsOwnCountAndStatuses) {
    SQLHSTMT stmt = Query("SELECT N FROM T", SQL_CURSOR_STATIC);
    SQLINTEGER numbers[2] = {};
    SQLULEN count = 0;
    SQLUSMALLINT status[2] = {};
    // Two rows per rowset for SQLExtendedFetch, which takes its count and statuses as arguments
    // instead of through statement attributes. LAST therefore starts at row 9.
    SetAttr(stmt, SQL_ROWSET_SIZE, 2);
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, numbers, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_LAST, 0, &count, status), SQL_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(numbers[0], 9);
    EXPECT_EQ(numbers[1], 10);
    // One row from the end is row 10, so the rowset is short: one row counted and its second
    // status SQL_ROW_NOROW. The NEXT that follows would start at 10 + 2 = 12 and finds no data.
    ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_ABSOLUTE, -1, &count, status), SQL_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(numbers[0], 10);
    EXPECT_EQ(status[1], SQL_ROW_NOROW);
    EXPECT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &count, status), SQL_NO_DATA);

    // SQL_ROWSET_SIZE is SQLExtendedFetch's alone: SQLFetchScroll keeps its row array of one row.
    SQLULEN size = 0;
    ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(size, 1u);
    ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ROWSET_SIZE, &size, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(size, 2u);
    // A second statement is needed, because ODBC does not let SQLFetchScroll follow
    // SQLExtendedFetch on the same open cursor.
    SQLHSTMT scroll = Query("SELECT N FROM T", SQL_CURSOR_STATIC);
    SetAttr(scroll, SQL_ROWSET_SIZE, 2);
    SetPointer(scroll, SQL_ATTR_ROWS_FETCHED_PTR, &count);
    // A marker in the second element: if the rowset size of 2 leaked into SQLFetchScroll, LAST
    // would start at row 9 and overwrite it with 10.
    numbers[1] = -1;
    ASSERT_EQ(SQLBindCol(scroll, 1, SQL_C_SLONG, numbers, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLFetchScroll(scroll, SQL_FETCH_LAST, 0), SQL_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(numbers[0], 10);
    EXPECT_EQ(numbers[1], -1);
}

TEST_F(Rowsets, CursorAnswersMatchWhatIsImplemented) {
    // Suits only information types answered as a 32-bit integer. On failure it returns 0 and names
    // the type in the message.
    auto info = [&](SQLUSMALLINT type) {
        SQLUINTEGER value = 0;
        EXPECT_EQ(SQLGetInfo(dbc_, type, &value, sizeof value, nullptr), SQL_SUCCESS) << type;
        return value;
    };
    // These answers must change together with the driver's cursors: the scrolling tests above
    // exercise what is claimed here.
    EXPECT_EQ(info(SQL_SCROLL_OPTIONS), static_cast<SQLUINTEGER>(SQL_SO_FORWARD_ONLY | SQL_SO_STATIC));
    EXPECT_EQ(info(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1), static_cast<SQLUINTEGER>(SQL_CA1_NEXT));
    // Three bits cover six directions: in ODBC 3, ABSOLUTE also stands for FIRST and LAST, and
    // RELATIVE for PRIOR. The older SQL_FETCH_DIRECTION below has one bit for each.
    EXPECT_EQ(info(SQL_STATIC_CURSOR_ATTRIBUTES1),
              static_cast<SQLUINTEGER>(SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE));
    // Zero although a request for a keyset-driven cursor is accepted, since such a request ends up
    // with the static cursor.
    EXPECT_EQ(info(SQL_KEYSET_CURSOR_ATTRIBUTES1), 0u);
    EXPECT_EQ(info(SQL_DYNAMIC_CURSOR_ATTRIBUTES1), 0u);
    EXPECT_EQ(info(SQL_FETCH_DIRECTION),
              static_cast<SQLUINTEGER>(SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST |
                                       SQL_FD_FETCH_PRIOR | SQL_FD_FETCH_ABSOLUTE | SQL_FD_FETCH_RELATIVE));
    EXPECT_EQ(info(SQL_GETDATA_EXTENSIONS) & SQL_GD_BLOCK, 0u);  // SQLGetData needs a rowset of one row
    // One row count for the whole array and, in the next answer, no arrays for a SELECT; the
    // parameter array test checks both by running them.
    EXPECT_EQ(info(SQL_PARAM_ARRAY_ROW_COUNTS), static_cast<SQLUINTEGER>(SQL_PARC_NO_BATCH));
    EXPECT_EQ(info(SQL_PARAM_ARRAY_SELECTS), static_cast<SQLUINTEGER>(SQL_PAS_NO_SELECT));
    for (SQLUSMALLINT function : {SQL_API_SQLFETCHSCROLL, SQL_API_SQLEXTENDEDFETCH, SQL_API_SQLFETCH}) {
        SQLUSMALLINT supported = 0;
        EXPECT_EQ(SQLGetFunctions(dbc_, function, &supported), SQL_SUCCESS);
        EXPECT_EQ(supported, SQL_TRUE) << function;
    }
}

TEST_F(Rowsets, BlockFetchWithEitherBindingAndShortLastRowset) {
    // Row-wise: one structure a row; the bind offset moves the rowset one structure into the array.
    struct Row {
        SQLINTEGER N;
        SQLLEN NLength;
        // Twelve characters of the CHAR(12) column and the NUL.
        SQLWCHAR Name[13];
        SQLLEN NameLength;
    };
    // Ten rows in blocks of four give 4, 4 and 2 rows. A bar closes each rowset and a dash stands
    // for a position without a row, so every rowset adds exactly five entries.
    const std::vector<std::string> expected = {"1", "2", "3", "4", "|", "5", "6", "7", "8", "|", "9", "10", "-", "-", "|"};
    for (SQLULEN cursorType : {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC}) {
        for (bool byRow : {false, true}) {
            SQLHSTMT stmt = Query("SELECT N, NAME FROM T", cursorType);
            SQLINTEGER numbers[4];
            SQLLEN numberLengths[4];
            SQLWCHAR names[4][13];
            SQLLEN nameLengths[4];
            // One structure more than the rowset has rows, since the offset leaves the first
            // unused. Zeroing them lets the last check see whether rows[0] was written.
            Row rows[5] = {};
            SQLLEN offset = sizeof(Row);
            SQLULEN fetched = 0;
            SQLUSMALLINT status[4];
            SetAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, 4);
            SetPointer(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
            SetPointer(stmt, SQL_ATTR_ROW_STATUS_PTR, status);
            if (byRow) {
                // The structure's size becomes the step between rows: row i of a column lies at
                // its bound address plus i * sizeof(Row). It is the same for values and lengths.
                SetAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, sizeof(Row));
                // The driver gets the address of the offset and adds the value found there to each
                // bound address at fetch time. Binding to rows[0] below thus fills rows[1] to
                // rows[4].
                SetPointer(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset);
                ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].N, 0, &rows[0].NLength), SQL_SUCCESS);
                ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_WCHAR, rows[0].Name, sizeof rows[0].Name, &rows[0].NameLength),
                          SQL_SUCCESS);
            } else {
                ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, numbers, 0, numberLengths), SQL_SUCCESS);
                // In column-wise binding the buffer length is also the step from one row's text to
                // the next, so it must be the size of one name and not of the whole array.
                ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_WCHAR, names, sizeof names[0], nameLengths), SQL_SUCCESS);
            }
            std::vector<std::string> got;
            SQLRETURN rc;
            while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
                for (SQLULEN i = 0; i < 4; ++i) {
                    if (status[i] == SQL_ROW_NOROW) {
                        got.push_back("-");
                        continue;
                    }
                    EXPECT_EQ(status[i], SQL_ROW_SUCCESS);
                    // Skips the structure that the bind offset passed over.
                    SQLINTEGER n = byRow ? rows[i + 1].N : numbers[i];
                    std::string name = Narrow(byRow ? rows[i + 1].Name : names[i]);
                    SQLLEN nameLength = byRow ? rows[i + 1].NameLength : nameLengths[i];
                    EXPECT_EQ(name.erase(name.find_last_not_of(' ') + 1), NameOf(n)) << n;
                    EXPECT_EQ(nameLength, 24) << n;  // CHAR(12) in UTF-16 bytes
                    got.push_back(std::to_string(n));
                }
                EXPECT_EQ(fetched, static_cast<SQLULEN>(std::count_if(status, status + 4, [](SQLUSMALLINT s) {
                              return s != SQL_ROW_NOROW;
                          })));
                got.push_back("|");
                // The current row is the rowset's first; its values are the bound ones only.
                SQLULEN number = 0;
                EXPECT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_NUMBER, &number, 0, nullptr), SQL_SUCCESS);
                // Relies on the bar having been added already: sizes 5, 10 and 15 give 1, 5 and 9,
                // the first row of each rowset.
                EXPECT_EQ(number, static_cast<SQLULEN>(got.size() / 5 * 4 - 3));
                SQLINTEGER value = 0;
                EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, nullptr), SQL_ERROR);
                EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "HYC00");
            }
            EXPECT_EQ(rc, SQL_NO_DATA);
            // The end of data must reset the count, which still held 2 from the short last rowset.
            EXPECT_EQ(fetched, 0u);
            EXPECT_EQ(got, expected) << "cursor " << cursorType << (byRow ? " by row" : " by column");
            if (byRow) {
                EXPECT_EQ(rows[0].N, 0) << "the offset keeps the first structure untouched";
            }
        }
    }
}

TEST_F(Rowsets, StatusPerRowForErrorsAndCutValues) {
    for (SQLULEN cursorType : {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC}) {
        // NAME read as a number: the rows whose name is no number fail alone.
        SQLHSTMT stmt = Query("SELECT NAME FROM T", cursorType);
        SQLINTEGER numbers[4];
        SQLULEN fetched = 0;
        SQLUSMALLINT status[4];
        SetAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, 4);
        SetPointer(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
        SetPointer(stmt, SQL_ATTR_ROW_STATUS_PTR, status);
        ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, numbers, 0, nullptr), SQL_SUCCESS);
        // One failing row out of four turns the result into a warning, not an error; the first
        // record still carries the failing row's state.
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO);  // rows 1..4, row 2 "x2"
        EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "22018");
        EXPECT_EQ(fetched, 4u);
        // Compared as vectors of int, so a failure prints all the statuses at once.
        EXPECT_EQ(std::vector<int>(status, status + 4),
                  (std::vector<int>{SQL_ROW_SUCCESS, SQL_ROW_ERROR, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS}));
        EXPECT_EQ(numbers[0], 137);
        EXPECT_EQ(numbers[3], 548);

        // A rowset whose every row fails is an error.
        SQLHSTMT failing = Query("SELECT NAME FROM T WHERE N = 2 OR N = 6", cursorType);
        SetAttr(failing, SQL_ATTR_ROW_ARRAY_SIZE, 4);
        SetPointer(failing, SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
        SetPointer(failing, SQL_ATTR_ROW_STATUS_PTR, status);
        ASSERT_EQ(SQLBindCol(failing, 1, SQL_C_SLONG, numbers, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(SQLFetch(failing), SQL_ERROR);
        EXPECT_EQ(State(SQL_HANDLE_STMT, failing), "22018");
        // Rows that fail still count as fetched: the names "x2" and "x6" both exist, and only the
        // two positions after them are empty.
        EXPECT_EQ(fetched, 2u);
        EXPECT_EQ(std::vector<int>(status, status + 4),
                  (std::vector<int>{SQL_ROW_ERROR, SQL_ROW_ERROR, SQL_ROW_NOROW, SQL_ROW_NOROW}));

        // Numbers read as text into four bytes: the row whose value is "10.0" comes with information.
        SQLHSTMT cut = Query("SELECT N FROM T WHERE N > 7", cursorType);
        // Room for three characters and the NUL: "8.0" and "9.0" fit whole, while "10.0" is cut to
        // "10.".
        char texts[4][4];
        SQLLEN lengths[4];
        SetAttr(cut, SQL_ATTR_ROW_ARRAY_SIZE, 4);
        SetPointer(cut, SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
        SetPointer(cut, SQL_ATTR_ROW_STATUS_PTR, status);
        ASSERT_EQ(SQLBindCol(cut, 1, SQL_C_CHAR, texts, sizeof texts[0], lengths), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(cut), SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(State(SQL_HANDLE_STMT, cut), "01004");
        EXPECT_EQ(fetched, 3u);
        EXPECT_EQ(std::vector<int>(status, status + 4),
                  (std::vector<int>{SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS_WITH_INFO, SQL_ROW_NOROW}));
        EXPECT_EQ(std::string(texts[1]), "9.0");
        EXPECT_EQ(std::string(texts[2]), "10.");
        EXPECT_EQ(lengths[2], 4);  // the whole value's length
    }
}

TEST_F(Rowsets, ParameterArraysRunEverySetAndReportTheFailingOne) {
    // Column-wise through SQLExecute: the third set's number does not fit the column.
    SQLHSTMT insert = NewStatement();
    ASSERT_EQ(SQLPrepare(insert, (SQLCHAR*)"INSERT INTO P (N, NAME) VALUES (?, ?)", SQL_NTS), SQL_SUCCESS);
    double numbers[5] = {1, 2, 1e30, 4, 5};
    char names[5][8] = {"one", "two", "three", "four", "five"};
    // SQL_NULL_DATA makes the fourth name null whatever its buffer holds, so "four" must never
    // reach the table.
    SQLLEN nameLengths[5] = {SQL_NTS, SQL_NTS, SQL_NTS, SQL_NULL_DATA, SQL_NTS};
    SQLULEN processed = 0;
    SQLUSMALLINT status[5];
    SetAttr(insert, SQL_ATTR_PARAMSET_SIZE, 5);
    SetPointer(insert, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed);
    SetPointer(insert, SQL_ATTR_PARAM_STATUS_PTR, status);
    ASSERT_EQ(SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, numbers, 0, nullptr),
              SQL_SUCCESS);
    // The buffer length of 8 is the step between the names of successive sets; the lengths array
    // is stepped through in parallel.
    ASSERT_EQ(SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 8, 0, names, sizeof names[0],
                               nameLengths),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(insert), SQL_SUCCESS_WITH_INFO);
    EXPECT_NE(State(SQL_HANDLE_STMT, insert), "none");
    // Counts the sets that were tried, the failing third included, unlike the row count below.
    EXPECT_EQ(processed, 5u);
    EXPECT_EQ(std::vector<int>(status, status + 5), (std::vector<int>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS,
                                                                      SQL_PARAM_ERROR, SQL_PARAM_SUCCESS,
                                                                      SQL_PARAM_SUCCESS}));
    SQLLEN count = 0;
    ASSERT_EQ(SQLRowCount(insert, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 4);  // one row count for the whole array
    Drop(insert);  // a prepared statement holds its table for update
    EXPECT_EQ(Column("SELECT NAME FROM P"), (std::vector<std::string>{"one", "two", "NULL", "five"}));

    // Row-wise through SQLExecDirect, a set ignored: each UPDATE set counts its rows.
    struct Set {
        double From;
        double To;
    } sets[3] = {{1, 10}, {2, 20}, {4, 40}};
    SQLUSMALLINT operations[3] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED};
    SQLHSTMT update = NewStatement();
    SetAttr(update, SQL_ATTR_PARAMSET_SIZE, 3);
    // Switches to row-wise binding: both parameters step by the size of Set, so only the addresses
    // in sets[0] are bound.
    SetAttr(update, SQL_ATTR_PARAM_BIND_TYPE, sizeof(Set));
    SetPointer(update, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed);
    SetPointer(update, SQL_ATTR_PARAM_STATUS_PTR, status);
    SetPointer(update, SQL_ATTR_PARAM_OPERATION_PTR, operations);
    // Parameters follow the order of the markers in the SQL text, not of the structure: the first
    // marker is the new value, To.
    ASSERT_EQ(SQLBindParameter(update, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &sets[0].To, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(update, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &sets[0].From, 0,
                               nullptr),
              SQL_SUCCESS);
    // Sets run in order and each sees what the earlier ones changed. The table holds 1, 2, 4, 5;
    // the first set turns 1 into 10, which the third set's N <= 4 no longer matches, and the third
    // turns 2 and 4 into 40.
    ASSERT_EQ(SQLExecDirect(update, (SQLCHAR*)"UPDATE P SET N = ? WHERE N <= ?", SQL_NTS), SQL_SUCCESS);
    // The ignored set is left out of the count and reported as SQL_PARAM_UNUSED.
    EXPECT_EQ(processed, 2u);
    EXPECT_EQ(std::vector<int>(status, status + 3),
              (std::vector<int>{SQL_PARAM_SUCCESS, SQL_PARAM_UNUSED, SQL_PARAM_SUCCESS}));
    ASSERT_EQ(SQLRowCount(update, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 1 + 2);  // N <= 1: the first row; N <= 4: the second and third
    Drop(update);
    // The contents matter beside the row count: had the ignored set run, it would have changed 2
    // to 20 and left one row for the third, again three rows in all but with 20 in second place.
    EXPECT_EQ(Column("SELECT N FROM P"), (std::vector<std::string>{"10.0", "40.0", "40.0", "5.0"}));

    // A SELECT has one result, not one per set.
    SQLHSTMT select = NewStatement();
    // Both keys match rows in the table, so the refusal comes from the array itself and not from
    // an empty result.
    double keys[2] = {10, 40};
    SetAttr(select, SQL_ATTR_PARAMSET_SIZE, 2);
    ASSERT_EQ(SQLBindParameter(select, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, keys, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(select, (SQLCHAR*)"SELECT N FROM P WHERE N = ?", SQL_NTS), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, select), "HYC00");
    Drop(select);

    // Every set failing is an error; a direct execution leaves nothing prepared.
    double tooLarge[2] = {1e30, -1e30};
    SQLHSTMT failing = NewStatement();
    SetAttr(failing, SQL_ATTR_PARAMSET_SIZE, 2);
    SetPointer(failing, SQL_ATTR_PARAM_STATUS_PTR, status);
    ASSERT_EQ(SQLBindParameter(failing, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, tooLarge, 0, nullptr),
              SQL_SUCCESS);
    // With no set succeeding the call returns SQL_ERROR, where the mixed array above returned
    // SQL_SUCCESS_WITH_INFO.
    EXPECT_EQ(SQLExecDirect(failing, (SQLCHAR*)"INSERT INTO P (N) VALUES (?)", SQL_NTS), SQL_ERROR);
    EXPECT_EQ(std::vector<int>(status, status + 2), (std::vector<int>{SQL_PARAM_ERROR, SQL_PARAM_ERROR}));
    EXPECT_EQ(SQLExecute(failing), SQL_ERROR);
    Drop(failing);
    // Still the four rows from before, so neither failing set left a row behind.
    EXPECT_EQ(Column("SELECT N FROM P").size(), 4u);
}

}  // namespace
