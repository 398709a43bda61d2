// The do-nothing ODBC driver: any statement gives 1,000,000 rows of the benchmark table's six
// columns, each value the same text, so fetching through it costs the driver manager's calls alone.
#include <sql.h>
#include <sqlext.h>

#include <cstring>

namespace {

// Answers a driver manager from constants: no SQL is parsed and no data is read. A statement's
// only state is the row counter in its Handle. SQLExecDirect sets it to 0, SQLFetch counts it up
// to FLOOR_ROWS, and SQLCloseCursor or SQLFreeStmt with SQL_CLOSE puts it back to -1.
// SQLDescribeCol and SQLGetData take their strings from the two arrays without looking at the row,
// and Text copies them into the caller's buffer.
const long FLOOR_ROWS = 1000000;
const SQLSMALLINT FLOOR_COLUMNS = 6;
// VALUES and NAMES run in parallel: index i of both is ODBC column i + 1, so a new column needs an
// entry in each and a larger FLOOR_COLUMNS.
const char* const VALUES[FLOOR_COLUMNS] = {"123456", "Road 12345678", "K01", "3.0", "1234.5", "1.0"};
const char* const NAMES[FLOOR_COLUMNS] = {"FeatureId", "NAME", "CODE", "LANES", "LENGTH", "TOLL"};

// One struct serves every handle type, so SQLFreeHandle can delete any of them without looking at
// its type argument.
struct Handle {
    SQLSMALLINT Type;
    long Row;  // statements: rows fetched; -1 before an execution
};

// Stores the full length even when the copy is cut: "123456" into 4 bytes gives "123", a NUL and
// length 6. With a null out or no room, only the length is given.
SQLRETURN Text(const char* text, SQLPOINTER out, SQLLEN outMax, SQLLEN* length) {
    size_t n = std::strlen(text);
    if (length) *length = static_cast<SQLLEN>(n);
    if (out && outMax > 0) {
        size_t copy = n < static_cast<size_t>(outMax) ? n : static_cast<size_t>(outMax) - 1;
        std::memcpy(out, text, copy);
        static_cast<char*>(out)[copy] = '\0';
    }
    return SQL_SUCCESS;
}

}  // namespace

extern "C" {

// Row starts at -1, so a fetch before any execution finds no data.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE, SQLHANDLE* out) {
    *out = new Handle{type, -1};
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT, SQLHANDLE handle) {
    delete static_cast<Handle*>(handle);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
    // SQL_DROP frees the handle itself, which must not go to SQLFreeHandle afterwards.
    if (option == SQL_DROP) delete static_cast<Handle*>(stmt);
    else if (option == SQL_CLOSE) static_cast<Handle*>(stmt)->Row = -1;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT, SQLINTEGER, SQLPOINTER value, SQLINTEGER, SQLINTEGER*) {
    // Writes a whole pointer whatever the attribute, so value needs room for one.
    if (value) *static_cast<SQLPOINTER*>(value) = nullptr;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC, SQLHWND, SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                   SQLSMALLINT outMax, SQLSMALLINT* outLength, SQLUSMALLINT) {
    const char* text = reinterpret_cast<const char*>(in);
    SQLLEN length = 0;
    char copy[1024];
    // Text needs a NUL, which a counted input may lack, hence the local copy; it holds at most
    // 1023 bytes.
    size_t n = inLength == SQL_NTS ? std::strlen(text) : static_cast<size_t>(inLength);
    if (n >= sizeof copy) n = sizeof copy - 1;
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    Text(copy, out, outMax, &length);
    if (outLength) *outLength = static_cast<SQLSMALLINT>(length);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLConnect(SQLHDBC, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC) { return SQL_SUCCESS; }

SQLRETURN SQL_API SQLGetInfo(SQLHDBC, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT max, SQLSMALLINT* length) {
    SQLLEN n = 0;
    if (type == SQL_DRIVER_ODBC_VER) {
        Text("03.00", value, max, &n);
    } else {
        // Four zero bytes read as the integer 0 or as an empty string.
        if (value && max >= 4) std::memset(value, 0, 4);
        n = 4;
    }
    if (length) *length = static_cast<SQLSMALLINT>(n);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*, SQLSMALLINT,
                                SQLSMALLINT*) {
    // No entry point here returns an error, so there is never a record to give.
    return SQL_NO_DATA;
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR*, SQLINTEGER) {
    static_cast<Handle*>(stmt)->Row = 0;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT, SQLSMALLINT* columns) {
    *columns = FLOOR_COLUMNS;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT max, SQLSMALLINT* length,
                                 SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    SQLLEN n = 0;
    // Columns count from 1: 6 gives index 5, and 7 wraps round to index 0.
    Text(NAMES[(column - 1) % FLOOR_COLUMNS], name, max, &n);
    if (length) *length = static_cast<SQLSMALLINT>(n);
    if (type) *type = SQL_CHAR;
    if (size) *size = 32;
    if (digits) *digits = 0;
    if (nullable) *nullable = SQL_NULLABLE;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT, SQLLEN* count) {
    *count = -1;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt) {
    Handle* h = static_cast<Handle*>(stmt);
    // The millionth fetch finds Row at 999,999 and succeeds; after it the counter stays put, so
    // further fetches keep giving SQL_NO_DATA.
    if (h->Row < 0 || h->Row >= FLOOR_ROWS) return SQL_NO_DATA;
    ++h->Row;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT, SQLUSMALLINT column, SQLSMALLINT, SQLPOINTER out, SQLLEN max,
                             SQLLEN* length) {
    return Text(VALUES[(column - 1) % FLOOR_COLUMNS], out, max, length);
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT stmt) {
    static_cast<Handle*>(stmt)->Row = -1;
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) { return SQL_SUCCESS; }

}  // extern "C"
