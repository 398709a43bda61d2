// Entry points of areas not built yet: each answers "Not supported" on its handle so the library links and loads.
#include "driver/diag.h"
#include "driver/handles.h"

namespace {

SQLRETURN StmtNotSupported(SQLHSTMT hstmt) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    return StmtResult(static_cast<Statement*>(hstmt), ERR_NOT_SUPPORTED);
}

SQLRETURN ConnNotSupported(SQLHDBC hdbc) {
    if (hdbc == nullptr) return SQL_INVALID_HANDLE;
    return ConnResult(static_cast<Connection*>(hdbc), ERR_NOT_SUPPORTED);
}

}  // namespace

extern "C" {

// Result description.
SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT hstmt, SQLSMALLINT*) { return StmtNotSupported(hstmt); }
SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT hstmt, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*,
                                 SQLULEN*, SQLSMALLINT*, SQLSMALLINT*) {
    return StmtNotSupported(hstmt);
}
SQLRETURN SQL_API SQLColAttributes(SQLHSTMT hstmt, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*,
                                   SQLLEN*) {
    return StmtNotSupported(hstmt);
}
SQLRETURN SQL_API SQLBindCol(SQLHSTMT hstmt, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) {
    return StmtNotSupported(hstmt);
}

// Fetch.
SQLRETURN SQL_API SQLFetch(SQLHSTMT hstmt) { return StmtNotSupported(hstmt); }
SQLRETURN SQL_API SQLGetData(SQLHSTMT hstmt, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) {
    return StmtNotSupported(hstmt);
}

// Catalog functions.
SQLRETURN SQL_API SQLTables(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                            SQLCHAR*, SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN SQL_API SQLColumns(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                             SQLCHAR*, SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN SQL_API SQLStatistics(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                SQLUSMALLINT, SQLUSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT hstmt, SQLUSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                    SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                      SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                 SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                      SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN SQL_API SQLProcedures(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                     SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}

// Capabilities and options (SQLGetFunctions is in functions.cpp: the manager needs it to connect).
SQLRETURN SQL_API SQLGetInfo(SQLHDBC hdbc, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*) {
    return ConnNotSupported(hdbc);
}
SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT hstmt, SQLSMALLINT) { return StmtNotSupported(hstmt); }
SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC hdbc, SQLUSMALLINT, SQLPOINTER) { return ConnNotSupported(hdbc); }
SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC hdbc, SQLUSMALLINT, SQLULEN) { return ConnNotSupported(hdbc); }
SQLRETURN SQL_API SQLGetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT, SQLPOINTER) { return StmtNotSupported(hstmt); }
SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT, SQLULEN) { return StmtNotSupported(hstmt); }

}  // extern "C"
