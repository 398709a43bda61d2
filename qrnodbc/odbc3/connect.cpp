// Connecting through the ODBC 3 library: SQLConnectW and SQLDriverConnectW convert their UTF-16
// strings (lengths in characters) for the driver's calls; SQLDisconnect, SQLEndTran, SQLNativeSqlW.
#include "odbc3/odbc3.h"
#include "table/table.h"

namespace {

// The completed connection string the driver writes before it becomes UTF-16: the five values at
// their longest, their keys and separators.
enum { CONNECT_OUT_MAX = 1024 };

// A connection made with autocommit off starts in manual-commit mode.
SQLRETURN StartMode(Connection* dbc, SQLRETURN rc) {
    if ((rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) || dbc->Autocommit != SQL_AUTOCOMMIT_OFF ||
        dbc->Database == nullptr)
        return rc;
    if (TblSetManualCommit(dbc->Database, true) == TBL_OK) return rc;
    DrvDisconnect(dbc);
    return Conn3Result(dbc, ERR_MEMORY);
}

// How long a statement waits for a table another connection holds when neither the connection
// string nor the data source says, in milliseconds.
const int32_t DEFAULT_LOCK_TIMEOUT = 5000;

SQLRETURN WithDefaultLockTimeout(Connection* dbc, SQLRETURN rc) {
    if ((rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) && dbc->Database != nullptr &&
        dbc->Database->LockTimeout < 0)
        dbc->Database->LockTimeout = DEFAULT_LOCK_TIMEOUT;
    return rc;
}

}  // namespace

void Odbc3CloseCursors(Connection* dbc) {
    for (Statement* stmt = dbc->StatementList; stmt != nullptr; stmt = stmt->Next)
        if (stmt->ResultKind != RESULT_NONE) FreeStatement(stmt, SQL_CLOSE);
}

extern "C" {

SQLRETURN SQL_API SQLConnectW(SQLHDBC ConnectionHandle, SQLWCHAR* ServerName, SQLSMALLINT NameLength1,
                              SQLWCHAR* UserName, SQLSMALLINT NameLength2, SQLWCHAR* Authentication,
                              SQLSMALLINT NameLength3) {
    Connection* dbc = static_cast<Connection*>(ConnectionHandle);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    NarrowText dsn, uid, pwd;
    bool ok = NarrowArgument(ServerName, NameLength1, &dsn);
    ok = NarrowArgument(UserName, NameLength2, &uid) && ok;
    ok = NarrowArgument(Authentication, NameLength3, &pwd) && ok;
    SQLRETURN rc = ok ? DrvConnect(dbc, NarrowChars(dsn), NarrowSmallLength(dsn), NarrowChars(uid),
                                   NarrowSmallLength(uid), NarrowChars(pwd), NarrowSmallLength(pwd))
                      : Conn3Result(dbc, ERR_MEMORY);
    NarrowFree(&dsn);
    NarrowFree(&uid);
    NarrowFree(&pwd);
    return StartMode(dbc, WithDefaultLockTimeout(dbc, rc));
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC ConnectionHandle, SQLHWND WindowHandle, SQLWCHAR* InConnectionString,
                                    SQLSMALLINT StringLength1, SQLWCHAR* OutConnectionString, SQLSMALLINT BufferLength,
                                    SQLSMALLINT* StringLength2Ptr, SQLUSMALLINT DriverCompletion) {
    Connection* dbc = static_cast<Connection*>(ConnectionHandle);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    if (BufferLength < 0 && OutConnectionString != nullptr) return Conn3Result(dbc, ERR3_BUFFER_LENGTH);
    NarrowText in;
    if (!NarrowArgument(InConnectionString, StringLength1, &in)) return Conn3Result(dbc, ERR_MEMORY);
    char out[CONNECT_OUT_MAX];
    out[0] = '\0';
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = DrvDriverConnect(dbc, WindowHandle, NarrowChars(in), NarrowSmallLength(in),
                                    reinterpret_cast<SQLCHAR*>(out), sizeof out, &outLength, DriverCompletion);
    NarrowFree(&in);
    rc = StartMode(dbc, WithDefaultLockTimeout(dbc, rc));
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
    int code = ReturnWideChars(OutConnectionString, BufferLength, StringLength2Ptr, out);
    return Conn3Result(dbc, code);
}

// A transaction that has changed rows must end first: the disconnect then fails and changes nothing.
SQLRETURN SQL_API SQLDisconnect(SQLHDBC ConnectionHandle) {
    Connection* dbc = static_cast<Connection*>(ConnectionHandle);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    if (TblTransactionOpen(dbc->Database)) {
        dbc->ErrorCode = ERR_NONE;
        return Conn3Result(dbc, ERR3_TRANSACTION_STATE);
    }
    return DrvDisconnect(ConnectionHandle);
}

// Commits or rolls back the connection's transaction (in autocommit mode there is none: every
// change reached the files when its statement executed). Open results are closed first.
SQLRETURN SQL_API SQLEndTran(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT CompletionType) {
    if (Handle == nullptr) return SQL_INVALID_HANDLE;
    int16_t* errorField;
    Connection* first;
    bool one = HandleType == SQL_HANDLE_DBC;
    if (HandleType == SQL_HANDLE_ENV) {
        errorField = &static_cast<Environment*>(Handle)->ErrorCode;
        first = static_cast<Environment*>(Handle)->ConnectionList;
    } else if (one) {
        errorField = &static_cast<Connection*>(Handle)->ErrorCode;
        first = static_cast<Connection*>(Handle);
    } else {
        return SQL_INVALID_HANDLE;
    }
    if (CompletionType != SQL_COMMIT && CompletionType != SQL_ROLLBACK)
        return Odbc3Result(errorField, ERR3_TRANSACTION_CODE);
    int code = ERR_NONE;
    for (Connection* dbc = first; dbc != nullptr; dbc = one ? nullptr : dbc->Next) {
        if (dbc->Database == nullptr) continue;
        Odbc3CloseCursors(dbc);
        int ended = CompletionType == SQL_COMMIT ? TblCommit(dbc->Database) : TblRollback(dbc->Database);
        if (ended != TBL_OK) code = ERR_ISAM;
    }
    return Odbc3Result(errorField, code);
}


// The driver runs its own dialect without escapes to translate: the text comes back as it went in.
SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC ConnectionHandle, SQLWCHAR* InStatementText, SQLINTEGER TextLength1,
                                SQLWCHAR* OutStatementText, SQLINTEGER BufferLength, SQLINTEGER* TextLength2Ptr) {
    Connection* dbc = static_cast<Connection*>(ConnectionHandle);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    dbc->ErrorCode = ERR_NONE;
    if (InStatementText == nullptr) return Conn3Result(dbc, ERR3_NULL_POINTER);
    if (BufferLength < 0 && OutStatementText != nullptr) return Conn3Result(dbc, ERR3_BUFFER_LENGTH);
    NarrowText in;
    if (!NarrowArgument(InStatementText, TextLength1, &in)) return Conn3Result(dbc, ERR_MEMORY);
    SQLLEN bytes = 0;
    int code = ReturnWideBytes(OutStatementText, SQLLEN(BufferLength) * 2, &bytes, in.Text);
    if (TextLength2Ptr != nullptr) *TextLength2Ptr = static_cast<SQLINTEGER>(bytes / 2);
    NarrowFree(&in);
    return Conn3Result(dbc, code);
}

}  // extern "C"
