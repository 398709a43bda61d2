// What the common ODBC 3 clients ask of the Unicode driver through the driver manager and rely on:
// the information types they read, the attributes they set before and after connecting, the
// column attributes and C types they fetch with, the parameter bindings they write with, the type
// list they look sizes up in, and the failures they go on after.
#include "odbc3_fixture.h"

#include <cstdlib>
#include <cstring>

namespace odbc3test {
namespace {

using Clients = Odbc3Database;

// Whether a value read as text is the one expected: numbers by their value (the text a number is
// written as is the engine's), anything else by its text.
bool SameValue(const std::string& got, const std::string& expected) {
    char* end = nullptr;
    double want = std::strtod(expected.c_str(), &end);
    if (expected.empty() || *end != '\0') return got == expected;
    double have = std::strtod(got.c_str(), &end);
    return !got.empty() && *end == '\0' && have == want;
}

// UTF-16 text as UTF-8, for comparing with the cases' text.
std::string Utf8(const std::u16string& wide) {
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t code = wide[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < wide.size())
            code = 0x10000 + ((code - 0xD800) << 10) + (wide[++i] - 0xDC00);
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Information types by the clients that read them, with the answer they need.
TEST_F(Clients, InformationTypesClientsRead) {
    const struct {
        SQLUSMALLINT Type;
        const char* Text;  // a text answer, or null for a number
        SQLUINTEGER Set;   // bits a numeric answer must have (all of them)
        SQLUINTEGER Clear;  // bits it must not have
        bool Small;
    } cases[] = {
        // The driver manager, pyodbc, DBD::ODBC, RODBC, LibreOffice: ODBC 3 behaviour.
        {SQL_DRIVER_ODBC_VER, "03.80", 0, 0, false},
        // SOCI picks its dialect, Qt and pyodbc their behaviour, by the names.
        {SQL_DBMS_NAME, "Quorin", 0, 0, false},
        {SQL_DRIVER_NAME, "libqrnodbcw.so", 0, 0, false},
        {SQL_IDENTIFIER_QUOTE_CHAR, "\"", 0, 0, false},
        // pyodbc: parameters are described, long data needs no length up front.
        {SQL_DESCRIBE_PARAMETER, "Y", 0, 0, false},
        {SQL_NEED_LONG_DATA_LEN, "N", 0, 0, false},
        // DBD::ODBC builds qualified names from these: no catalogs, so no separator.
        {SQL_CATALOG_NAME, "N", 0, 0, false},
        {SQL_CATALOG_NAME_SEPARATOR, "", 0, 0, false},
        {SQL_CATALOG_LOCATION, nullptr, 0, 0xFFFF, true},
        {SQL_SCHEMA_USAGE, nullptr, 0, 0xFFFFFFFF, false},
        {SQL_MULT_RESULT_SETS, "N", 0, 0, false},
        {SQL_DATA_SOURCE_READ_ONLY, "N", 0, 0, false},
        {SQL_SERVER_NAME, "", 0, 0, false},
        // Qt: the wide conversions of the narrow text types make it use SQL_C_WCHAR.
        {SQL_CONVERT_CHAR, nullptr, SQL_CVT_WCHAR, 0, false},
        {SQL_CONVERT_VARCHAR, nullptr, SQL_CVT_WVARCHAR, 0, false},
        {SQL_CONVERT_LONGVARCHAR, nullptr, SQL_CVT_WLONGVARCHAR, 0, false},
        {SQL_IDENTIFIER_CASE, nullptr, SQL_IC_MIXED, 0, true},
        // node-odbc and LibreOffice read columns in any order, bound ones included.
        {SQL_GETDATA_EXTENSIONS, nullptr, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND, 0, false},
        // pyodbc, PHP, node, SOCI: what a commit does to open cursors.
        {SQL_CURSOR_COMMIT_BEHAVIOR, nullptr, SQL_CB_CLOSE, 0, true},
        {SQL_CURSOR_ROLLBACK_BEHAVIOR, nullptr, SQL_CB_CLOSE, 0, true},
        // Erlang's port program: one row count for a parameter array.
        {SQL_PARAM_ARRAY_ROW_COUNTS, nullptr, SQL_PARC_NO_BATCH, 0, false},
        // PHP: scrolling by absolute and relative position on a static cursor.
        {SQL_FETCH_DIRECTION, nullptr, SQL_FD_FETCH_NEXT | SQL_FD_FETCH_ABSOLUTE | SQL_FD_FETCH_RELATIVE, 0, false},
        {SQL_STATIC_CURSOR_ATTRIBUTES1, nullptr, SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE,
         SQL_CA1_BOOKMARK, false},
        {SQL_STATIC_CURSOR_ATTRIBUTES2, nullptr, SQL_CA2_READ_ONLY_CONCURRENCY, SQL_CA2_LOCK_CONCURRENCY, false},
        // LibreOffice: no limit on open statements.
        {SQL_MAX_CONCURRENT_ACTIVITIES, nullptr, 0, 0xFFFF, true},
        {SQL_NULL_COLLATION, nullptr, SQL_NC_LOW, 0, true},
    };
    for (const auto& c : cases) {
        if (c.Text != nullptr) {
            SQLWCHAR buffer[64];
            SQLSMALLINT bytes = 0;
            ASSERT_EQ(SQLGetInfoW(dbc, c.Type, buffer, sizeof buffer, &bytes), SQL_SUCCESS) << c.Type;
            std::string text;
            for (SQLSMALLINT i = 0; i < bytes / 2; ++i) text += static_cast<char>(buffer[i]);
            EXPECT_EQ(text, c.Text) << c.Type;
            continue;
        }
        SQLUINTEGER number = 0;
        SQLUSMALLINT small = 0;
        SQLSMALLINT bytes = 0;
        SQLRETURN rc = c.Small ? SQLGetInfoW(dbc, c.Type, &small, sizeof small, &bytes)
                               : SQLGetInfoW(dbc, c.Type, &number, sizeof number, &bytes);
        ASSERT_EQ(rc, SQL_SUCCESS) << c.Type;
        EXPECT_EQ(bytes, c.Small ? 2 : 4) << c.Type;
        SQLUINTEGER value = c.Small ? small : number;
        EXPECT_EQ(value & c.Set, c.Set) << c.Type;
        EXPECT_EQ(value & c.Clear, 0u) << c.Type;
    }
    // DBD::ODBC and node-odbc size their column-name buffers by it.
    SQLUSMALLINT longest = 0;
    ASSERT_EQ(SQLGetInfoW(dbc, SQL_MAX_COLUMN_NAME_LEN, &longest, sizeof longest, nullptr), SQL_SUCCESS);
    EXPECT_GE(longest, 18);
}

// GDAL, LibreOffice and Poco set the login timeout, Poco the quiet mode and Erlang the connection
// timeout before connecting; the driver manager hands them over at connect time.
TEST_F(Clients, AttributesSetBeforeConnecting) {
    Close();
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, (SQLPOINTER)30, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLSetConnectAttrW(dbc, SQL_ATTR_QUIET_MODE, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLSetConnectAttrW(dbc, SQL_ATTR_CONNECTION_TIMEOUT, (SQLPOINTER)0, 0), SQL_SUCCESS);
    std::u16string text = u"DRIVER={QRNODBC Unicode};DBQ=" + std::u16string(directory.begin(), directory.end());
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, W(text), static_cast<SQLSMALLINT>(text.size()),
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
        << State(SQL_HANDLE_DBC, dbc);
    SQLUINTEGER timeout = 0;
    EXPECT_EQ(SQLGetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, &timeout, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(timeout, 30u);
    // Poco asks before every use whether the connection is alive.
    SQLUINTEGER dead = 99;
    EXPECT_EQ(SQLGetConnectAttrW(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(dead, SQL_CD_FALSE);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    Exec(u"SELECT NAME FROM ROADS");
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
}

// The statement attributes Qt, LibreOffice, node-odbc and SOCI set and read back.
TEST_F(Clients, StatementAttributesReadBack) {
    const struct {
        SQLINTEGER Set;
        SQLULEN Value;
        SQLINTEGER Read;
        SQLULEN Answer;
    } cases[] = {
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE},  // Qt
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC},  // PHP, LibreOffice
        {SQL_ATTR_USE_BOOKMARKS, SQL_UB_OFF, SQL_ATTR_USE_BOOKMARKS, SQL_UB_OFF},            // LibreOffice
        {SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN},  // node, SOCI
        {SQL_ATTR_ROW_ARRAY_SIZE, 1, SQL_ATTR_ROW_ARRAY_SIZE, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SQLSetStmtAttrW(stmt, c.Set, (SQLPOINTER)c.Value, 0), SQL_SUCCESS) << c.Set;
        SQLULEN value = 99;
        EXPECT_EQ(SQLGetStmtAttrW(stmt, c.Read, &value, 0, nullptr), SQL_SUCCESS) << c.Read;
        EXPECT_EQ(value, c.Answer) << c.Set;
    }
}

// node-odbc and SOCI fetch one row at a time with a status and a count; RODBC a block of 100 rows.
TEST_F(Clients, RowCountsAndStatusesOfTheirFetches) {
    SQLULEN fetched = 0;
    SQLUSMALLINT status[100];
    double lanes[100];
    ASSERT_EQ(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)1, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)SQL_BIND_BY_COLUMN, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttrW(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    Exec(u"SELECT LANES FROM ROADS");
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_DOUBLE, lanes, 0, nullptr), SQL_SUCCESS);
    std::vector<double> seen;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        EXPECT_EQ(fetched, 1u);
        EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
        seen.push_back(lanes[0]);
    }
    EXPECT_EQ(seen, (std::vector<double>{2, 4, 3, 1}));
    EXPECT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);

    ASSERT_EQ(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)100, 0), SQL_SUCCESS);
    Exec(u"SELECT LANES FROM ROADS");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(fetched, 4u);
    EXPECT_EQ(lanes[3], 1);
    EXPECT_EQ(status[3], SQL_ROW_SUCCESS);
    EXPECT_EQ(status[4], SQL_ROW_NOROW);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA);  // Erlang, DBD::ODBC
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_UNBIND), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
}

// The column attributes the clients read (DBD::ODBC, PHP, Poco, Qt, ruby-odbc, pyodbc), by column
// type: NAME CHAR(24), LANES DOUBLE, TOLL LOGICAL.
TEST_F(Clients, ColumnAttributesByColumnType) {
    ASSERT_EQ(SQLPrepareW(stmt, W(u"SELECT NAME, LANES, TOLL FROM ROADS"), SQL_NTS), SQL_SUCCESS);
    const struct {
        SQLUSMALLINT Field;
        SQLLEN Answers[3];
    } cases[] = {
        {SQL_COLUMN_TYPE, {SQL_WCHAR, SQL_DOUBLE, SQL_BIT}},
        {SQL_DESC_LENGTH, {24, 15, 1}},
        {SQL_DESC_OCTET_LENGTH, {48, 8, 1}},
        {SQL_COLUMN_PRECISION, {24, 15, 1}},
        {SQL_COLUMN_SCALE, {0, 4, 0}},
        {SQL_DESC_DISPLAY_SIZE, {24, 22, 1}},
        {SQL_COLUMN_NULLABLE, {SQL_NULLABLE, SQL_NULLABLE, SQL_NULLABLE}},
        {SQL_DESC_UNSIGNED, {SQL_TRUE, SQL_FALSE, SQL_TRUE}},
        {SQL_DESC_AUTO_UNIQUE_VALUE, {SQL_FALSE, SQL_FALSE, SQL_FALSE}},
        {SQL_COLUMN_SEARCHABLE, {SQL_SEARCHABLE, SQL_SEARCHABLE, SQL_SEARCHABLE}},
    };
    for (const auto& c : cases) {
        for (SQLUSMALLINT column = 1; column <= 3; ++column) {
            SQLLEN number = -99;
            EXPECT_EQ(SQLColAttributeW(stmt, column, c.Field, nullptr, 0, nullptr, &number), SQL_SUCCESS);
            EXPECT_EQ(number, c.Answers[column - 1]) << "field " << c.Field << " column " << column;
        }
    }
}

// Every column type read into every C type the clients use, bound and with SQLGetData: the row
// ('Straße', 4, false).
TEST_F(Clients, ColumnsIntoTheirCTypes) {
    const struct {
        SQLUSMALLINT Column;
        SQLSMALLINT CType;
        const char* Value;  // the value printed, or the SQLSTATE of a refusal
    } cases[] = {
        {1, SQL_C_CHAR, "Straße"},  {1, SQL_C_WCHAR, "Straße"}, {1, SQL_C_SLONG, "22018"},
        {1, SQL_C_DOUBLE, "22018"}, {1, SQL_C_BIT, "22018"},
        {2, SQL_C_CHAR, "4"},       {2, SQL_C_WCHAR, "4"},      {2, SQL_C_SLONG, "4"},
        {2, SQL_C_LONG, "4"},       {2, SQL_C_ULONG, "4"},      {2, SQL_C_SSHORT, "4"},
        {2, SQL_C_SHORT, "4"},      {2, SQL_C_DOUBLE, "4"},     {2, SQL_C_BIT, "22003"},
        {3, SQL_C_CHAR, "0"},       {3, SQL_C_WCHAR, "0"},      {3, SQL_C_SLONG, "0"},
        {3, SQL_C_SSHORT, "0"},     {3, SQL_C_DOUBLE, "0"},     {3, SQL_C_BIT, "0"},
    };
    auto printed = [](SQLSMALLINT cType, const unsigned char* buffer) -> std::string {
        switch (cType) {
            case SQL_C_CHAR: {
                std::string text(reinterpret_cast<const char*>(buffer));
                return text.erase(text.find_last_not_of(' ') + 1);
            }
            case SQL_C_WCHAR:
                return Utf8(TrimRight(reinterpret_cast<const char16_t*>(buffer)));
            case SQL_C_SLONG: case SQL_C_LONG: { SQLINTEGER v; std::memcpy(&v, buffer, sizeof v); return std::to_string(v); }
            case SQL_C_ULONG: { SQLUINTEGER v; std::memcpy(&v, buffer, sizeof v); return std::to_string(v); }
            case SQL_C_SSHORT: case SQL_C_SHORT: { SQLSMALLINT v; std::memcpy(&v, buffer, sizeof v); return std::to_string(v); }
            case SQL_C_DOUBLE: { double v; std::memcpy(&v, buffer, sizeof v); return std::to_string(int(v)); }
            default: return std::to_string(buffer[0]);
        }
    };
    for (const auto& c : cases) {
        for (bool bound : {false, true}) {
            unsigned char buffer[128] = {};
            SQLLEN length = 0;
            SQLFreeStmt(stmt, SQL_UNBIND);
            if (bound) {
                ASSERT_EQ(SQLBindCol(stmt, c.Column, c.CType, buffer, sizeof buffer, &length), SQL_SUCCESS);
            }
            Exec(u"SELECT NAME, LANES, TOLL FROM ROADS WHERE LANES = 4");
            SQLRETURN rc = SQLFetch(stmt);
            if (!bound && rc == SQL_SUCCESS) rc = SQLGetData(stmt, c.Column, c.CType, buffer, sizeof buffer, &length);
            std::string got = rc == SQL_SUCCESS ? printed(c.CType, buffer) : State(SQL_HANDLE_STMT, stmt);
            EXPECT_PRED2(SameValue, got, c.Value) << "column " << c.Column << " C type " << c.CType << (bound ? " bound" : "");
            SQLCloseCursor(stmt);
        }
    }
}

// Parameters as the clients bind them (C type -> SQL type), each written into a scratch table and
// read back as text.
TEST_F(Clients, ParameterBindingsTheyWriteWith) {
    Exec(u"CREATE TABLE PARAMS (NAME CHAR(24), LANES DOUBLE, TOLL LOGICAL)");
    const char16_t wideName[] = u"Łódź 𝄞";
    const char narrowName[] = "São Paulo";
    const char narrowNumber[] = "7";
    const char narrowTruth[] = "1";
    double lanes = 2.5;
    SQLINTEGER count = 6;
    SQLBIGINT big = 12;
    signed char tiny = 3;
    unsigned char truth = 1;
    const char bytes[] = "Ring";
    const struct {
        const char* Client;
        const char16_t* Column;
        SQLSMALLINT CType;
        SQLSMALLINT SqlType;
        const void* Value;
        SQLLEN Length;
        const char* ReadBack;
    } cases[] = {
        {"DBD::ODBC", u"TOLL", SQL_C_CHAR, SQL_BIT, narrowTruth, SQL_NTS, "1"},
        {"DBD::ODBC", u"LANES", SQL_C_CHAR, SQL_INTEGER, narrowNumber, SQL_NTS, "7"},
        {"DBD::ODBC, PHP, ruby", u"NAME", SQL_C_CHAR, SQL_WLONGVARCHAR, narrowName, SQL_NTS, "São Paulo"},
        {"Erlang, LibreOffice", u"NAME", SQL_C_CHAR, SQL_CHAR, narrowName, SQL_NTS, "São Paulo"},
        {"Poco", u"NAME", SQL_C_CHAR, SQL_LONGVARCHAR, narrowName, SQL_NTS, "São Paulo"},
        {"SOCI, pyodbc", u"NAME", SQL_C_CHAR, SQL_VARCHAR, narrowName, SQL_NTS, "São Paulo"},
        {"pyodbc, Qt", u"NAME", SQL_C_WCHAR, SQL_WVARCHAR, wideName, SQL_NTS, "Łódź 𝄞"},
        {"ruby", u"NAME", SQL_C_WCHAR, SQL_WLONGVARCHAR, wideName, SQL_NTS, "Łódź 𝄞"},
        {"Qt", u"NAME", SQL_C_BINARY, SQL_VARBINARY, bytes, 4, "Ring"},
        {"Erlang, Poco, pyodbc, Qt", u"LANES", SQL_C_DOUBLE, SQL_DOUBLE, &lanes, 0, "2.5"},
        {"node, ruby", u"LANES", SQL_C_DOUBLE, SQL_WLONGVARCHAR, &lanes, 0, "2.5"},
        {"Poco, Qt, SOCI", u"LANES", SQL_C_SLONG, SQL_INTEGER, &count, 0, "6"},
        {"pyodbc", u"LANES", SQL_C_LONG, SQL_INTEGER, &count, 0, "6"},
        {"ruby", u"LANES", SQL_C_LONG, SQL_WLONGVARCHAR, &count, 0, "6"},
        {"node", u"LANES", SQL_C_SBIGINT, SQL_WLONGVARCHAR, &big, 0, "12"},
        {"Poco", u"LANES", SQL_C_STINYINT, SQL_TINYINT, &tiny, 0, "3"},
        {"Erlang, Poco, pyodbc, Qt", u"TOLL", SQL_C_BIT, SQL_BIT, &truth, 0, "1"},
        {"pyodbc (None)", u"NAME", SQL_C_DEFAULT, SQL_WLONGVARCHAR, nullptr, SQL_NULL_DATA, "<NULL>"},
    };
    for (const auto& c : cases) {
        Exec(u"DELETE FROM PARAMS");
        std::u16string insert = u"INSERT INTO PARAMS (" + std::u16string(c.Column) + u") VALUES (?)";
        SQLLEN length = c.Length;
        ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, c.CType, c.SqlType, 254, 0,
                                   const_cast<void*>(c.Value), 0, &length),
                  SQL_SUCCESS)
            << c.Client;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirectW(stmt, W(insert), SQL_NTS)))
            << c.Client << " " << c.CType << "->" << c.SqlType << ": " << State(SQL_HANDLE_STMT, stmt);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        Exec(u"SELECT " + std::u16string(c.Column) + u" FROM PARAMS");
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << c.Client;
        EXPECT_PRED2(SameValue, Utf8(TrimRight(WideCell(stmt, 1))), c.ReadBack) << c.Client << " " << c.CType << "->" << c.SqlType;
        SQLCloseCursor(stmt);
    }
    Exec(u"DROP TABLE PARAMS");
}

// PHP sends long text in pieces at execution.
TEST_F(Clients, DataAtExecutionInPieces) {
    Exec(u"CREATE TABLE PIECES (NAME CHAR(24))");
    ASSERT_EQ(SQLPrepareW(stmt, W(u"INSERT INTO PIECES (NAME) VALUES (?)"), SQL_NTS), SQL_SUCCESS);
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLNumParams(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
    SQLLEN atExecution = SQL_LEN_DATA_AT_EXEC(0);
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WLONGVARCHAR, 24, 0, (SQLPOINTER)1, 0,
                               &atExecution),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(token, (SQLPOINTER)1);
    EXPECT_EQ(SQLPutData(stmt, (SQLPOINTER) "Hauptstra\xC3", 10), SQL_SUCCESS);
    EXPECT_EQ(SQLPutData(stmt, (SQLPOINTER) "\x9F" "e", 2), SQL_SUCCESS);
    EXPECT_EQ(SQLParamData(stmt, &token), SQL_SUCCESS) << State(SQL_HANDLE_STMT, stmt);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    Exec(u"SELECT NAME FROM PIECES");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(TrimRight(WideCell(stmt, 1)), u"Hauptstraße");
    SQLCloseCursor(stmt);
    Exec(u"DROP TABLE PIECES");
}

// The type list, which Poco looks sizes up in by the C type of a bound value (SQL_C_CHAR is
// SQL_CHAR, SQL_C_WCHAR is SQL_WCHAR) and pyodbc and Qt ask for single types of.
TEST_F(Clients, TypeListInDataTypeOrderWithBothTextForms) {
    ASSERT_EQ(SQLGetTypeInfoW(stmt, SQL_ALL_TYPES), SQL_SUCCESS);
    std::vector<std::pair<SQLSMALLINT, std::string>> rows;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        SQLSMALLINT type = 0, sqlDataType = 0;
        SQLINTEGER size = 0;
        SQLLEN length = 0;
        EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_SSHORT, &type, 0, &length), SQL_SUCCESS);
        EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_SLONG, &size, 0, &length), SQL_SUCCESS);
        EXPECT_EQ(SQLGetData(stmt, 16, SQL_C_SSHORT, &sqlDataType, 0, &length), SQL_SUCCESS);
        EXPECT_EQ(sqlDataType, type);
        rows.emplace_back(type, Cell(stmt, 1) + " " + std::to_string(size) + " " + Cell(stmt, 4) + " " +
                                    Cell(stmt, 14) + " " + Cell(stmt, 18));
    }
    const std::vector<std::pair<SQLSMALLINT, std::string>> expected = {
        {SQL_WCHAR, "CHAR 254 ' <NULL> <NULL>"},
        {SQL_BIT, "LOGICAL 1 <NULL> <NULL> <NULL>"},
        {SQL_CHAR, "CHAR 254 ' <NULL> <NULL>"},
        {SQL_DOUBLE, "DOUBLE 15 <NULL> <NULL> 10"},
    };
    EXPECT_EQ(rows, expected);
    SQLCloseCursor(stmt);

    const struct {
        SQLSMALLINT Asked;
        int Rows;
    } single[] = {{SQL_CHAR, 1}, {SQL_WCHAR, 1}, {SQL_DOUBLE, 1}, {SQL_BIT, 1}, {SQL_VARCHAR, 0},
                  {SQL_WVARCHAR, 0}, {SQL_VARBINARY, 0}, {SQL_TYPE_TIMESTAMP, 0}, {SQL_TIMESTAMP, 0}};
    for (const auto& s : single) {
        ASSERT_EQ(SQLGetTypeInfoW(stmt, s.Asked), SQL_SUCCESS) << s.Asked;
        int count = 0;
        while (SQLFetch(stmt) == SQL_SUCCESS) {
            ++count;
            EXPECT_EQ(Cell(stmt, 2), std::to_string(s.Asked));
        }
        EXPECT_EQ(count, s.Rows) << s.Asked;
        SQLCloseCursor(stmt);
    }
}

// Statements clients try and go on after when they fail: GDAL's geometry probe, SOCI's table
// list, RODBC's table in its own dialect. The failure is the statement's; the handle goes on.
TEST_F(Clients, FailuresTheyGoOnAfter) {
    const struct {
        const char16_t* Sql;
        const char* State;
    } cases[] = {
        {u"SELECT f_table_name, f_geometry_column, geometry_type FROM geometry_columns", "42S02"},
        {u"select table_name as \"TABLE_NAME\" from information_schema.tables where table_schema = 'public'",
         "42000"},
        {u"CREATE TABLE \"ROADS\"  (\"FeatureId\" double, \"NAME\" varchar(255))", "42000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SQLExecDirectW(stmt, W(c.Sql), SQL_NTS), SQL_ERROR);
        EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), c.State);
        EXPECT_EQ(SQLPrepareW(stmt, W(c.Sql), SQL_NTS), SQL_ERROR);
        EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), c.State);
        Exec(u"SELECT NAME FROM ROADS");
        EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        SQLCloseCursor(stmt);
    }
}

}  // namespace
}  // namespace odbc3test
