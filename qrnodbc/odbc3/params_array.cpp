// Parameter arrays of the ODBC 3 library: a statement executed once per set of SQL_ATTR_PARAMSET_SIZE,
// in order, each set read through the bind type and offset, with a status per set. A set that fails
// leaves the others to run; the row count is the sum of the sets'.
#include "odbc3/odbc3.h"
#include "platform/platform.h"
#include "sql/tree.h"

namespace {

// A binding as the application made it, put back after every set.
struct SavedBinding {
    BoundParam* Binding;
    void* Value;
    SQLLEN* Length;
};

bool AtExecution(const SQLLEN* length) {
    return length != nullptr && (*length == SQL_DATA_AT_EXEC || *length <= SQL_LEN_DATA_AT_EXEC_OFFSET);
}

// Points every binding at its element of set `set`.
void PointAtSet(const StatementAttributes& a, SavedBinding* saved, int count, SQLULEN set) {
    SQLLEN offset = a.ParamBindOffsetPtr != nullptr ? *a.ParamBindOffsetPtr : 0;
    for (int i = 0; i < count; ++i) {
        BoundParam* b = saved[i].Binding;
        bool byRow = a.ParamBindType != SQL_PARAM_BIND_BY_COLUMN;
        SQLLEN valueStep = byRow ? static_cast<SQLLEN>(a.ParamBindType) : Odbc3ElementSize(b->CType, b->ValueMax);
        SQLLEN lengthStep = byRow ? static_cast<SQLLEN>(a.ParamBindType) : SQLLEN(sizeof(SQLLEN));
        b->Value = saved[i].Value == nullptr ? nullptr
                                             : static_cast<char*>(saved[i].Value) + offset + SQLLEN(set) * valueStep;
        b->Length = saved[i].Length == nullptr
                        ? nullptr
                        : reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(saved[i].Length) + offset +
                                                    SQLLEN(set) * lengthStep);
    }
}

void Restore(SavedBinding* saved, int count) {
    for (int i = 0; i < count; ++i) {
        saved[i].Binding->Value = saved[i].Value;
        saved[i].Binding->Length = saved[i].Length;
    }
}

// One set's execution with the wide and 64-bit values' stand-ins.
SQLRETURN ExecuteSet(Statement* stmt) {
    int code = ERR_NONE;
    ParamSwap* swap = Odbc3NarrowParams(stmt, &code);
    if (code != ERR_NONE) return Stmt3Result(stmt, code);
    SQLRETURN rc = DrvExecute(stmt);
    Odbc3RestoreParams(stmt, swap);
    return rc;
}

bool IsSelect(Statement* stmt) {
    ParseTree* tree = stmt->ParseTree;
    return tree != nullptr && tree->Root.Root.StatementNode >= 0 &&
           TreeNode(tree, tree->Root.Root.StatementNode)->Kind == NODE_SELECT;
}

// The sets of a prepared statement. direct: the statement was prepared for this execution alone.
SQLRETURN ExecuteSets(Statement* stmt, bool direct, SavedBinding* saved, int count) {
    const StatementAttributes& a = stmt->Attributes;
    SQLULEN sets = a.ParamsetSize > 0 ? a.ParamsetSize : 1;
    if (a.ParamsProcessedPtr != nullptr) *a.ParamsProcessedPtr = 0;
    if (sets > 1) {
        // A result set per set of parameters is not offered, nor data at execution in an array.
        bool refused = IsSelect(stmt);
        for (int i = 0; i < count && !refused; ++i) refused = AtExecution(saved[i].Binding->Length);
        if (refused) {
            if (direct) ReleaseParseTree(stmt);
            return Stmt3Result(stmt, ERR3_NOT_IMPLEMENTED);
        }
    }
    SQLULEN processed = 0, failed = 0;
    SQLLEN rowCount = -1;
    int lastError = ERR_NONE, warning = ERR_NONE;
    SQLRETURN rc = SQL_SUCCESS;
    for (SQLULEN set = 0; set < sets; ++set) {
        SQLUSMALLINT* status = a.ParamStatusPtr != nullptr ? &a.ParamStatusPtr[set] : nullptr;
        if (a.ParamOperationPtr != nullptr && a.ParamOperationPtr[set] == SQL_PARAM_IGNORE) {
            if (status != nullptr) *status = SQL_PARAM_UNUSED;
            continue;
        }
        PointAtSet(a, saved, count, set);
        rc = ExecuteSet(stmt);
        Restore(saved, count);
        ++processed;
        if (a.ParamsProcessedPtr != nullptr) *a.ParamsProcessedPtr = processed;
        if (rc == SQL_NEED_DATA) {
            // One set only: the data-at-execution calls go on, and end a direct execution.
            if (direct) stmt->Prepared = 0;
            return rc;
        }
        if (SQL_SUCCEEDED(rc)) {
            if (rc == SQL_SUCCESS_WITH_INFO) warning = stmt->ErrorCode;
            if (status != nullptr) *status = rc == SQL_SUCCESS ? SQL_PARAM_SUCCESS : SQL_PARAM_SUCCESS_WITH_INFO;
            if (stmt->RowCount >= 0) rowCount = (rowCount < 0 ? 0 : rowCount) + stmt->RowCount;
        } else {
            if (status != nullptr) *status = SQL_PARAM_ERROR;
            ++failed;
            lastError = stmt->ErrorCode;
        }
    }
    if (sets == 1 && direct && SQL_SUCCEEDED(rc) && stmt->ResultKind == RESULT_SELECT) {
        stmt->Prepared = 0;  // the result's close frees the tree
        return rc;
    }
    if (direct) ReleaseParseTree(stmt);
    stmt->RowCount = rowCount;
    if (failed > 0 && failed == processed) return Stmt3Result(stmt, lastError);
    if (failed > 0) {
        stmt->ErrorCode = static_cast<int16_t>(lastError);
        return SQL_SUCCESS_WITH_INFO;
    }
    return Stmt3Result(stmt, warning);
}

}  // namespace

bool Odbc3UsesParamArray(const Statement* stmt) {
    const StatementAttributes& a = stmt->Attributes;
    return a.ParamsetSize > 1 || a.ParamsProcessedPtr != nullptr || a.ParamStatusPtr != nullptr ||
           a.ParamBindOffsetPtr != nullptr || a.ParamOperationPtr != nullptr;
}

SQLRETURN Odbc3ExecuteArray(Statement* stmt, const NarrowText* text) {
    stmt->ErrorCode = ERR_NONE;
    if (text != nullptr) {
        SQLRETURN rc = DrvPrepare(stmt, NarrowChars(*text), static_cast<SQLINTEGER>(text->Length));
        if (!SQL_SUCCEEDED(rc)) return rc;
    }
    int count = 0;
    for (BoundParam* b = stmt->BoundParams; b != nullptr; b = b->Next) ++count;
    SavedBinding* saved = static_cast<SavedBinding*>(PlatAlloc(sizeof(SavedBinding) * size_t(count + 1)));
    if (saved == nullptr) {
        if (text != nullptr) ReleaseParseTree(stmt);
        return Stmt3Result(stmt, ERR_MEMORY);
    }
    int i = 0;
    for (BoundParam* b = stmt->BoundParams; b != nullptr; b = b->Next) saved[i++] = SavedBinding{b, b->Value, b->Length};
    SQLRETURN rc = ExecuteSets(stmt, text != nullptr, saved, count);
    PlatFree(saved);
    return rc;
}
