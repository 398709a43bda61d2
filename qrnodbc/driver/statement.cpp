// SQLPrepare, SQLExecute and SQLExecDirect: SQL text into a parse tree, and the tree's executions.
#include <cstdint>

#include "convert/convert.h"
#include "driver/calls.h"
#include "driver/diag.h"
#include "driver/handles.h"
#include "driver/statement_internal.h"
#include "sql/analyze.h"
#include "sql/execute.h"
#include "sql/params.h"
#include "sql/parser.h"
#include "sql/tree.h"
#include "table/table.h"

namespace {

// Parses and analyses the text into the statement's tree; a SELECT gets a cursor name.
SQLRETURN PrepareText(Statement* stmt, const char* text, SQLLEN textLength) {
    stmt->ErrorCode = ERR_NONE;
    if (stmt->ResultKind != RESULT_NONE || stmt->NeedData != 0) return StmtResult(stmt, ERR_CURSOR_STATE);
    if (stmt->ParseTree != nullptr) ReleaseParseTree(stmt);
    stmt->RowCount = -1;
    // A statement of a connection that is not (or no longer) connected has no database to parse for.
    if (stmt->Connection->Database == nullptr) return StmtResult(stmt, ERR_INTERNAL);

    SQLLEN length = EffectiveLength(text, textLength, INT32_MAX);
    ParseTree* tree = nullptr;
    int rc = ParseStatement(stmt->Connection->Database, text, static_cast<int32_t>(length), &tree);
    if (rc != ERR_NONE) return StmtResult(stmt, rc);
    stmt->ParseTree = tree;

    // Analysis opens the tables; one opened for update that owes a pack is a warning.
    DatabaseInfo* database = stmt->Connection->Database;
    int32_t packsOwed = database->PacksOwed;
    rc = AnalyzeNode(&stmt->ParseTree, 0, TblNamesCaseSensitive());
    if (rc != ERR_NONE) {
        TreeFree(stmt->ParseTree);
        stmt->ParseTree = nullptr;
        return StmtResult(stmt, rc);
    }

    int32_t statementNode = stmt->ParseTree->Root.Root.StatementNode;
    if (TreeNode(stmt->ParseTree, statementNode)->Kind == NODE_SELECT && stmt->CursorName[0] == '\0')
        GenerateCursorName(stmt);
    stmt->Prepared = 1;
    if (database->PacksOwed != packsOwed) {
        stmt->PackOwedBytes = database->PackOwedBytes;
        return StmtResult(stmt, ERR_PACK_OWED);
    }
    return SQL_SUCCESS;
}

// Gives every parameter its bound value, marks the data-at-execution ones, then runs the tree
// unless data is still owed. direct: SQLExecDirect's execution, whose tree goes at its end.
SQLRETURN ExecutePrepared(Statement* stmt, bool direct) {
    stmt->ErrorCode = ERR_NONE;
    if (stmt->ResultKind != RESULT_NONE || stmt->NeedData != 0 || stmt->ParseTree == nullptr)
        return StmtResult(stmt, ERR_CURSOR_STATE);
    ParseTree* tree = stmt->ParseTree;
    if (tree->Root.Kind != NODE_ROOT) return StmtResult(stmt, ERR_INTERNAL);
    stmt->RowCount = -1;
    stmt->NeedData = 0;
    stmt->CurrentParam = -1;
    stmt->PutOffset = -1;

    for (int32_t index = tree->Root.Root.FirstParameter; index >= 0;
         index = TreeNode(tree, index)->Parameter.NextParameter) {
        ParseNode* node = TreeNode(tree, index);
        BoundParam* binding = FindBoundParam(stmt, node->Parameter.ParamNumber);
        if (binding == nullptr) {
            stmt->NeedData = 0;
            return StmtResult(stmt, ERR_PARAM_MISSING);
        }
        SQLLEN length = binding->Length != nullptr ? *binding->Length : SQL_NTS;
        // SQL_LEN_DATA_AT_EXEC(n) marks data at execution too; n is only a length hint.
        if (length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET) {
            node->Parameter.AtExec = 1;
            stmt->NeedData = 1;
            // Until SQLPutData supplies it, the parameter is NULL rather than a stale value.
            ConvertParameter(stmt->ParseTree, index, nullptr, binding->CType, nullptr, SQL_NULL_DATA);
            continue;
        }
        node->Parameter.AtExec = 0;
        int rc = ConvertParameter(stmt->ParseTree, index, nullptr, binding->CType, binding->Value, length);
        if (rc != ERR_NONE && rc != ERR_TRUNCATED) {
            stmt->NeedData = 0;
            return StmtResult(stmt, rc);
        }
    }
    if (stmt->NeedData != 0) return SQL_NEED_DATA;
    return RunExecution(stmt, direct);
}

}  // namespace

SQLRETURN RunExecution(Statement* stmt, bool direct) {
    int64_t rowCount = -1;
    bool selectResult = false;
    // A table the execution closes itself may fail to close after its changes are on disk; that
    // is kept for the caller as when the tree is freed.
    DatabaseInfo* database = stmt->Connection->Database;
    int32_t failures = database != nullptr ? database->CloseFailures : 0;
    int rc = ExecuteTree(stmt->ParseTree, &rowCount, &selectResult, direct);
    if (database != nullptr && database->CloseFailures != failures) stmt->CloseFailed = 1;
    stmt->RowCount = static_cast<SQLLEN>(rowCount);
    if (rc == ERR_NONE && selectResult) {
        stmt->ResultKind = RESULT_SELECT;
        stmt->CatalogMode = 0;
        stmt->RowNumber = ROW_BEFORE_FIRST;
        stmt->GetDataColumn = 0;
        stmt->GetDataOffset = 0;
        DrvOpenTextSources(stmt);
    }
    stmt->ErrorCode = static_cast<int16_t>(rc);
    return rc == ERR_NONE ? SQL_SUCCESS : SQL_ERROR;
}

void FinishDirectExecution(Statement* stmt, SQLRETURN rc) {
    bool succeeded = rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NEED_DATA;
    if (succeeded && (stmt->ResultKind == RESULT_SELECT || stmt->NeedData != 0)) {
        stmt->Prepared = 0;  // SQL_CLOSE frees it
        return;
    }
    SQLLEN rowCount = stmt->RowCount;
    ReleaseParseTree(stmt);
    if (succeeded) stmt->RowCount = rowCount;
}

SQLRETURN DrvPrepare(SQLHSTMT hstmt, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    return PrepareText(static_cast<Statement*>(hstmt), reinterpret_cast<const char*>(szSqlStr), cbSqlStr);
}

SQLRETURN DrvExecute(SQLHSTMT hstmt) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    return ExecutePrepared(static_cast<Statement*>(hstmt), false);
}

SQLRETURN DrvExecDirect(SQLHSTMT hstmt, SQLCHAR* szSqlStr, SQLINTEGER cbSqlStr) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    Statement* stmt = static_cast<Statement*>(hstmt);
    SQLRETURN rc = PrepareText(stmt, reinterpret_cast<const char*>(szSqlStr), cbSqlStr);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return rc;
    bool packOwed = stmt->ErrorCode == ERR_PACK_OWED;
    rc = ExecutePrepared(stmt, true);
    FinishDirectExecution(stmt, rc);
    // The preparation's warning stays with an execution that has none of its own.
    if (packOwed && rc == SQL_SUCCESS) rc = StmtResult(stmt, ERR_PACK_OWED);
    return rc;
}

