// Connections, statements and result reading for the sharing and lock-wait tests.
#include "sharing_fixture.h"

#include <cstdio>

namespace sharetest {

// Built on the first call and never deleted, so no destructor takes the configuration away at
// exit. Initialization of a function-local static is thread-safe, which matters because Conn::Open
// calls this from several reader threads at once.
qrntest::OdbcEnv& Odbc() {
    static qrntest::OdbcEnv* env = new qrntest::OdbcEnv();
    return *env;
}

// Calls Odbc() first so that the configuration is in place before the driver manager hands out a
// handle. With driver QRNODBC, directory /tmp/x and extra LockTimeout=300; the text becomes
// DRIVER={QRNODBC};DBQ=/tmp/x;LockTimeout=300; so extra has to bring its own semicolons.
bool Conn::Open(const std::string& driver, const std::string& directory, const std::string& extra) {
    Odbc();
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env) != SQL_SUCCESS) return false;
    // The version must be declared before a connection handle is allocated; without it the driver
    // manager refuses the allocation as a sequence error.
    SQLSetEnvAttr(Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (SQLAllocHandle(SQL_HANDLE_DBC, Env, &Dbc) != SQL_SUCCESS) return false;
    std::string text = "DRIVER={" + driver + "};DBQ=" + directory + ";" + extra;
    SQLCHAR out[512];
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQLDriverConnect(Dbc, nullptr, (SQLCHAR*)text.c_str(), SQL_NTS, out, sizeof out, &outLength,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        // Clearing Dbc keeps Close from disconnecting a connection that was never made; Env stays
        // set and is freed there.
        SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
        Dbc = nullptr;
        return false;
    }
    return true;
}

// Frees the connection before its environment, as ODBC requires. Both handles are nulled, so the
// destructor may run after an explicit Close, and Open can be called again.
void Conn::Close() {
    if (Dbc != nullptr) {
        SQLDisconnect(Dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
    }
    if (Env != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, Env);
    Dbc = Env = nullptr;
}

SQLHSTMT Conn::Statement() {
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, Dbc, &stmt), SQL_SUCCESS);
    return stmt;
}

SQLRETURN Exec(SQLHSTMT stmt, const std::string& sql) {
    return SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
}

namespace {

std::string Record(SQLSMALLINT type, SQLHANDLE handle, bool wantState) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLCHAR message[512] = {0};
    SQLSMALLINT length = 0;
    // A message longer than the buffer returns SQL_SUCCESS_WITH_INFO and still counts, cut short.
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) return "";
    return wantState ? std::string((char*)state) : std::string((char*)message);
}

}  // namespace

std::string State(SQLSMALLINT type, SQLHANDLE handle) { return Record(type, handle, true); }
std::string Message(SQLSMALLINT type, SQLHANDLE handle) { return Record(type, handle, false); }

bool FetchRow(SQLHSTMT stmt, int columns, std::string* row) {
    SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) return false;
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << State(SQL_HANDLE_STMT, stmt);
    if (!SQL_SUCCEEDED(rc)) return false;
    row->clear();
    for (int c = 1; c <= columns; ++c) {
        char buffer[256] = {0};
        SQLLEN length = 0;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, SQLUSMALLINT(c), SQL_C_CHAR, buffer, sizeof buffer, &length)));
        std::string value = length == SQL_NULL_DATA ? "NULL" : buffer;
        while (!value.empty() && value.back() == ' ') value.pop_back();
        // A double read as 20.0 becomes 20, so both libraries can be held to the same expected
        // rows.
        if (value.size() > 2 && value.compare(value.size() - 2, 2, ".0") == 0) value.resize(value.size() - 2);
        if (c > 1) *row += "|";
        *row += value;
    }
    return true;
}

Rows FetchAll(SQLHSTMT stmt, int columns) {
    Rows rows;
    std::string row;
    while (FetchRow(stmt, columns, &row)) rows.push_back(row);
    // Closes only the cursor; a prepared statement can be executed again afterwards.
    SQLFreeStmt(stmt, SQL_CLOSE);
    return rows;
}

Rows Select(Conn& conn, const std::string& sql, int columns) {
    SQLHSTMT stmt = conn.Statement();
    Rows rows;
    SQLRETURN rc = Exec(stmt, sql);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << State(SQL_HANDLE_STMT, stmt);
    if (SQL_SUCCEEDED(rc)) rows = FetchAll(stmt, columns);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return rows;
}

long DbfRecords(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return -1;
    unsigned char header[8];
    bool ok = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!ok) return -1;
    // Bytes 4 to 7 hold the count with the lowest byte first: 5, 0, 0, 0 gives 5. Deleted rows
    // count until they are packed out.
    return long(header[4]) | long(header[5]) << 8 | long(header[6]) << 16 | long(header[7]) << 24;
}

}  // namespace sharetest
