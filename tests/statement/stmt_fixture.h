// Test fixture: a connection through the driver manager to a fresh database directory, with helpers for
// running SQL, reading SQLSTATEs and reading result rows.
#ifndef QRN_TESTS_STATEMENT_STMT_FIXTURE_H
#define QRN_TESTS_STATEMENT_STMT_FIXTURE_H

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "odbc_env.h"

namespace stmttest {

using Rows = std::vector<std::vector<std::string>>;

// Reads every row of the open result on stmt: `columns` values per row as text, "NULL" for NULL,
// trailing blanks cut.
Rows ReadRows(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, int columns);

// The driver's own handle behind a manager's statement handle.
SQLHSTMT DriverStatement(SQLHDBC dbc, SQLHSTMT stmt);
// An export of the driver the manager has loaded, for calls the manager's state checks would stop
// before they reach the driver; null when it cannot be found.
void* DriverFunction(const char* name);
template <typename F>
F Driver(const char* name) {
    return reinterpret_cast<F>(DriverFunction(name));
}

// SQLSTATE of the pending error on a driver statement handle, read from the driver itself.
std::string DriverState(SQLHSTMT driverStmt);

// Record count in a table's attribute-file header, and in its geometry index header; -1 if unreadable.
long DbfRecordCount(const std::string& path);
long QrxRecordCount(const std::string& path);

class StatementTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Opens env/dbc on Dir (an ODBC 2 application) and allocates Stmt.
    void Connect();
    void Disconnect();
    SQLHSTMT NewStatement();

    // SQLExecDirect on Stmt (or the given statement).
    SQLRETURN Exec(const std::string& sql, SQLHSTMT stmt = SQL_NULL_HSTMT);
    // Executes each statement and expects success.
    void Script(const std::vector<std::string>& sql);
    std::string State(SQLHSTMT stmt = SQL_NULL_HSTMT);
    // Runs a SELECT and returns its rows, closing the result.
    Rows Select(const std::string& sql, int columns);
    SQLLEN RowCount(SQLHSTMT stmt = SQL_NULL_HSTMT);

    static qrntest::OdbcEnv* Odbc;
    std::string Dir;
    SQLHENV Env = SQL_NULL_HENV;
    SQLHDBC Dbc = SQL_NULL_HDBC;
    SQLHSTMT Stmt = SQL_NULL_HSTMT;
};

}  // namespace stmttest

#endif
