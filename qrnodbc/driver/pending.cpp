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

// Fetch.
SQLRETURN SQL_API SQLFetch(SQLHSTMT hstmt) { return StmtNotSupported(hstmt); }
SQLRETURN SQL_API SQLGetData(SQLHSTMT hstmt, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*) {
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
