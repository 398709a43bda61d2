// Handles of the ODBC 3 library: SQLAllocHandle and SQLFreeHandle over the driver's records, with
// the ODBC 3 defaults of the connection and statement attributes and the four descriptors.
#include "odbc3/odbc3.h"
#include "platform/platform.h"

namespace {

// Applied only to a record that DrvAllocConnect has just created, so no value the application set
// earlier can be overwritten.
void SetConnectionDefaults(Connection* dbc) {
    dbc->Autocommit = SQL_AUTOCOMMIT_ON;
    dbc->AccessMode = SQL_MODE_READ_WRITE;
    // In ODBC a timeout of 0 means to wait without limit, for the login and for later requests
    // alike.
    dbc->LoginTimeout = 0;
    dbc->ConnectionTimeout = 0;
    // The same level AnswerOf reports as the default and as the only isolation option; the two
    // have to change together.
    dbc->TxnIsolation = SQL_TXN_SERIALIZABLE;
}

void SetStatementDefaults(Statement* stmt) {
    StatementAttributes& a = stmt->Attributes;
    a.CursorType = SQL_CURSOR_FORWARD_ONLY;
    a.Concurrency = SQL_CONCUR_READ_ONLY;
    // SQL_ATTR_ROW_ARRAY_SIZE and the SQL_ROWSET_SIZE of SQLExtendedFetch are kept apart, so
    // setting one leaves the other at a single row.
    a.RowArraySize = 1;
    a.ExtendedRowsetSize = 1;
    a.RowBindType = SQL_BIND_BY_COLUMN;
    a.ParamsetSize = 1;
    a.ParamBindType = SQL_PARAM_BIND_BY_COLUMN;
    a.RetrieveData = SQL_RD_ON;
    a.Noscan = SQL_NOSCAN_OFF;
    // Each descriptor learns its owner and its own index, so code handed only a descriptor handle
    // can find the statement and tell which of the four it holds.
    for (int16_t kind = 0; kind < DESC_COUNT; ++kind) {
        stmt->Descriptors[kind].Statement = stmt;
        stmt->Descriptors[kind].Kind = kind;
        stmt->Descriptors[kind].ErrorCode = ERR_NONE;
    }
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle, SQLHANDLE* OutputHandle) {
    switch (HandleType) {
        case SQL_HANDLE_ENV: {
            // There is no environment yet to keep an error code in, so the return code is all the
            // application gets.
            if (OutputHandle == nullptr) return SQL_ERROR;
            SQLRETURN rc = DrvAllocEnv(OutputHandle);
            // 0 marks a version not yet declared; SQLSetEnvAttr accepts no such value. The output
            // is read as a record only after success.
            if (rc == SQL_SUCCESS) static_cast<Environment*>(*OutputHandle)->OdbcVersion = 0;
            return rc;
        }
        case SQL_HANDLE_DBC: {
            Environment* env = static_cast<Environment*>(InputHandle);
            if (env == nullptr) return SQL_INVALID_HANDLE;
            // Unlike the environment case, a parent handle exists here, so HY009 is recorded on
            // it.
            if (OutputHandle == nullptr) return Env3Result(env, ERR3_NULL_POINTER);
            SQLRETURN rc = DrvAllocConnect(env, OutputHandle);
            if (rc == SQL_SUCCESS) SetConnectionDefaults(static_cast<Connection*>(*OutputHandle));
            return rc;
        }
        case SQL_HANDLE_STMT: {
            Connection* dbc = static_cast<Connection*>(InputHandle);
            if (dbc == nullptr) return SQL_INVALID_HANDLE;
            if (OutputHandle == nullptr) return Conn3Result(dbc, ERR3_NULL_POINTER);
            SQLRETURN rc = DrvAllocStmt(dbc, OutputHandle);
            if (rc == SQL_SUCCESS) SetStatementDefaults(static_cast<Statement*>(*OutputHandle));
            return rc;
        }
        case SQL_HANDLE_DESC: {
            // Only the statements' own descriptors exist.
            Connection* dbc = static_cast<Connection*>(InputHandle);
            if (dbc == nullptr) return SQL_INVALID_HANDLE;
            // The output is cleared before the error is reported, so the application is not left
            // holding an old value as a descriptor. A null output pointer gives the same HYC00
            // here, not HY009.
            if (OutputHandle != nullptr) *OutputHandle = nullptr;
            return Conn3Result(dbc, ERR3_NOT_IMPLEMENTED);
        }
        default:
            return SQL_ERROR;
    }
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle) {
    if (Handle == nullptr) return SQL_INVALID_HANDLE;
    switch (HandleType) {
        case SQL_HANDLE_ENV: return DrvFreeEnv(Handle);
        case SQL_HANDLE_DBC: return DrvFreeConnect(Handle);
        // SQL_DROP makes this the call that ends the statement itself; closing or unbinding while
        // keeping it goes through SQLFreeStmt.
        case SQL_HANDLE_STMT: return DrvFreeStmt(Handle, SQL_DROP);
        case SQL_HANDLE_DESC: {
            Descriptor* desc = static_cast<Descriptor*>(Handle);
            // The error goes into the descriptor's own field, and nothing is released: the
            // descriptor stays usable as long as its statement does.
            return Odbc3Result(&desc->ErrorCode, ERR3_IMPLICIT_DESC);
        }
        default:
            return SQL_ERROR;
    }
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option) {
    if (StatementHandle == nullptr) return SQL_INVALID_HANDLE;
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    // The options run from SQL_CLOSE (0) to SQL_RESET_PARAMS (3), and the type is unsigned, so one
    // comparison is enough: 4 gives HY092 and never reaches the driver.
    if (Option > SQL_RESET_PARAMS) return Stmt3Result(stmt, ERR3_ATTRIBUTE);
    return DrvFreeStmt(StatementHandle, Option);
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER) {
    Environment* env = static_cast<Environment*>(EnvironmentHandle);
    if (env == nullptr) return SQL_INVALID_HANDLE;
    // Cleared first because the successful version case returns without going through Env3Result
    // and would otherwise leave an old error behind.
    env->ErrorCode = ERR_NONE;
    // Integer attributes travel in the pointer argument itself, not behind it: a Value of
    // (SQLPOINTER)3 becomes the number 3. Value must not be dereferenced here.
    SQLINTEGER number = static_cast<SQLINTEGER>(reinterpret_cast<intptr_t>(Value));
    switch (Attribute) {
        case SQL_ATTR_ODBC_VERSION:
            // A refused version leaves the one declared before in place.
            if (number != SQL_OV_ODBC2 && number != SQL_OV_ODBC3 && number != SQL_OV_ODBC3_80)
                return Env3Result(env, ERR3_ATTRIBUTE_VALUE);
            env->OdbcVersion = number;
            return SQL_SUCCESS;
        case SQL_ATTR_OUTPUT_NTS:
            // Asking for terminated strings only confirms what SQLGetEnvAttr reports, so it
            // succeeds; turning them off gives HYC00.
            return Env3Result(env, number == SQL_TRUE ? int(ERR_NONE) : ERR3_NOT_IMPLEMENTED);
        case SQL_ATTR_CONNECTION_POOLING:
        case SQL_ATTR_CP_MATCH:
            return Env3Result(env, ERR3_NOT_IMPLEMENTED);
        default:
            return Env3Result(env, ERR3_ATTRIBUTE);
    }
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER,
                                SQLINTEGER* StringLength) {
    Environment* env = static_cast<Environment*>(EnvironmentHandle);
    if (env == nullptr) return SQL_INVALID_HANDLE;
    env->ErrorCode = ERR_NONE;
    SQLINTEGER number;
    switch (Attribute) {
        // The version is read through Odbc3Version, not from the field, which holds 0 until the
        // application declares one.
        case SQL_ATTR_ODBC_VERSION: number = Odbc3Version(env); break;
        case SQL_ATTR_OUTPUT_NTS: number = SQL_TRUE; break;
        case SQL_ATTR_CONNECTION_POOLING: number = SQL_CP_OFF; break;
        case SQL_ATTR_CP_MATCH: number = SQL_CP_STRICT_MATCH; break;
        // Returning here keeps the unset number from being stored below and leaves both outputs
        // untouched.
        default: return Env3Result(env, ERR3_ATTRIBUTE);
    }
    // Both outputs are optional. Each attribute is one SQLINTEGER, so the buffer length argument
    // is not consulted.
    if (Value != nullptr) *static_cast<SQLINTEGER*>(Value) = number;
    if (StringLength != nullptr) *StringLength = sizeof number;
    return SQL_SUCCESS;
}

}  // extern "C"
