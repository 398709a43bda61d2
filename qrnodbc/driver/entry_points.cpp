// The ANSI library's ODBC 2.x entry points: each passes its arguments to the driver's call of the same name.
#include "driver/calls.h"

extern "C" {

// As in the other wrappers, the arguments go on unread and the return code comes back unchanged,
// so checks belong in the Drv call. The exported name, C linkage and SQL_API convention are what
// the driver manager binds to and must stay as they are. Driver code should call the Drv function,
// since the exported name may resolve to the manager's own.
SQLRETURN SQL_API SQLTables(SQLHSTMT hstmt, SQLCHAR* szTableQualifier, SQLSMALLINT cbTableQualifier,
                            SQLCHAR* szTableOwner, SQLSMALLINT cbTableOwner, SQLCHAR* szTableName,
                            SQLSMALLINT cbTableName, SQLCHAR* szTableType, SQLSMALLINT cbTableType) {
    return DrvTables(hstmt, szTableQualifier, cbTableQualifier, szTableOwner, cbTableOwner, szTableName, cbTableName,
                     szTableType, cbTableType);
}

// The four text and length pairs have identical types, so the compiler would accept two swapped
// pairs; their order here has to match DrvColumns.
SQLRETURN SQL_API SQLColumns(SQLHSTMT hstmt, SQLCHAR* a1, SQLSMALLINT a2, SQLCHAR* a3, SQLSMALLINT a4,
                             SQLCHAR* szTableName, SQLSMALLINT cbTableName, SQLCHAR* szColumnName,
                             SQLSMALLINT cbColumnName) {
    return DrvColumns(hstmt, a1, a2, a3, a4, szTableName, cbTableName, szColumnName, cbColumnName);
}

// a7 and a8 share a type as well, so exchanging them would go unnoticed at compile time.
SQLRETURN SQL_API SQLStatistics(SQLHSTMT hstmt, SQLCHAR* a1, SQLSMALLINT a2, SQLCHAR* a3, SQLSMALLINT a4,
                                SQLCHAR* szTableName, SQLSMALLINT cbTableName, SQLUSMALLINT a7, SQLUSMALLINT a8) {
    return DrvStatistics(hstmt, a1, a2, a3, a4, szTableName, cbTableName, a7, a8);
}

// fColType stands before the first text, which shifts the numbering: the leading pairs are a2 with
// a3 and a4 with a5, not a1 with a2 as in SQLStatistics.
SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT hstmt, SQLUSMALLINT fColType, SQLCHAR* a2, SQLSMALLINT a3, SQLCHAR* a4,
                                    SQLSMALLINT a5, SQLCHAR* szTableName, SQLSMALLINT cbTableName, SQLUSMALLINT a8,
                                    SQLUSMALLINT a9) {
    return DrvSpecialColumns(hstmt, fColType, a2, a3, a4, a5, szTableName, cbTableName, a8, a9);
}

// SQLPrimaryKeys and SQLProcedures take the same parameter types, so forwarding to the wrong one
// of the three would still compile.
SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT hstmt, SQLCHAR* a1, SQLSMALLINT a2, SQLCHAR* a3, SQLSMALLINT a4,
                                     SQLCHAR* a5, SQLSMALLINT a6) {
    return DrvTablePrivileges(hstmt, a1, a2, a3, a4, a5, a6);
}

// Shares its parameter types with SQLColumns and SQLProcedureColumns; only the Drv name tells them
// apart.
SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT hstmt, SQLCHAR* a1, SQLSMALLINT a2, SQLCHAR* a3, SQLSMALLINT a4,
                                      SQLCHAR* a5, SQLSMALLINT a6, SQLCHAR* a7, SQLSMALLINT a8) {
    return DrvColumnPrivileges(hstmt, a1, a2, a3, a4, a5, a6, a7, a8);
}

SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT hstmt, SQLCHAR* a1, SQLSMALLINT a2, SQLCHAR* a3, SQLSMALLINT a4, SQLCHAR* a5,
                                 SQLSMALLINT a6) {
    return DrvPrimaryKeys(hstmt, a1, a2, a3, a4, a5, a6);
}

// Of the twelve arguments after the handle, the odd ones are texts and the even ones the lengths
// of the text before them.
SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT hstmt, SQLCHAR* a1, SQLSMALLINT a2, SQLCHAR* a3, SQLSMALLINT a4, SQLCHAR* a5,
                                 SQLSMALLINT a6, SQLCHAR* a7, SQLSMALLINT a8, SQLCHAR* a9, SQLSMALLINT a10,
                                 SQLCHAR* a11, SQLSMALLINT a12) {
    return DrvForeignKeys(hstmt, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
}

SQLRETURN SQL_API SQLProcedures(SQLHSTMT hstmt, SQLCHAR* a1, SQLSMALLINT a2, SQLCHAR* a3, SQLSMALLINT a4, SQLCHAR* a5,
                                SQLSMALLINT a6) {
    return DrvProcedures(hstmt, a1, a2, a3, a4, a5, a6);
}

SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT hstmt, SQLCHAR* a1, SQLSMALLINT a2, SQLCHAR* a3, SQLSMALLINT a4,
                                      SQLCHAR* a5, SQLSMALLINT a6, SQLCHAR* a7, SQLSMALLINT a8) {
    return DrvProcedureColumns(hstmt, a1, a2, a3, a4, a5, a6, a7, a8);
}

// Works on a connection handle, not a statement, and must succeed before statements can be
// allocated on that connection.
SQLRETURN SQL_API SQLConnect(SQLHDBC hdbc, SQLCHAR* szDSN, SQLSMALLINT cbDSN, SQLCHAR* szUID, SQLSMALLINT cbUID,
                             SQLCHAR* szAuthStr, SQLSMALLINT cbAuthStr) {
    return DrvConnect(hdbc, szDSN, cbDSN, szUID, cbUID, szAuthStr, cbAuthStr);
}

// The input length is passed by value, while the output string has both a buffer size and a
// pointer for the resulting length. The window handle is only handed on.
SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hdbc, SQLHWND hwnd, SQLCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn,
                                   SQLCHAR* szConnStrOut, SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut,
                                   SQLUSMALLINT fDriverCompletion) {
    return DrvDriverConnect(hdbc, hwnd, szConnStrIn, cbConnStrIn, szConnStrOut, cbConnStrOutMax, pcbConnStrOut,
                            fDriverCompletion);
}

// Takes the same strings as SQLDriverConnect, but neither a window handle nor a completion mode.
SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC hdbc, SQLCHAR* szConnStrIn, SQLSMALLINT cbConnStrIn, SQLCHAR* szConnStrOut,
                                   SQLSMALLINT cbConnStrOutMax, SQLSMALLINT* pcbConnStrOut) {
    return DrvBrowseConnect(hdbc, szConnStrIn, cbConnStrIn, szConnStrOut, cbConnStrOutMax, pcbConnStrOut);
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC hdbc) { return DrvDisconnect(hdbc); }

// The name must be unused by other statements of the connection, compared without regard to case.
// An empty or over-long name is refused rather than cut.
SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT hstmt, SQLCHAR* szCursor, SQLSMALLINT cbCursor) {
    return DrvSetCursorName(hstmt, szCursor, cbCursor);
}

// A name that does not fit the buffer is cut and answered with SQL_SUCCESS_WITH_INFO.
SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT hstmt, SQLCHAR* szCursor, SQLSMALLINT cbCursorMax, SQLSMALLINT* pcbCursor) {
    return DrvGetCursorName(hstmt, szCursor, cbCursorMax, pcbCursor);
}

// Either rgbDesc or pfDesc is filled, depending on fDescType, so an application may pass null for
// the one it does not need.
SQLRETURN SQL_API SQLColAttributes(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLUSMALLINT fDescType, SQLPOINTER rgbDesc,
                                   SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc, SQLLEN* pfDesc) {
    return DrvColAttributes(hstmt, icol, fDescType, rgbDesc, cbDescMax, pcbDesc, pfDesc);
}

// Also works on a SELECT that is prepared but not yet executed; a statement without a result set
// answers 0.
SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT hstmt, SQLSMALLINT* pccol) { return DrvNumResultCols(hstmt, pccol); }

// Null destinations are skipped. If one query fails, the destinations filled before it keep their
// new values.
SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLCHAR* szColName, SQLSMALLINT cbColNameMax,
                                 SQLSMALLINT* pcbColName, SQLSMALLINT* pfSqlType, SQLULEN* pcbColDef,
                                 SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable) {
    return DrvDescribeCol(hstmt, icol, szColName, cbColNameMax, pcbColName, pfSqlType, pcbColDef, pibScale, pfNullable);
}

// A null rgbValue removes the binding of the column instead of creating one.
SQLRETURN SQL_API SQLBindCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                             SQLLEN cbValueMax, SQLLEN* pcbValue) {
    return DrvBindCol(hstmt, icol, fCType, rgbValue, cbValueMax, pcbValue);
}

// Reads back what earlier calls left in a handle's ErrorCode. Many calls clear or replace that
// code, so an application has to ask before it uses the same handle again.
SQLRETURN SQL_API SQLError(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, SQLCHAR* szSqlState, SQLINTEGER* pfNativeError,
                           SQLCHAR* szErrorMsg, SQLSMALLINT cbErrorMsgMax, SQLSMALLINT* pcbErrorMsg) {
    return DrvError(henv, hdbc, hstmt, szSqlState, pfNativeError, szErrorMsg, cbErrorMsgMax, pcbErrorMsg);
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT hstmt) { return DrvFetch(hstmt); }

SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT hstmt, SQLUSMALLINT fFetchType, SQLLEN a2, SQLULEN* pcrow,
                                   SQLUSMALLINT* rgfRowStatus) {
    return DrvExtendedFetch(hstmt, fFetchType, a2, pcrow, rgfRowStatus);
}

// The parameter types are those of SQLBindCol, but here the buffer serves this call alone and is
// not remembered as a binding.
SQLRETURN SQL_API SQLGetData(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                             SQLLEN cbValueMax, SQLLEN* pcbValue) {
    return DrvGetData(hstmt, icol, fCType, rgbValue, cbValueMax, pcbValue);
}

// Handles are created from the outside in: environment, connection, then statements once the
// connection is open.
SQLRETURN SQL_API SQLAllocEnv(SQLHENV* phenv) { return DrvAllocEnv(phenv); }

SQLRETURN SQL_API SQLAllocConnect(SQLHENV henv, SQLHDBC* phdbc) { return DrvAllocConnect(henv, phdbc); }

SQLRETURN SQL_API SQLAllocStmt(SQLHDBC hdbc, SQLHSTMT* phstmt) { return DrvAllocStmt(hdbc, phstmt); }

// With SQL_DROP the handle itself ends, so nothing may touch hstmt after the forwarded call.
SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT hstmt, SQLUSMALLINT fOption) { return DrvFreeStmt(hstmt, fOption); }

// Release runs in the reverse order of allocation: disconnect first, then free the connection, and
// the environment last.
SQLRETURN SQL_API SQLFreeConnect(SQLHDBC hdbc) { return DrvFreeConnect(hdbc); }

SQLRETURN SQL_API SQLFreeEnv(SQLHENV henv) { return DrvFreeEnv(henv); }

// pfExists is a single value for one function but an array of 100 for SQL_API_ALL_FUNCTIONS, so it
// must be forwarded as a bare pointer.
SQLRETURN SQL_API SQLGetFunctions(SQLHDBC hdbc, SQLUSMALLINT fFunction, SQLUSMALLINT* pfExists) {
    return DrvGetFunctions(hdbc, fFunction, pfExists);
}

// Whether rgbInfoValue receives a string or a number depends on fInfoType, which is why it stays
// untyped.
SQLRETURN SQL_API SQLGetInfo(SQLHDBC hdbc, SQLUSMALLINT fInfoType, SQLPOINTER rgbInfoValue, SQLSMALLINT cbInfoValueMax,
                             SQLSMALLINT* pcbInfoValue) {
    return DrvGetInfo(hdbc, fInfoType, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
}

// Produces a result set whose columns are described from a fixed table, not from a parse tree.
SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT hstmt, SQLSMALLINT fSqlType) { return DrvGetTypeInfo(hstmt, fSqlType); }

// Some options carry a string address in vParam, so it must keep its full pointer width on the
// way; the same type is used for statement options.
SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC hdbc, SQLUSMALLINT fOption, SQLULEN vParam) {
    return DrvSetConnectOption(hdbc, fOption, vParam);
}

// What pvParam points to depends on the option, a number or a character buffer.
SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC hdbc, SQLUSMALLINT fOption, SQLPOINTER pvParam) {
    return DrvGetConnectOption(hdbc, fOption, pvParam);
}

SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT fOption, SQLULEN vParam) {
    return DrvSetStmtOption(hstmt, fOption, vParam);
}

SQLRETURN SQL_API SQLGetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT fOption, SQLPOINTER pvParam) {
    return DrvGetStmtOption(hstmt, fOption, pvParam);
}

// fParamType, fCType and fSqlType are three neighbours of one type, so a changed order would
// compile silently. The value and length addresses are read at execution, so they must stay valid
// until then.
SQLRETURN SQL_API SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT fParamType, SQLSMALLINT fCType,
                                   SQLSMALLINT fSqlType, SQLULEN a5, SQLSMALLINT a6, SQLPOINTER rgbValue, SQLLEN a8,
                                   SQLLEN* pcbValue) {
    return DrvBindParameter(hstmt, ipar, fParamType, fCType, fSqlType, a5, a6, rgbValue, a8, pcbValue);
}

// Used after an execution answers SQL_NEED_DATA: this call names the parameter that is due, and
// SQLPutData then supplies its value, possibly in several pieces.
SQLRETURN SQL_API SQLParamData(SQLHSTMT hstmt, SQLPOINTER* prgbValue) { return DrvParamData(hstmt, prgbValue); }

SQLRETURN SQL_API SQLPutData(SQLHSTMT hstmt, SQLPOINTER rgbValue, SQLLEN cbValue) {
    return DrvPutData(hstmt, rgbValue, cbValue);
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT hstmt, SQLSMALLINT* pcpar) { return DrvNumParams(hstmt, pcpar); }

SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT* pfSqlType, SQLULEN* pcbColDef,
                                   SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable) {
    return DrvDescribeParam(hstmt, ipar, pfSqlType, pcbColDef, pibScale, pfNullable);
}

// The length is an SQLINTEGER, unlike the 16-bit lengths of names, so statement text may exceed
// 32767 bytes.
SQLRETURN SQL_API SQLPrepare(SQLHSTMT hstmt, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr) {
    return DrvPrepare(hstmt, szSqlStr, cbSqlStr);
}

// Runs the statement left by SQLPrepare, and can be repeated without preparing again.
SQLRETURN SQL_API SQLExecute(SQLHSTMT hstmt) { return DrvExecute(hstmt); }

// Takes the same arguments as SQLPrepare, but prepares and executes in one call.
SQLRETURN SQL_API SQLExecDirect(SQLHSTMT hstmt, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr) {
    return DrvExecDirect(hstmt, szSqlStr, cbSqlStr);
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT hstmt, SQLLEN* pcrow) { return DrvRowCount(hstmt, pcrow); }

SQLRETURN SQL_API SQLCancel(SQLHSTMT hstmt) { return DrvCancel(hstmt); }

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT hstmt) { return DrvMoreResults(hstmt); }

// Both handles are passed on, since ODBC lets a transaction end for one connection or for a whole
// environment.
SQLRETURN SQL_API SQLTransact(SQLHENV henv, SQLHDBC hdbc, SQLUSMALLINT a2) { return DrvTransact(henv, hdbc, a2); }

SQLRETURN SQL_API SQLNativeSql(SQLHDBC hdbc, SQLCHAR* a1, SQLINTEGER a2, SQLCHAR* a3, SQLINTEGER a4, SQLINTEGER* a5) {
    return DrvNativeSql(hdbc, a1, a2, a3, a4, a5);
}

SQLRETURN SQL_API SQLParamOptions(SQLHSTMT hstmt, SQLULEN a1, SQLULEN* a2) { return DrvParamOptions(hstmt, a1, a2); }

SQLRETURN SQL_API SQLSetScrollOptions(SQLHSTMT hstmt, SQLUSMALLINT a1, SQLLEN a2, SQLUSMALLINT a3) {
    return DrvSetScrollOptions(hstmt, a1, a2, a3);
}

// The width of SQLSETPOSIROW depends on the platform, so the type from the ODBC headers has to be
// kept for a1.
SQLRETURN SQL_API SQLSetPos(SQLHSTMT hstmt, SQLSETPOSIROW a1, SQLUSMALLINT a2, SQLUSMALLINT a3) {
    return DrvSetPos(hstmt, a1, a2, a3);
}

}  // extern "C"
