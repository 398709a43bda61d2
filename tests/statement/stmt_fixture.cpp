// Test fixture for the statement calls: connection, SQL helpers, row reading and on-disk record counts.
#include "stmt_fixture.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "diag_util.h"

namespace stmttest {

namespace {

// Blanks at the end are taken as CHAR padding, so a value that really ended in blanks compares
// equal to one without them.
std::string TrimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Check ok before using the result: after a failed open, seek or short read the return value is
// still built from whatever the buffer holds.
uint32_t ReadAt(const std::string& path, long offset, bool bigEndian, bool* ok) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    FILE* f = std::fopen(path.c_str(), "rb");
    *ok = f != nullptr && std::fseek(f, offset, SEEK_SET) == 0 && std::fread(bytes, 1, 4, f) == 4;
    if (f) std::fclose(f);
    // Each byte is widened before the shift, so a high byte of 0x80 or more never shifts into the
    // sign bit of an int.
    if (bigEndian) return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    return uint32_t(bytes[3]) << 24 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
}

}  // namespace

SQLHSTMT DriverStatement(SQLHDBC dbc, SQLHSTMT stmt) {
    SQLHSTMT driverStmt = stmt;  // the manager reads the handle to translate from here
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DRIVER_HSTMT, &driverStmt, sizeof driverStmt, nullptr)));
    return driverStmt;
}

void* DriverFunction(const char* name) {
    // The manager loaded the library from this path, so this finds that same instance.
    void* lib = dlopen(qrntest::DriverLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) return nullptr;
    void* f = dlsym(lib, name);
    // This gives back only the reference dlopen just added. The manager's own reference keeps the
    // library loaded, so the returned address stays usable while the connection is open.
    dlclose(lib);
    return f;
}

// Errors from direct driver calls are read through the driver's own SQLError, since those calls
// bypass the manager.
std::string DriverState(SQLHSTMT driverStmt) {
    qrntest::ErrorFunction error = Driver<qrntest::ErrorFunction>("SQLError");
    if (error == nullptr) return "no SQLError";
    return qrntest::PendingState(SQL_NULL_HENV, SQL_NULL_HDBC, driverStmt, error);
}

// Leaves the cursor open, so the caller must close or drop the statement before running it again.
// A NULL column and the text NULL both come back as "NULL".
Rows ReadRows(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, int columns) {
    Rows rows;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
        std::vector<std::string> row;
        for (int c = 1; c <= columns; ++c) {
            char buffer[512] = "";
            SQLLEN indicator = 0;
            SQLRETURN got = SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            EXPECT_TRUE(SQL_SUCCEEDED(got)) << "column " << c << ": " << qrntest::PendingState(env, dbc, stmt);
            row.push_back(indicator == SQL_NULL_DATA ? "NULL" : TrimRight(buffer));
        }
        rows.push_back(row);
    }
    // The loop ends on any failure, and this check tells the normal end of the rows from a fetch
    // error.
    EXPECT_EQ(rc, SQL_NO_DATA_FOUND);
    return rows;
}

long DbfRecordCount(const std::string& path) {
    bool ok = false;
    uint32_t count = ReadAt(path, 4, false, &ok);
    return ok ? static_cast<long>(count) : -1;
}

long QrxRecordCount(const std::string& path) {
    bool ok = false;
    uint32_t words = ReadAt(path, 24, true, &ok);
    // A stored value of 62 gives 62 * 2 = 124, less 100 is 24, and 24 / 8 = 3 records.
    return ok ? (static_cast<long>(words) * 2 - 100) / 8 : -1;
}

qrntest::OdbcEnv* StatementTest::Odbc = nullptr;

void StatementTest::SetUpTestSuite() {
    if (Odbc == nullptr) Odbc = new qrntest::OdbcEnv();
}

void StatementTest::TearDownTestSuite() {
    delete Odbc;
    Odbc = nullptr;
}

void StatementTest::SetUp() {
    ASSERT_TRUE(Odbc->Ok());
    Dir = qrntest::MakeTempDir("qrn-stmt");
    ASSERT_FALSE(Dir.empty());
    Connect();
}

void StatementTest::TearDown() {
    // Disconnecting comes first so the driver is done with the table files before their directory
    // goes.
    Disconnect();
    qrntest::RemoveTree(Dir);
}

void StatementTest::Connect() {
    ASSERT_EQ(SQLAllocEnv(&Env), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocConnect(Env, &Dbc), SQL_SUCCESS);
    std::string in = "DRIVER={QRNODBC};DBQ=" + Dir;
    SQLCHAR out[512];
    SQLSMALLINT outLength = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(Dbc, nullptr, (SQLCHAR*)in.c_str(), SQL_NTS, out, sizeof out,
                                               &outLength, SQL_DRIVER_NOPROMPT)))
        << qrntest::PendingState(Env, Dbc, SQL_NULL_HSTMT);
    Stmt = NewStatement();
}

void StatementTest::Disconnect() {
    if (Dbc != SQL_NULL_HDBC) {
        // Disconnecting also frees the statements still allocated on the connection, so tests need
        // not drop each one.
        SQLDisconnect(Dbc);
        SQLFreeConnect(Dbc);
    }
    if (Env != SQL_NULL_HENV) SQLFreeEnv(Env);
    Env = SQL_NULL_HENV;
    Dbc = SQL_NULL_HDBC;
    Stmt = SQL_NULL_HSTMT;
}

SQLHSTMT StatementTest::NewStatement() {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    EXPECT_EQ(SQLAllocStmt(Dbc, &stmt), SQL_SUCCESS);
    return stmt;
}

SQLRETURN StatementTest::Exec(const std::string& sql, SQLHSTMT stmt) {
    return SQLExecDirect(stmt ? stmt : Stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
}

void StatementTest::Script(const std::vector<std::string>& sql) {
    // A failed assertion leaves only this helper, and the calling test goes on.
    for (const std::string& s : sql) ASSERT_EQ(Exec(s), SQL_SUCCESS) << s << ": " << State();
}

std::string StatementTest::State(SQLHSTMT stmt) { return qrntest::PendingState(Env, Dbc, stmt ? stmt : Stmt); }

// Runs on a statement of its own, so a result or prepared text on Stmt is left alone.
Rows StatementTest::Select(const std::string& sql, int columns) {
    SQLHSTMT stmt = NewStatement();
    Rows rows;
    EXPECT_EQ(Exec(sql, stmt), SQL_SUCCESS) << sql << ": " << State(stmt);
    rows = ReadRows(Env, Dbc, stmt, columns);
    SQLFreeStmt(stmt, SQL_DROP);
    return rows;
}

SQLLEN StatementTest::RowCount(SQLHSTMT stmt) {
    // -1 is a real answer, for example after CREATE TABLE, so -99 marks a count that was never
    // written.
    SQLLEN count = -99;
    EXPECT_EQ(SQLRowCount(stmt ? stmt : Stmt, &count), SQL_SUCCESS);
    return count;
}

}  // namespace stmttest
