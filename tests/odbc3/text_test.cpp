// Text through the Unicode driver: UTF-16 values in and out (outside the BMP as surrogate pairs,
// cut only at whole characters), UTF-8 for SQL_C_CHAR, and an ODBC 2 application on the same library.
#include "odbc3_fixture.h"

#include <cstring>

namespace odbc3test {
namespace {

using WideText = Odbc3Database;

TEST_F(WideText, WideValuesComeBackAsStored) {
    Exec(u"SELECT NAME FROM ROADS");
    const std::u16string expected[] = {u"Łódź Ring", u"Straße", u"𝄞 São Paulo", u"<NULL>"};
    for (const std::u16string& name : expected) {
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        EXPECT_EQ(TrimRight(WideCell(stmt, 1)), name);
    }
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

TEST_F(WideText, CharTargetsGetUtf8) {
    Exec(u"SELECT NAME FROM ROADS WHERE LANES = 2");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // In pieces, then SQL_NO_DATA once the value has been returned to its end.
    char piece[16];
    SQLLEN length = 0;
    std::string whole;
    SQLRETURN rc;
    while ((rc = SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length)) == SQL_SUCCESS_WITH_INFO) whole += piece;
    ASSERT_EQ(rc, SQL_SUCCESS);
    whole += piece;
    EXPECT_EQ(whole.substr(0, 12), "\xC5\x81\xC3\xB3" "d\xC5\xBA Ring");
    EXPECT_EQ(whole.size(), 24u);
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length), SQL_NO_DATA);
}

// Pieces of the third name, "𝄞 São Paulo" blank-padded: 𝄞 is two units, which a piece never splits.
TEST_F(WideText, PiecesEndOnWholeCharacters) {
    Exec(u"SELECT NAME FROM ROADS WHERE LANES = 3");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char16_t piece[2];  // room for one unit and the NUL
    SQLLEN length = 0;
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_WCHAR, piece, sizeof piece, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "01004");
    EXPECT_EQ(piece[0], 0);  // the pair does not fit: nothing of it is given
    SQLLEN whole = length;
    EXPECT_EQ(whole % 2, 0);
    char16_t pair[3];
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_WCHAR, pair, sizeof pair, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::u16string(pair), u"𝄞");
    EXPECT_EQ(length, whole);
    std::u16string rest;
    SQLRETURN rc;
    char16_t chunk[4];
    while ((rc = SQLGetData(stmt, 1, SQL_C_WCHAR, chunk, sizeof chunk, &length)) == SQL_SUCCESS_WITH_INFO)
        rest += chunk;
    ASSERT_EQ(rc, SQL_SUCCESS);
    rest += chunk;
    EXPECT_EQ(TrimRight(u"𝄞" + rest), u"𝄞 São Paulo");
    EXPECT_EQ(static_cast<SQLLEN>((2 + rest.size()) * 2), whole);
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_WCHAR, chunk, sizeof chunk, &length), SQL_NO_DATA);
}

TEST_F(WideText, WideParametersAndBoundColumns) {
    const std::u16string names[] = {u"Ærøskøbing", u"Zürich 🚲 Weg", u"東京"};
    for (const std::u16string& name : names) {
        ASSERT_EQ(SQLPrepareW(stmt, W(u"INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, 9, 0)"), SQL_NTS),
                  SQL_SUCCESS);
        SQLLEN length = static_cast<SQLLEN>(name.size() * 2);
        ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 24, 0, W(name), 0, &length),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << State(SQL_HANDLE_STMT, stmt);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    }
    // A UTF-16 parameter in a condition, and the names read through a bound SQL_C_WCHAR column.
    ASSERT_EQ(SQLPrepareW(stmt, W(u"SELECT NAME, LANES FROM ROADS WHERE LANES = ? AND NAME <> ?"), SQL_NTS),
              SQL_SUCCESS);
    SQLBIGINT lanes = 9;
    SQLLEN nts = SQL_NTS;
    std::u16string excluded = u"東京";  // bound by address: lives until the execution
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &lanes, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 24, 0, W(excluded), 0, &nts),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << State(SQL_HANDLE_STMT, stmt);
    char16_t name[25];
    SQLLEN nameLength = 0;
    double value = 0;
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_WCHAR, name, sizeof name, &nameLength), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_DOUBLE, &value, 0, nullptr), SQL_SUCCESS);
    std::vector<std::u16string> seen;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        seen.push_back(TrimRight(name));
        EXPECT_EQ(value, 9.0);
    }
    EXPECT_EQ(seen, (std::vector<std::u16string>{names[0], names[1]}));
    SQLCloseCursor(stmt);
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    Exec(u"DELETE FROM ROADS WHERE LANES = 9");
}

// A bound column too short for its value: cut at the last whole character, the full length reported.
TEST_F(WideText, BoundColumnCutWarns) {
    Exec(u"SELECT NAME FROM ROADS WHERE LANES = 3");
    char16_t name[2];
    SQLLEN length = 0;
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_WCHAR, name, sizeof name, &length), SQL_SUCCESS);
    SQLUSMALLINT status = 99;
    ASSERT_EQ(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_STATUS_PTR, &status, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(State(SQL_HANDLE_STMT, stmt), "01004");
    EXPECT_EQ(status, SQL_ROW_SUCCESS_WITH_INFO);
    EXPECT_EQ(name[0], 0);
    // 24 bytes of UTF-8 (𝄞 four, ã two, nine blanks of padding) are 21 UTF-16 units.
    EXPECT_EQ(length, 21 * 2);
}

TEST_F(WideText, WideStatementTextAndCursorNames) {
    Exec(u"SELECT NAME FROM ROADS WHERE NAME = 'Straße'");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(TrimRight(WideCell(stmt, 1)), u"Straße");
    SQLCloseCursor(stmt);
    ASSERT_EQ(SQLSetCursorNameW(stmt, W(u"Wege"), SQL_NTS), SQL_SUCCESS);
    SQLWCHAR cursor[16];
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLGetCursorNameW(stmt, cursor, 16, &length), SQL_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(cursor)), u"Wege");
    EXPECT_EQ(length, 4);
    SQLWCHAR native[64];
    SQLINTEGER nativeLength = 0;
    ASSERT_EQ(SQLNativeSqlW(dbc, W(u"SELECT 'é' FROM ROADS"), SQL_NTS, native, 64, &nativeLength), SQL_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(native)), u"SELECT 'é' FROM ROADS");
    EXPECT_EQ(nativeLength, 21);
}

// SQLConnectW by data source name, with its lengths in characters.
TEST_F(WideText, ConnectByDataSourceName) {
    SQLHDBC other = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &other), SQL_SUCCESS);
    std::u16string dsn = u"odbc3_dsn";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLConnectW(other, W(dsn), static_cast<SQLSMALLINT>(dsn.size()), nullptr, 0, nullptr, 0)))
        << State(SQL_HANDLE_DBC, other);
    SQLWCHAR name[64];
    SQLSMALLINT bytes = 0;
    EXPECT_EQ(SQLGetInfoW(other, SQL_DATA_SOURCE_NAME, name, sizeof name, &bytes), SQL_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), dsn);
    EXPECT_EQ(bytes, 18);
    SQLDisconnect(other);
    SQLFreeHandle(SQL_HANDLE_DBC, other);
}

// An application that declares ODBC 2 reaches the same library and gets ODBC 2's states.
TEST_F(WideText, Odbc2ApplicationGetsOdbc2States) {
    Close();
    Connect(directory, SQL_OV_ODBC2);
    const struct {
        const char16_t* Sql;
        const char* State;
    } cases[] = {{u"SELECT * FROM NOWHERE", "S0002"}, {u"SELEC * FROM ROADS", "37000"},
                 {u"SELECT NOWHERE FROM ROADS", "S0022"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SQLExecDirectW(stmt, W(c.Sql), SQL_NTS), SQL_ERROR);
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLCHAR message[256];
        SQLSMALLINT length = 0;
        ASSERT_EQ(SQLError(env, dbc, stmt, state, &native, message, sizeof message, &length), SQL_SUCCESS);
        EXPECT_STREQ(reinterpret_cast<char*>(state), c.State);
    }
    Exec(u"SELECT NAME FROM ROADS WHERE LANES = 4");
    // The ODBC 2 description calls reach the same attributes.
    SQLLEN type = 0, length = 0, display = 0;
    EXPECT_EQ(SQLColAttributes(stmt, 1, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &type), SQL_SUCCESS);
    EXPECT_EQ(SQLColAttributes(stmt, 1, SQL_COLUMN_LENGTH, nullptr, 0, nullptr, &length), SQL_SUCCESS);
    EXPECT_EQ(SQLColAttributes(stmt, 1, SQL_COLUMN_DISPLAY_SIZE, nullptr, 0, nullptr, &display), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_WCHAR);
    EXPECT_EQ(length, 48);
    EXPECT_EQ(display, 24);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(TrimRight(WideCell(stmt, 1)), u"Straße");
}

}  // namespace
}  // namespace odbc3test
