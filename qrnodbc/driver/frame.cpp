// Handle records: allocation and release of environments, connections and statements, and their lists.
#include "driver/calls.h"
#include "driver/diag.h"
#include "driver/handles.h"
#include "platform/platform.h"

#include "sql/scroll.h"
#include "sql/tree.h"
#include "table/table.h"

namespace {

// Next is read before the record is freed, and the head moves on each time, so the list ends empty
// and a repeated call does nothing. Only the binding records are freed, not the buffers they point
// to.
void UnbindColumns(Statement* stmt) {
    while (stmt->BoundColumns != nullptr) {
        BoundColumn* next = stmt->BoundColumns->Next;
        PlatFree(stmt->BoundColumns);
        stmt->BoundColumns = next;
    }
}

void ResetParams(Statement* stmt) {
    while (stmt->BoundParams != nullptr) {
        BoundParam* next = stmt->BoundParams->Next;
        PlatFree(stmt->BoundParams);
        stmt->BoundParams = next;
    }
}

// The head has no predecessor, so it is replaced in the connection itself; any other statement is
// bypassed through the one before it. The record is not freed here, which lets the caller do that
// afterwards.
void UnlinkStatement(Statement* stmt) {
    Connection* dbc = stmt->Connection;
    if (dbc->StatementList == stmt) {
        dbc->StatementList = stmt->Next;
        return;
    }
    for (Statement* s = dbc->StatementList; s != nullptr; s = s->Next) {
        if (s->Next == stmt) {
            s->Next = stmt->Next;
            return;
        }
    }
}

void UnlinkConnection(Connection* dbc) {
    Environment* env = dbc->Environment;
    if (env->ConnectionList == dbc) {
        env->ConnectionList = dbc->Next;
        return;
    }
    for (Connection* c = env->ConnectionList; c != nullptr; c = c->Next) {
        if (c->Next == dbc) {
            c->Next = dbc->Next;
            return;
        }
    }
}

// Frees the statement's tree, which closes its tables; a failed close is kept for the caller.
void FreeTree(Statement* stmt) {
    DatabaseInfo* database = stmt->Connection->Database;
    // A failed close shows up as a change in the database's counter: 2 before and 3 after TreeFree
    // sets CloseFailed. The flag is never cleared here, so it lasts until FreeStatement reports
    // it.
    int32_t failures = database != nullptr ? database->CloseFailures : 0;
    TreeFree(stmt->ParseTree);
    stmt->ParseTree = nullptr;
    if (database != nullptr && database->CloseFailures != failures) stmt->CloseFailed = 1;
}

}  // namespace

void CloseStatement(Statement* stmt) {
    ScrollClose(stmt->Scroll);
    stmt->Scroll = nullptr;
    stmt->RowsetSize = 0;
    stmt->RowsetRows = 0;
    DrvCloseTextSources(stmt);
    stmt->ResultKind = RESULT_NONE;
    stmt->CatalogMode = 0;
    stmt->RowNumber = ROW_NONE;
    stmt->TypeFilter = 0;
    if (stmt->TableEnum != nullptr) {
        TblEndEnum(stmt->TableEnum);
        stmt->TableEnum = nullptr;
    }
    stmt->TableName[0] = '\0';
    if (stmt->CatalogTable != nullptr) {
        TblCloseTable(stmt->CatalogTable);
        stmt->CatalogTable = nullptr;
    }
    stmt->ColumnPattern[0] = '\0';
    if (stmt->ParseTree != nullptr && stmt->Prepared == 0) FreeTree(stmt);
    stmt->NeedData = 0;
    stmt->CurrentParam = -1;
    stmt->PutOffset = -1;
    stmt->GetDataColumn = 0;
    stmt->RowCount = -1;
    stmt->GetDataOffset = 0;
}

// Frees the tree whether or not it was prepared, unlike CloseStatement, and resets the parameter
// progress that referred to it.
void ReleaseParseTree(Statement* stmt) {
    if (stmt->ParseTree != nullptr) FreeTree(stmt);
    stmt->Prepared = 0;
    stmt->NeedData = 0;
    stmt->CurrentParam = -1;
    stmt->PutOffset = -1;
    stmt->RowCount = -1;
}

// Refuses to start while a result set is open or parameter data is still awaited. ResultKind is
// left for the caller to set; until then the statement still counts as having no result.
// ROW_BEFORE_FIRST makes the first fetch land on row 0.
int BeginResultSet(Statement* stmt) {
    if (stmt->ResultKind != RESULT_NONE || stmt->NeedData != 0) return ERR_CURSOR_STATE;
    stmt->RowNumber = ROW_BEFORE_FIRST;
    stmt->RowCount = -1;
    stmt->GetDataColumn = 0;
    stmt->GetDataOffset = 0;
    return ERR_NONE;
}

SQLRETURN FreeStatement(Statement* stmt, SQLUSMALLINT option) {
    stmt->ErrorCode = ERR_NONE;
    switch (option) {
        case SQL_CLOSE:
            CloseStatement(stmt);
            // The flag is cleared as it is reported, so one failed close yields one error. The
            // result set is already closed by then.
            if (stmt->CloseFailed) {
                stmt->CloseFailed = 0;
                return StmtResult(stmt, ERR_ISAM);
            }
            return SQL_SUCCESS;
        case SQL_DROP:
            CloseStatement(stmt);
            // CloseStatement has already freed an unprepared tree, so this matters for a prepared
            // one. It must come before the CloseFailed test, which covers failures from both
            // calls.
            ReleaseParseTree(stmt);
            if (stmt->CloseFailed) {
                // Reported while the handle still exists; the next SQL_DROP frees it.
                stmt->CloseFailed = 0;
                return StmtResult(stmt, ERR_ISAM);
            }
            UnbindColumns(stmt);
            ResetParams(stmt);
            // The statement has to leave the connection's list before its memory is freed, or the
            // list would keep a dangling pointer.
            UnlinkStatement(stmt);
            PlatFree(stmt);
            return SQL_SUCCESS;
        case SQL_UNBIND:
            UnbindColumns(stmt);
            return SQL_SUCCESS;
        case SQL_RESET_PARAMS:
            // Bindings must stay in place while the statement is still waiting for parameter data.
            if (stmt->NeedData != 0) return StmtResult(stmt, ERR_CURSOR_STATE);
            ResetParams(stmt);
            return SQL_SUCCESS;
        default:
            return SQL_SUCCESS;
    }
}

// Drops every statement, then disconnects, then frees the record. If a drop fails, the connection
// stays allocated and linked with the remaining statements, and a later call resumes from there.
SQLRETURN FreeConnection(Connection* dbc) {
    dbc->ErrorCode = ERR_NONE;
    while (dbc->StatementList != nullptr) {
        Statement* stmt = dbc->StatementList;
        // A successful drop unlinks the statement, which moves the list head and lets the loop
        // end.
        SQLRETURN rc = FreeStatement(stmt, SQL_DROP);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
            // The failed statement still exists, so its code can be copied to the connection,
            // where SQLError finds it through the handle the caller passed.
            dbc->ErrorCode = stmt->ErrorCode;
            return rc;
        }
    }
    // Disconnecting comes after the statements are gone, because freeing their trees closes tables
    // and reads the database's failure counter.
    if (dbc->Database != nullptr) {
        TblDisconnect(dbc->Database);
        dbc->Database = nullptr;
    }
    UnlinkConnection(dbc);
    PlatFree(dbc);
    return SQL_SUCCESS;
}

SQLRETURN DrvAllocEnv(SQLHENV* phenv) {
    if (phenv == nullptr) return SQL_ERROR;
    Environment* env = static_cast<Environment*>(PlatAlloc(sizeof(Environment)));
    *phenv = env;
    return env != nullptr ? SQL_SUCCESS : SQL_ERROR;
}

SQLRETURN DrvAllocConnect(SQLHENV henv, SQLHDBC* phdbc) {
    Environment* env = static_cast<Environment*>(henv);
    if (env == nullptr) return SQL_INVALID_HANDLE;
    env->ErrorCode = ERR_NONE;
    if (phdbc == nullptr) return EnvResult(env, ERR_INTERNAL);
    Connection* dbc = static_cast<Connection*>(PlatAlloc(sizeof(Connection)));
    if (dbc == nullptr) {
        *phdbc = nullptr;
        return EnvResult(env, ERR_MEMORY);
    }
    dbc->Environment = env;
    dbc->Next = env->ConnectionList;
    env->ConnectionList = dbc;
    *phdbc = dbc;
    return SQL_SUCCESS;
}

SQLRETURN DrvAllocStmt(SQLHDBC hdbc, SQLHSTMT* phstmt) {
    Connection* dbc = static_cast<Connection*>(hdbc);
    if (dbc == nullptr) return SQL_INVALID_HANDLE;
    dbc->ErrorCode = ERR_NONE;
    if (phstmt == nullptr) return ConnResult(dbc, ERR_INTERNAL);
    Statement* stmt = static_cast<Statement*>(PlatAlloc(sizeof(Statement)));
    if (stmt == nullptr) {
        *phstmt = nullptr;
        return ConnResult(dbc, ERR_MEMORY);
    }
    stmt->Connection = dbc;
    stmt->ResultKind = RESULT_NONE;
    stmt->RowNumber = ROW_NONE;
    stmt->CurrentParam = -1;
    stmt->PutOffset = -1;
    stmt->RowCount = -1;
    stmt->Next = dbc->StatementList;
    dbc->StatementList = stmt;
    *phstmt = stmt;
    return SQL_SUCCESS;
}

SQLRETURN DrvFreeStmt(SQLHSTMT hstmt, SQLUSMALLINT fOption) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    return FreeStatement(static_cast<Statement*>(hstmt), fOption);
}

SQLRETURN DrvFreeConnect(SQLHDBC hdbc) {
    if (hdbc == nullptr) return SQL_INVALID_HANDLE;
    return FreeConnection(static_cast<Connection*>(hdbc));
}

SQLRETURN DrvFreeEnv(SQLHENV henv) {
    Environment* env = static_cast<Environment*>(henv);
    if (env == nullptr) return SQL_INVALID_HANDLE;
    env->ErrorCode = ERR_NONE;
    while (env->ConnectionList != nullptr) {
        Connection* dbc = env->ConnectionList;
        SQLRETURN rc = FreeConnection(dbc);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
            env->ErrorCode = dbc->ErrorCode;
            return rc;
        }
    }
    PlatFree(env);
    return SQL_SUCCESS;
}

