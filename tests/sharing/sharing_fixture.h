// Test fixture: connections through the driver manager to either library on a fresh database
// directory, with helpers that run SQL, read rows and read a table's record count off its file.
#ifndef QRN_TESTS_SHARING_FIXTURE_H
#define QRN_TESTS_SHARING_FIXTURE_H

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "odbc_env.h"

namespace sharetest {

using Rows = std::vector<std::string>;  // one row: its columns joined with '|', trailing blanks and ".0" cut

// One connection with its environment; the statements it hands out go with it.
struct Conn {
    SQLHENV Env = nullptr;
    SQLHDBC Dbc = nullptr;
    // Connects to directory through driver ("QRNODBC" or "QRNODBC Unicode") with the extra
    // connection-string text (e.g. "LockTimeout=300;"); false on failure.
    bool Open(const std::string& driver, const std::string& directory, const std::string& extra = "");
    void Close();
    SQLHSTMT Statement();
    ~Conn() { Close(); }
};

// SQLExecDirect; the return code.
SQLRETURN Exec(SQLHSTMT stmt, const std::string& sql);
// The first diagnostic record's SQLSTATE and message ("" when none).
std::string State(SQLSMALLINT type, SQLHANDLE handle);
std::string Message(SQLSMALLINT type, SQLHANDLE handle);
// Fetches one row of the open result: false at its end.
bool FetchRow(SQLHSTMT stmt, int columns, std::string* row);
// Every remaining row of the open result, which is then closed.
Rows FetchAll(SQLHSTMT stmt, int columns);
// A SELECT run on a new statement of conn, its rows.
Rows Select(Conn& conn, const std::string& sql, int columns);
// Record count in an attribute-file header; -1 when unreadable.
long DbfRecords(const std::string& path);

// The driver manager's configuration, one per process.
qrntest::OdbcEnv& Odbc();

}  // namespace sharetest

#endif
