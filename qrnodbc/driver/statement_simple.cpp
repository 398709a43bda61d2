// Statement calls with a fixed answer: row count, cancel, more results, transactions, and the unsupported calls.
#include "driver/calls.h"
#include "driver/diag.h"
#include "driver/handles.h"

namespace {

// The unsupported calls report "Not supported" without touching anything else.
SQLRETURN StmtNotSupported(SQLHSTMT hstmt) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    return StmtResult(static_cast<Statement*>(hstmt), ERR_NOT_SUPPORTED);
}

}  // namespace

SQLRETURN DrvRowCount(SQLHSTMT hstmt, SQLLEN* pcrow) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    if (pcrow != nullptr) *pcrow = stmt->RowCount;
    return SQL_SUCCESS;
}

// There is no asynchronous execution to cancel: cancelling closes the statement.
SQLRETURN DrvCancel(SQLHSTMT hstmt) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    return FreeStatement(static_cast<Statement*>(hstmt), SQL_CLOSE);
}

// A statement has at most one result set; asking for the next closes the current one.
SQLRETURN DrvMoreResults(SQLHSTMT hstmt) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    CloseStatement(stmt);
    return SQL_NO_DATA_FOUND;
}

// Every change reaches the files when its statement executes: commit and rollback have nothing to do.
SQLRETURN DrvTransact(SQLHENV henv, SQLHDBC hdbc, SQLUSMALLINT) {
    if (hdbc != nullptr) {
        static_cast<Connection*>(hdbc)->ErrorCode = ERR_NONE;
        return SQL_SUCCESS;
    }
    if (henv == nullptr) return SQL_INVALID_HANDLE;
    static_cast<Environment*>(henv)->ErrorCode = ERR_NONE;
    return SQL_SUCCESS;
}

SQLRETURN DrvNativeSql(SQLHDBC hdbc, SQLCHAR*, SQLINTEGER, SQLCHAR*, SQLINTEGER, SQLINTEGER*) {
    if (hdbc == nullptr) return SQL_INVALID_HANDLE;
    return ConnResult(static_cast<Connection*>(hdbc), ERR_NOT_SUPPORTED);
}

SQLRETURN DrvParamOptions(SQLHSTMT hstmt, SQLULEN, SQLULEN*) { return StmtNotSupported(hstmt); }

SQLRETURN DrvSetScrollOptions(SQLHSTMT hstmt, SQLUSMALLINT, SQLLEN, SQLUSMALLINT) {
    return StmtNotSupported(hstmt);
}

SQLRETURN DrvSetPos(SQLHSTMT hstmt, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT) { return StmtNotSupported(hstmt); }

