// The Unicode driver's ODBC 3 answers through the driver manager: information types, attributes,
// descriptors, the function bitmap, SQLSTATEs and the catalog results' columns.
#include "odbc3_fixture.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace odbc3test {
namespace {

// SQLGetInfoW reports the length in bytes, so half of it is the number of UTF-16 units: "03.80"
// comes back as length 10 and gives 5 characters. Each unit is narrowed to a char, which suits the
// ASCII answers compared here. A failed call yields "<error>", which equals none of the expected
// answers, so the caller's comparison reports it.
std::string InfoText(SQLHDBC dbc, SQLUSMALLINT type) {
    SQLWCHAR buffer[256];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, type, buffer, sizeof buffer, &length))) return "<error>";
    std::string out;
    for (SQLSMALLINT i = 0; i < length / 2; ++i) out += static_cast<char>(buffer[i]);
    return out;
}

// ODBC gives some information types a 16-bit answer and others a 32-bit one, and the caller says
// which through small. Each width has its own variable, so a 16-bit answer never lands in half of
// a 32-bit number. The check is an EXPECT because ASSERT cannot be used in a function that returns
// a value; after a failure the result is normally the initial 0.
SQLUINTEGER InfoNumber(SQLHDBC dbc, SQLUSMALLINT type, bool small) {
    SQLUINTEGER number = 0;
    SQLUSMALLINT value16 = 0;
    SQLRETURN rc = small ? SQLGetInfoW(dbc, type, &value16, sizeof value16, nullptr)
                         : SQLGetInfoW(dbc, type, &number, sizeof number, nullptr);
    EXPECT_EQ(rc, SQL_SUCCESS) << type;
    return small ? value16 : number;
}

using Answers = Odbc3Database;

TEST_F(Answers, TextInfoTypes) {
    const struct {
        SQLUSMALLINT Type;
        const char* Answer;
    } cases[] = {
        {SQL_DRIVER_ODBC_VER, "03.80"}, {SQL_DRIVER_NAME, "libqrnodbcw.so"}, {SQL_DBMS_NAME, "Quorin"},
        {SQL_IDENTIFIER_QUOTE_CHAR, "\""}, {SQL_DESCRIBE_PARAMETER, "Y"},   {SQL_NEED_LONG_DATA_LEN, "N"},
        {SQL_MULT_RESULT_SETS, "N"},       {SQL_DATA_SOURCE_READ_ONLY, "N"}, {SQL_CATALOG_NAME, "N"},
    };
    // EXPECT lets the loop go on after a mismatch, and the streamed type number tells which row of
    // the table failed.
    for (const auto& c : cases) EXPECT_EQ(InfoText(dbc, c.Type), c.Answer) << c.Type;
}

TEST_F(Answers, NumericInfoTypes) {
    // Small must match the width ODBC defines for the type: the transaction capability and the two
    // cursor behaviours are 16-bit, the rest of this table 32-bit. Bitmasks are compared whole, so
    // an extra capability bit fails just as a missing one does.
    const struct {
        SQLUSMALLINT Type;
        bool Small;
        SQLUINTEGER Answer;
    } cases[] = {
        {SQL_PARAM_ARRAY_ROW_COUNTS, false, SQL_PARC_NO_BATCH},
        {SQL_GETDATA_EXTENSIONS, false, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND},
        {SQL_TXN_CAPABLE, true, SQL_TC_DML},
        {SQL_CURSOR_COMMIT_BEHAVIOR, true, SQL_CB_CLOSE},
        {SQL_CURSOR_ROLLBACK_BEHAVIOR, true, SQL_CB_CLOSE},
        {SQL_TXN_ISOLATION_OPTION, false, SQL_TXN_SERIALIZABLE},
        {SQL_DEFAULT_TXN_ISOLATION, false, SQL_TXN_SERIALIZABLE},
        {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, false, SQL_CA1_NEXT},
        {SQL_STATIC_CURSOR_ATTRIBUTES2, false, SQL_CA2_READ_ONLY_CONCURRENCY},
        {SQL_KEYSET_CURSOR_ATTRIBUTES1, false, 0},
        {SQL_ODBC_INTERFACE_CONFORMANCE, false, SQL_OIC_CORE},
        {SQL_ASYNC_MODE, false, SQL_AM_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(InfoNumber(dbc, c.Type, c.Small), c.Answer) << c.Type;
}

// The promised maximum is checked against names the driver really returns: four catalog results
// are opened in turn on one statement, and seen keeps the longest name across them.
TEST_F(Answers, MaxColumnNameLengthCoversEveryNameReturned) {
    SQLUINTEGER longest = InfoNumber(dbc, SQL_MAX_COLUMN_NAME_LEN, true);
    size_t seen = 0;
    // Closing the cursor belongs to the measuring, since the next catalog call needs the statement
    // without an open result.
    auto measure = [&] {
        for (const std::string& name : ColumnNames(stmt)) seen = std::max(seen, name.size());
        SQLCloseCursor(stmt);
    };
    ASSERT_EQ(SQLTablesW(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    measure();
    ASSERT_EQ(SQLColumnsW(stmt, nullptr, 0, nullptr, 0, W(u"ROADS"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    measure();
    ASSERT_EQ(SQLGetTypeInfoW(stmt, SQL_ALL_TYPES), SQL_SUCCESS);
    measure();
    ASSERT_EQ(SQLStatisticsW(stmt, nullptr, 0, nullptr, 0, W(u"ROADS"), SQL_NTS, SQL_INDEX_ALL, 0), SQL_SUCCESS);
    measure();
    EXPECT_GE(longest, seen);
    // This floor keeps the check above meaningful: if no names were read, seen would stay 0 and
    // any maximum would pass.
    EXPECT_GE(seen, 18u);  // INTERVAL_PRECISION
}

// Every information type of ODBC 3.80 has an answer (the manager answers the few about itself).
TEST_F(Answers, EveryOdbc380InfoTypeIsAnswered) {
    // The type numbers lie in separate blocks, so the list is joined from three inclusive ranges
    // and one single value. A number inside a range is expected to have an answer even if no
    // constant is named for it here.
    std::vector<SQLUSMALLINT> types;
    for (SQLUSMALLINT t = 0; t <= SQL_CONVERT_GUID; ++t) types.push_back(t);
    for (SQLUSMALLINT t = SQL_XOPEN_CLI_YEAR; t <= SQL_MAX_IDENTIFIER_LEN; ++t) types.push_back(t);
    for (SQLUSMALLINT t = SQL_ASYNC_MODE; t <= SQL_ASYNC_NOTIFICATION; ++t) types.push_back(t);
    types.push_back(SQL_DTC_TRANSITION_COST);
    const SQLUSMALLINT aboutTheManager[] = {SQL_DRIVER_HDBC, SQL_DRIVER_HENV, SQL_DRIVER_HSTMT, SQL_ODBC_VER,
                                            SQL_DRIVER_HLIB, SQL_DRIVER_HDESC, SQL_DM_VER};
    for (SQLUSMALLINT type : types) {
        if (std::find(std::begin(aboutTheManager), std::end(aboutTheManager), type) != std::end(aboutTheManager))
            continue;
        // An answer may be a wide string, a 16-bit or 32-bit number or something of pointer size,
        // so raw bytes large enough for each are passed and the content is not looked at.
        char buffer[512];
        SQLSMALLINT length = 0;
        // Plain SQL_SUCCESS is required, so a text cut to fit the buffer, which gives
        // SQL_SUCCESS_WITH_INFO, fails too. With 512 bytes a text may have up to 255 two-byte
        // characters and its terminator.
        EXPECT_EQ(SQLGetInfoW(dbc, type, buffer, sizeof buffer, &length), SQL_SUCCESS)
            << type << " " << State(SQL_HANDLE_DBC, dbc);
    }
}

TEST_F(Answers, UnknownInfoTypeIsHY096) {
    SQLUINTEGER value = 0;
    // 9999 falls in the gap between the first block of types and the one starting at
    // SQL_XOPEN_CLI_YEAR, which is 10000.
    EXPECT_EQ(SQLGetInfoW(dbc, 9999, &value, sizeof value, nullptr), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_DBC, dbc), "HY096");
}

TEST_F(Answers, ConnectionAttributes) {
    // 99 is neither of the possible answers, so a call that reports success without writing a
    // value is noticed.
    SQLUINTEGER value = 99;
    EXPECT_EQ(SQLGetConnectAttrW(dbc, SQL_ATTR_CONNECTION_DEAD, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, SQL_CD_FALSE);
    EXPECT_EQ(SQLGetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, SQL_AUTOCOMMIT_ON);
    EXPECT_EQ(SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLGetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, SQL_AUTOCOMMIT_OFF);
    // Autocommit goes back on before the remaining checks, because the commit and rollback at the
    // end expect no transaction to be open.
    EXPECT_EQ(SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0), SQL_SUCCESS);
    // 7 is neither SQL_AUTOCOMMIT_OFF (0) nor SQL_AUTOCOMMIT_ON (1), so the attribute is known but
    // its value is invalid: HY024.
    EXPECT_EQ(SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)7, 0), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_DBC, dbc), "HY024");
    // Serializable is the one isolation level.
    EXPECT_EQ(SQLSetConnectAttrW(dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_READ_COMMITTED, 0), SQL_ERROR);
    // HYC00 differs from HY024 above: read committed is a valid ODBC value that this driver does
    // not offer.
    EXPECT_EQ(State(SQL_HANDLE_DBC, dbc), "HYC00");

    // Attributes that must read back exactly as set. The expected values are all nonzero, which
    // the reset in the loop relies on.
    const struct {
        SQLINTEGER Attribute;
        SQLULEN Value;
    } kept[] = {{SQL_ATTR_LOGIN_TIMEOUT, 30}, {SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY},
                {SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE}, {SQL_ATTR_CONNECTION_TIMEOUT, 7}};
    for (const auto& k : kept) {
        EXPECT_EQ(SQLSetConnectAttrW(dbc, k.Attribute, (SQLPOINTER)k.Value, 0), SQL_SUCCESS) << k.Attribute;
        // Clearing the variable stops the value of the previous attribute, or of an earlier call,
        // from passing for this one.
        value = 0;
        EXPECT_EQ(SQLGetConnectAttrW(dbc, k.Attribute, &value, 0, nullptr), SQL_SUCCESS) << k.Attribute;
        EXPECT_EQ(value, k.Value) << k.Attribute;
    }
    // An attribute number nobody defines gives HY092, as opposed to HY024 for a bad value of a
    // known attribute.
    EXPECT_EQ(SQLSetConnectAttrW(dbc, 4242, (SQLPOINTER)1, 0), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_DBC, dbc), "HY092");
    // Without a transaction, commit and rollback have nothing to do.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS);
}

TEST_F(Answers, StatementAttributesAreKept) {
    // These variables serve as distinct addresses to store and read back. The test executes
    // nothing, so no row or parameter results are expected in them.
    SQLULEN fetched = 0;
    SQLUSMALLINT status[4];
    SQLLEN offset = 0;
    SQLULEN processed = 0;
    SQLUSMALLINT paramStatus[4];
    const struct {
        SQLINTEGER Attribute;
        SQLPOINTER Value;
    } kept[] = {
        {SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)100},   {SQL_ATTR_ROWS_FETCHED_PTR, &fetched},
        {SQL_ATTR_ROW_STATUS_PTR, status},            {SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)64},
        {SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset},      {SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)4},
        {SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)32},   {SQL_ATTR_PARAMS_PROCESSED_PTR, &processed},
        {SQL_ATTR_PARAM_STATUS_PTR, paramStatus},     {SQL_ATTR_QUERY_TIMEOUT, (SQLPOINTER)15},
        {SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC},
    };
    for (const auto& k : kept) {
        EXPECT_EQ(SQLSetStmtAttrW(stmt, k.Attribute, k.Value, 0), SQL_SUCCESS) << k.Attribute;
        // Integers and addresses both travel through a pointer-sized variable, so one table covers
        // both kinds. Each expected value is nonzero, so a call that writes nothing leaves nullptr
        // and fails the comparison.
        SQLPOINTER value = nullptr;
        EXPECT_EQ(SQLGetStmtAttrW(stmt, k.Attribute, &value, 0, nullptr), SQL_SUCCESS) << k.Attribute;
        EXPECT_EQ(value, k.Value) << k.Attribute;
    }
    // Scrollability is not set directly here; it goes with the static cursor type, the last entry
    // of the table.
    SQLULEN scrollable = 0;
    EXPECT_EQ(SQLGetStmtAttrW(stmt, SQL_ATTR_CURSOR_SCROLLABLE, &scrollable, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(scrollable, SQL_SCROLLABLE);
}

// Two kinds of outcome are told apart. A cursor type or concurrency the driver lacks is replaced
// by one it has, with a warning, and reads back as the replacement; the later settings are refused
// with an error.
TEST_F(Answers, StatementAttributeRefusalsAndSubstitutions) {
    SQLULEN value = 0;
    // A dynamic cursor is asked for and a static one is given. 01S02 is the warning for a changed
    // option value, so the call itself still succeeds.
    EXPECT_EQ(SQLSetStmtAttrW(stmt, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_DYNAMIC, 0), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "01S02");
    EXPECT_EQ(SQLGetStmtAttrW(stmt, SQL_ATTR_CURSOR_TYPE, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, SQL_CURSOR_STATIC);
    EXPECT_EQ(SQLSetStmtAttrW(stmt, SQL_ATTR_CONCURRENCY, (SQLPOINTER)SQL_CONCUR_LOCK, 0), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(SQLGetStmtAttrW(stmt, SQL_ATTR_CONCURRENCY, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, SQL_CONCUR_READ_ONLY);
    // An array of 0 rows is an invalid value (HY024), variable bookmarks are a valid but
    // unsupported one (HYC00), and 4242 is no attribute at all (HY092).
    EXPECT_EQ(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)0, 0), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "HY024");
    EXPECT_EQ(SQLSetStmtAttrW(stmt, SQL_ATTR_USE_BOOKMARKS, (SQLPOINTER)SQL_UB_VARIABLE, 0), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "HYC00");
    EXPECT_EQ(SQLSetStmtAttrW(stmt, 4242, (SQLPOINTER)1, 0), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "HY092");
}

// Clients read the row number after every fetch.
TEST_F(Answers, RowNumberFollowsTheFetch) {
    SQLULEN row = 99;
    Exec(u"SELECT NAME FROM ROADS");
    // Row numbers start at 1, and the row set has its default size of one, so each fetch moves the
    // number by one. ROADS needs at least two rows for this loop.
    for (SQLULEN expected = 1; expected <= 2; ++expected) {
        ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
        EXPECT_EQ(SQLGetStmtAttrW(stmt, SQL_ATTR_ROW_NUMBER, &row, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(row, expected);
    }
}

TEST_F(Answers, FourDescriptorsExistAndFollowTheStatement) {
    SQLHDESC descriptors[4] = {};
    // The order matters below: index 0 is the application row descriptor and index 2 the
    // implementation row descriptor.
    const SQLINTEGER kinds[] = {SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC, SQL_ATTR_IMP_ROW_DESC,
                                SQL_ATTR_IMP_PARAM_DESC};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(SQLGetStmtAttrW(stmt, kinds[i], &descriptors[i], 0, nullptr), SQL_SUCCESS);
        ASSERT_NE(descriptors[i], nullptr);
        // Each handle is compared with those before it, which covers the six pairs: 1 with 0, 2
        // with 0 and 1, 3 with 0, 1 and 2.
        for (int j = 0; j < i; ++j) EXPECT_NE(descriptors[i], descriptors[j]);
    }
    // The statement's row array size and SQL_DESC_ARRAY_SIZE of the application row descriptor are
    // one setting under two names, so a change through the statement must show in the descriptor.
    ASSERT_EQ(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)25, 0), SQL_SUCCESS);
    SQLULEN size = 0;
    EXPECT_EQ(SQLGetDescFieldW(descriptors[0], 0, SQL_DESC_ARRAY_SIZE, &size, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(size, 25u);
    // Preparing is enough to fill the implementation row descriptor; the statement is not
    // executed. Record 0 is the header with the column count, and record 1 describes NAME.
    ASSERT_EQ(SQLPrepareW(stmt, W(u"SELECT NAME, LANES FROM ROADS"), SQL_NTS), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLGetDescFieldW(descriptors[2], 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    SQLSMALLINT type = 0;
    EXPECT_EQ(SQLGetDescFieldW(descriptors[2], 1, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_WCHAR);
}

TEST_F(Answers, FunctionBitmapHasWhatTheLibraryExports) {
    // The ODBC 3 bitmap keeps one bit per function in 16-bit words: function f is bit f % 16 of
    // word f / 16. SQLFetchScroll, number 1021, is bit 13 of word 63.
    SQLUSMALLINT bitmap[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
    ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, bitmap), SQL_SUCCESS);
    for (SQLUSMALLINT f : {SQL_API_SQLGETDIAGREC, SQL_API_SQLDESCRIBECOL, SQL_API_SQLGETDATA, SQL_API_SQLCOLUMNS,
                           SQL_API_SQLGETSTMTATTR, SQL_API_SQLFETCHSCROLL, SQL_API_SQLENDTRAN, SQL_API_SQLPRIMARYKEYS})
        EXPECT_TRUE(SQL_FUNC_EXISTS(bitmap, f)) << f;
    // Functions that must be reported as missing, so that a bitmap with every bit set does not
    // pass.
    for (SQLUSMALLINT f : {SQL_API_SQLBULKOPERATIONS, SQL_API_SQLSETPOS, SQL_API_SQLFOREIGNKEYS,
                           SQL_API_SQLPROCEDURES, SQL_API_SQLBROWSECONNECT})
        EXPECT_FALSE(SQL_FUNC_EXISTS(bitmap, f)) << f;
}

TEST_F(Answers, Odbc3States) {
    const struct {
        const char16_t* Sql;
        const char* State;
    } cases[] = {
        {u"SELECT * FROM NOWHERE", "42S02"},
        {u"SELECT NOWHERE FROM ROADS", "42S22"},
        {u"INSERT INTO ROADS (NOWHERE) VALUES (1)", "42S22"},
        {u"SELEC * FROM ROADS", "42000"},
        {u"DELETE FROM NOWHERE", "42S02"},
    };
    // Each text goes through direct execution and through SQLPrepareW, so the error must already
    // come up at prepare and not wait for an execute.
    for (const auto& c : cases) {
        EXPECT_EQ(SQLExecDirectW(stmt, W(c.Sql), SQL_NTS), SQL_ERROR);
        EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), c.State);
        EXPECT_EQ(SQLPrepareW(stmt, W(c.Sql), SQL_NTS), SQL_ERROR);
        EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), c.State);
    }
    // The failed statements above opened no result, so there is no cursor to close.
    EXPECT_EQ(SQLCloseCursor(stmt), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "24000");

    Exec(u"SELECT NAME, LANES FROM ROADS");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char text[8];
    SQLLEN length = 0;
    // The result has two columns, so column 9 is an invalid index.
    EXPECT_EQ(SQLGetData(stmt, 9, SQL_C_CHAR, text, sizeof text, &length), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "07009");
    SQLINTEGER number = 0;
    // NAME holds text that is no number. The buffer length of 0 does not matter, since ODBC
    // ignores it for fixed-size C types.
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &number, 0, &length), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "22018");
    // The refused conversion above must not use up the column: the same cell is read again as
    // text. Eight bytes hold 7 characters and the terminator, so the first name has to be longer
    // than that to be cut.
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "01004");
    // The statement keeps its default forward-only cursor, so a backward fetch is out of range for
    // it. The cursor stays open after the error, as the successful close shows.
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "HY106");
    EXPECT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);

    // The factor pushes the value past the 16-bit limit of 32,767: even a single lane gives
    // 100,000. The number is refused, not cut.
    Exec(u"SELECT LANES * 100000 FROM ROADS");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLSMALLINT small = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SSHORT, &small, 0, &length), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "22003");
}

TEST_F(Answers, DiagnosticFields) {
    ASSERT_EQ(SQLExecDirectW(stmt, W(u"SELECT * FROM NOWHERE"), SQL_NTS), SQL_ERROR);
    SQLINTEGER records = 0;
    // Record 0 is the diagnostic header, which holds the number of records; the records themselves
    // count from 1.
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &records, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(records, 1);
    SQLWCHAR state[6];
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_SQLSTATE, state, sizeof state, &length), SQL_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(state)), u"42S02");
    // SQLGetDiagFieldW measures in bytes: five characters of two bytes each, without the
    // terminator.
    EXPECT_EQ(length, 10);
    // A short message buffer: the text is cut, the length is the whole message's.
    SQLWCHAR message[8];
    SQLINTEGER native = 0;
    // SQLGetDiagRecW takes and reports lengths in characters, unlike SQLGetDiagFieldW above, so
    // the buffer size is passed as 8 and not as sizeof message.
    EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 8, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_GT(length, 8);
    // Asking for a record past the last one gives SQL_NO_DATA, in agreement with the count of 1
    // read from the header.
    EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 2, state, &native, message, 8, &length), SQL_NO_DATA);

    // The update writes the value already there, so the table's data stays the same while the
    // matching row still counts as affected. ROADS must hold exactly one row with three lanes.
    Exec(u"UPDATE ROADS SET LANES = 3 WHERE LANES = 3");
    SQLLEN rows = 0;
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_ROW_COUNT, &rows, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(rows, 1);
}

// Names and column counts of the catalog results, and the values that differ from ODBC 2's.
TEST_F(Answers, CatalogColumns) {
    const std::vector<std::string> tables = {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"};
    ASSERT_EQ(SQLTablesW(stmt, nullptr, 0, nullptr, 0, W(u"%"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(ColumnNames(stmt), tables);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(WideCell(stmt, 3), u"ROADS");
    EXPECT_EQ(WideCell(stmt, 4), u"TABLE");
    SQLCloseCursor(stmt);

    ASSERT_EQ(SQLColumnsW(stmt, nullptr, 0, nullptr, 0, W(u"ROADS"), SQL_NTS, W(u"NAME"), SQL_NTS), SQL_SUCCESS);
    const std::vector<std::string> columns = {
        "TABLE_CAT",   "TABLE_SCHEM",   "TABLE_NAME",       "COLUMN_NAME",       "DATA_TYPE",        "TYPE_NAME",
        "COLUMN_SIZE", "BUFFER_LENGTH", "DECIMAL_DIGITS",   "NUM_PREC_RADIX",    "NULLABLE",         "REMARKS",
        "COLUMN_DEF",  "SQL_DATA_TYPE", "SQL_DATETIME_SUB", "CHAR_OCTET_LENGTH", "ORDINAL_POSITION", "IS_NULLABLE"};
    EXPECT_EQ(ColumnNames(stmt), columns);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // NAME is 24 characters wide, and as UTF-16 that makes 48 bytes for BUFFER_LENGTH and
    // CHAR_OCTET_LENGTH. The type code is -8, SQL_WCHAR, although the type name is still CHAR.
    const std::vector<std::string> nameRow = {"<NULL>", "<NULL>", "ROADS", "NAME",   "-8",  "CHAR",
                                              "24",     "48",     "0",     "<NULL>", "1",   "<NULL>",
                                              "<NULL>", "-8",     "<NULL>", "48",    "2",   "YES"};
    for (SQLUSMALLINT c = 1; c <= 18; ++c) EXPECT_EQ(Cell(stmt, c), nameRow[c - 1]) << columns[c - 1];
    // The column name argument limits the result to NAME, so a second row would mean that the
    // filter was ignored.
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    SQLCloseCursor(stmt);

    ASSERT_EQ(SQLGetTypeInfoW(stmt, SQL_WCHAR), SQL_SUCCESS);
    std::vector<std::string> typeColumns = ColumnNames(stmt);
    ASSERT_EQ(typeColumns.size(), 19u);
    // Names are indexed from 0, so this is column 11, which ODBC 2 called MONEY. Column 19,
    // checked next, is the last.
    EXPECT_EQ(typeColumns[10], "FIXED_PREC_SCALE");
    EXPECT_EQ(typeColumns[18], "INTERVAL_PRECISION");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(Cell(stmt, 1), "CHAR");
    EXPECT_EQ(Cell(stmt, 2), "-8");
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    SQLCloseCursor(stmt);

    ASSERT_EQ(SQLSpecialColumnsW(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, W(u"ROADS"), SQL_NTS,
                                 SQL_SCOPE_SESSION, SQL_NULLABLE),
              SQL_SUCCESS);
    EXPECT_EQ(ColumnNames(stmt)[7], "PSEUDO_COLUMN");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // The column that identifies a row is FeatureId, given in COLUMN_NAME, the second column of
    // this result.
    EXPECT_EQ(Cell(stmt, 2), "FeatureId");
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    SQLCloseCursor(stmt);

    // No index and no primary key: ODBC 3's columns, no rows.
    ASSERT_EQ(SQLStatisticsW(stmt, nullptr, 0, nullptr, 0, W(u"ROADS"), SQL_NTS, SQL_INDEX_ALL, 0), SQL_SUCCESS);
    EXPECT_EQ(ColumnNames(stmt).size(), 13u);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    SQLCloseCursor(stmt);
    ASSERT_EQ(SQLPrimaryKeysW(stmt, nullptr, 0, nullptr, 0, W(u"ROADS"), SQL_NTS), SQL_SUCCESS);
    const std::vector<std::string> keys = {"TABLE_CAT",   "TABLE_SCHEM", "TABLE_NAME",
                                           "COLUMN_NAME", "KEY_SEQ",     "PK_NAME"};
    EXPECT_EQ(ColumnNames(stmt), keys);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

TEST_F(Answers, TextColumnsAreDescribedAsWide) {
    ASSERT_EQ(SQLPrepareW(stmt, W(u"SELECT NAME, LANES, TOLL FROM ROADS"), SQL_NTS), SQL_SUCCESS);
    // The octet length counts bytes as delivered: 24 wide characters take 48, while a double has
    // 15 digits of precision in 8 bytes. The column details are asked of a prepared statement that
    // has not been executed.
    const struct {
        SQLUSMALLINT Column;
        SQLSMALLINT Type;
        SQLULEN Size;
        SQLLEN OctetLength;
    } cases[] = {{1, SQL_WCHAR, 24, 48}, {2, SQL_DOUBLE, 15, 8}, {3, SQL_BIT, 1, 1}};
    for (const auto& c : cases) {
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        EXPECT_EQ(SQLDescribeColW(stmt, c.Column, nullptr, 0, nullptr, &type, &size, nullptr, nullptr), SQL_SUCCESS);
        EXPECT_EQ(type, c.Type);
        EXPECT_EQ(size, c.Size);
        SQLLEN octets = 0;
        EXPECT_EQ(SQLColAttributeW(stmt, c.Column, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets), SQL_SUCCESS);
        EXPECT_EQ(octets, c.OctetLength);
    }
    SQLWCHAR name[16];
    SQLSMALLINT bytes = 0;
    EXPECT_EQ(SQLColAttributeW(stmt, 1, SQL_DESC_BASE_TABLE_NAME, name, sizeof name, &bytes, nullptr), SQL_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), u"ROADS");
    // The length is in bytes without the terminator: ROADS has five characters of two bytes.
    EXPECT_EQ(bytes, 10);
    // An unknown field identifier gives HY091, where an unknown attribute of a statement or
    // connection gives HY092.
    EXPECT_EQ(SQLColAttributeW(stmt, 1, 4242, name, sizeof name, &bytes, nullptr), SQL_ERROR);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "HY091");
}

}  // namespace
}  // namespace odbc3test
