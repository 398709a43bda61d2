// Parameter calls: SQLBindParameter with C-type defaulting, data at execution (SQLParamData, SQLPutData),
// SQLNumParams and SQLDescribeParam.
#include "driver/calls.h"
#include "driver/diag.h"
#include "driver/handles.h"
#include "driver/statement_internal.h"
#include "info/typeinfo.h"
#include "platform/platform.h"
#include "sql/params.h"
#include "sql/tree.h"

namespace {

// The C type SQL_C_DEFAULT stands for with a parameter of sqlType; 0 when there is none.
SQLSMALLINT DefaultCType(SQLSMALLINT sqlType) {
    // The SQL_C_SHORT and SQL_C_LONG returned here are not final: SQLBindParameter passes them
    // through SignedForm. Types without a case, such as dates, give 0, which the caller turns into
    // ERR_NOT_SUPPORTED.
    switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
        return SQL_C_CHAR;
    // Exact numerics and BIGINT default to a double here, not to text as ODBC has it, so a buffer
    // bound with SQL_C_DEFAULT is read as a double.
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_BIGINT:
        return SQL_C_DOUBLE;
    case SQL_INTEGER:
        return SQL_C_LONG;
    case SQL_SMALLINT:
        return SQL_C_SHORT;
    case SQL_REAL:
        return SQL_C_FLOAT;
    case SQL_BIT:
        return SQL_C_UTINYINT;
    default:
        return 0;
    }
}

// SQL_C_SHORT and SQL_C_LONG take the signedness the type table gives SMALLINT and INTEGER.
SQLSMALLINT SignedForm(SQLSMALLINT cType) {
    // Only the two C types that leave the sign open are changed. If the type table has no row, the
    // signed form is chosen.
    if (cType != SQL_C_SHORT && cType != SQL_C_LONG) return cType;
    bool isShort = cType == SQL_C_SHORT;
    const TypeInfoRow* row = TypeInfoByType(isShort ? SQL_SMALLINT : SQL_INTEGER);
    bool isUnsigned = row != nullptr && row->Unsigned == 1;
    if (isShort) return isUnsigned ? SQL_C_USHORT : SQL_C_SSHORT;
    return isUnsigned ? SQL_C_ULONG : SQL_C_SLONG;
}

// Moves CurrentParam to the next data-at-execution parameter; false when none is left.
bool AdvanceToAtExecParam(Statement* stmt) {
    ParseTree* tree = stmt->ParseTree;
    // The search resumes after the current parameter. With markers 1, 2 and 3, of which 1 and 3
    // are data at execution, successive calls stop at 1, then skip 2 and stop at 3, then return
    // false.
    int32_t index = stmt->CurrentParam == -1 ? tree->Root.Root.FirstParameter
                                             : TreeNode(tree, stmt->CurrentParam)->Parameter.NextParameter;
    // The -1 tells SQLPutData that the next piece is the first one for its parameter. Without the
    // reset, a new parameter would continue at the offset of the previous one.
    stmt->PutOffset = -1;
    while (index >= 0 && TreeNode(tree, index)->Parameter.AtExec == 0)
        index = TreeNode(tree, index)->Parameter.NextParameter;
    // CurrentParam still names the last parameter at this point; SQLParamData resets it.
    if (index < 0) return false;
    stmt->CurrentParam = index;
    return true;
}

// A text parameter holds at most this many bytes.
const SQLULEN PARAM_TEXT_SIZE = 255;

// The marker with 1-based number `number`, or -1.
int32_t FindParameterNode(ParseTree* tree, SQLUSMALLINT number) {
    // The markers form a list linked by node index, and a negative index ends it.
    for (int32_t index = tree->Root.Root.FirstParameter; index >= 0;
         index = TreeNode(tree, index)->Parameter.NextParameter) {
        if (TreeNode(tree, index)->Parameter.ParamNumber == number) return index;
    }
    return -1;
}

// Ends a data-at-execution sequence that cannot go on.
void AbandonExecution(Statement* stmt) {
    // A prepared tree survives and can be executed again. A direct one has no further use, and
    // passing SQL_ERROR makes FinishDirectExecution release it.
    stmt->NeedData = 0;
    stmt->CurrentParam = -1;
    if (stmt->Prepared == 0) FinishDirectExecution(stmt, SQL_ERROR);
}

}  // namespace

// Returns null for a number that was not bound. The execution code in statement.cpp uses this
// lookup too.
BoundParam* FindBoundParam(Statement* stmt, uint16_t number) {
    for (BoundParam* p = stmt->BoundParams; p != nullptr; p = p->Next)
        if (p->Number == number) return p;
    return nullptr;
}

SQLRETURN DrvBindParameter(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT fParamType, SQLSMALLINT fCType,
                                   SQLSMALLINT fSqlType, SQLULEN, SQLSMALLINT, SQLPOINTER rgbValue, SQLLEN cbValueMax,
                                   SQLLEN* pcbValue) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    if (stmt->NeedData != 0) return StmtResult(stmt, ERR_CURSOR_STATE);

    SQLSMALLINT cType = fCType;
    if (cType == SQL_C_DEFAULT) {
        cType = DefaultCType(fSqlType);
        if (cType == 0) return StmtResult(stmt, ERR_NOT_SUPPORTED);
    }
    cType = SignedForm(cType);
    if (fParamType == SQL_PARAM_OUTPUT) return SQL_SUCCESS;  // the driver has no output parameters

    BoundParam* binding = FindBoundParam(stmt, ipar);
    if (binding == nullptr) {
        binding = static_cast<BoundParam*>(PlatAlloc(sizeof(BoundParam)));
        if (binding == nullptr) return StmtResult(stmt, ERR_MEMORY);
        binding->Number = ipar;
        binding->Next = stmt->BoundParams;
        stmt->BoundParams = binding;
    }
    binding->CType = cType;
    binding->Value = rgbValue;
    binding->Length = pcbValue;
    binding->ValueMax = cbValueMax;
    return SQL_SUCCESS;
}

SQLRETURN DrvParamData(SQLHSTMT hstmt, SQLPOINTER* prgbValue) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    if (stmt->NeedData == 0 || stmt->ParseTree == nullptr) return StmtResult(stmt, ERR_CURSOR_STATE);

    if (!AdvanceToAtExecParam(stmt)) {
        stmt->NeedData = 0;
        stmt->PutOffset = -1;
        stmt->CurrentParam = -1;
        SQLRETURN rc = RunExecution(stmt, stmt->Prepared == 0);
        if (stmt->Prepared == 0) FinishDirectExecution(stmt, rc);
        return rc;
    }
    BoundParam* binding = FindBoundParam(stmt, TreeNode(stmt->ParseTree, stmt->CurrentParam)->Parameter.ParamNumber);
    if (binding == nullptr) return StmtResult(stmt, ERR_INTERNAL);
    if (prgbValue != nullptr) *prgbValue = binding->Value;
    return SQL_NEED_DATA;
}

SQLRETURN DrvPutData(SQLHSTMT hstmt, SQLPOINTER rgbValue, SQLLEN cbValue) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    if (stmt->NeedData == 0 || stmt->CurrentParam == -1 || stmt->ParseTree == nullptr)
        return StmtResult(stmt, ERR_CURSOR_STATE);

    BoundParam* binding = FindBoundParam(stmt, TreeNode(stmt->ParseTree, stmt->CurrentParam)->Parameter.ParamNumber);
    if (binding == nullptr) return StmtResult(stmt, ERR_INTERNAL);
    if (stmt->PutOffset == -1) stmt->PutOffset = 0;

    int rc = ConvertParameter(stmt->ParseTree, stmt->CurrentParam, &stmt->PutOffset, binding->CType, rgbValue, cbValue);
    if (rc == ERR_NONE || rc == ERR_TRUNCATED) return StmtResult(stmt, rc);
    AbandonExecution(stmt);
    return StmtResult(stmt, rc);
}

SQLRETURN DrvNumParams(SQLHSTMT hstmt, SQLSMALLINT* pcpar) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    if (stmt->ParseTree == nullptr) return StmtResult(stmt, ERR_CURSOR_STATE);
    if (pcpar != nullptr) *pcpar = static_cast<SQLSMALLINT>(TreeParamCount(stmt->ParseTree));
    return SQL_SUCCESS;
}

// A marker is described by the value class analysis gave it: text like a computed text column,
// a number like a DOUBLE column. Every marker accepts NULL.
SQLRETURN DrvDescribeParam(SQLHSTMT hstmt, SQLUSMALLINT ipar, SQLSMALLINT* pfSqlType, SQLULEN* pcbColDef,
                                   SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    if (stmt->ParseTree == nullptr) return StmtResult(stmt, ERR_CURSOR_STATE);
    int32_t index = FindParameterNode(stmt->ParseTree, ipar);
    if (index < 0) return StmtResult(stmt, ERR_INVALID_COLUMN);
    bool isText = TreeNode(stmt->ParseTree, index)->ValueType == SQL_CHAR;
    if (pfSqlType != nullptr) *pfSqlType = isText ? SQL_VARCHAR : SQL_DOUBLE;
    if (pcbColDef != nullptr) *pcbColDef = isText ? PARAM_TEXT_SIZE : 15;
    if (pibScale != nullptr) *pibScale = 0;
    if (pfNullable != nullptr) *pfNullable = SQL_NULLABLE;
    return SQL_SUCCESS;
}

