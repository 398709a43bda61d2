// Statements of the ODBC 3 library: SQLPrepareW and SQLExecDirectW with UTF-16 text, SQLExecute,
// cursor names, and the calls that close or count a result.
#include <cctype>
#include <cstring>

#include "odbc3/odbc3.h"
#include "sql/tree.h"

namespace {

// Whether text starts with the upper-case word (in any case).
bool StartsWithWord(const char* text, const char* word, size_t n) {
    // The caller must make sure that text has at least n readable bytes, since no terminator is
    // looked for. Only text is folded, so word has to be upper-case already. The cast to unsigned
    // char keeps bytes above 0x7f from reaching toupper as negative values, which would be
    // undefined.
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
}

// Runs an execution with the parameters' stand-ins in place.
SQLRETURN WithNarrowParams(Statement* stmt, SQLRETURN (*run)(Statement*, const NarrowText*), const NarrowText* text) {
    int code = ERR_NONE;
    ParamSwap* swap = Odbc3NarrowParams(stmt, &code);
    // When narrowing fails, run is never called and nothing is restored here: swap is used only
    // after code stayed ERR_NONE.
    if (code != ERR_NONE) return Stmt3Result(stmt, code);
    SQLRETURN rc = run(stmt, text);
    // The restore happens whatever rc says, so a failed execution also gets its own parameters
    // back before the caller sees the result.
    Odbc3RestoreParams(stmt, swap);
    return rc;
}

// The unused text parameter gives this the same signature as RunExecDirect, so WithNarrowParams
// can run either one.
SQLRETURN RunExecute(Statement* stmt, const NarrowText*) { return DrvExecute(stmt); }

SQLRETURN RunExecDirect(Statement* stmt, const NarrowText* text) {
    return DrvExecDirect(stmt, NarrowChars(*text), static_cast<SQLINTEGER>(text->Length));
}

}  // namespace

// Refuses table definitions while the connection's database has a transaction open. A null text
// means the prepared statement, judged by its parse tree; otherwise the first word of the text
// decides, because nothing has been parsed yet.
int Odbc3CheckDefinition(Statement* stmt, const NarrowText* text) {
    if (!TblTransactionOpen(stmt->Connection->Database)) return ERR_NONE;
    if (text == nullptr) {
        ParseTree* tree = stmt->ParseTree;
        // Without a parsed statement there is nothing to judge, so the execution goes on and any
        // error is left to it.
        if (tree == nullptr || tree->Root.Root.StatementNode < 0) return ERR_NONE;
        int kind = TreeNode(tree, tree->Root.Root.StatementNode)->Kind;
        return kind == NODE_CREATE_TABLE || kind == NODE_DROP_TABLE ? int(ERR3_TRANSACTION_STATE) : int(ERR_NONE);
    }
    const char* c = reinterpret_cast<const char*>(NarrowChars(*text));
    const char* end = c + text->Length;
    while (c < end && (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n')) ++c;
    static const char* const WORDS[] = {"CREATE", "DROP"};
    for (const char* word : WORDS) {
        size_t n = std::strlen(word);
        // The strict comparison guarantees that c[n] lies inside the text. With n = 4, " drop
        // table t" is caught after its blank is skipped, "DROPPED x" fails the blank test, and a
        // bare "DROP" is too short and passes.
        if (static_cast<size_t>(end - c) > n && StartsWithWord(c, word, n) &&
            (c[n] == ' ' || c[n] == '\t' || c[n] == '\r' || c[n] == '\n'))
            return ERR3_TRANSACTION_STATE;
    }
    return ERR_NONE;
}

extern "C" {

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT StatementHandle, SQLWCHAR* StatementText, SQLINTEGER TextLength) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    if (StatementText == nullptr) return Stmt3Result(stmt, ERR3_NULL_POINTER);
    NarrowText text;
    // A false return means that the allocation failed and text.Text is null, so there is nothing
    // to free on this path.
    if (!NarrowArgument(StatementText, TextLength, &text)) return Stmt3Result(stmt, ERR_MEMORY);
    Odbc3BeginOpens(stmt);
    SQLRETURN rc = DrvPrepare(stmt, NarrowChars(text), static_cast<SQLINTEGER>(text.Length));
    // The refinement takes the narrowed text as well as rc, so NarrowFree has to come after it.
    rc = Odbc3RefineFailure(stmt, text.Text, text.Length, rc);
    NarrowFree(&text);
    return rc;
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT StatementHandle, SQLWCHAR* StatementText, SQLINTEGER TextLength) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    if (StatementText == nullptr) return Stmt3Result(stmt, ERR3_NULL_POINTER);
    NarrowText text;
    if (!NarrowArgument(StatementText, TextLength, &text)) return Stmt3Result(stmt, ERR_MEMORY);
    // The test relies on ERR_NONE being zero. This exit skips the common end of the function, so
    // it must free the narrowed text itself.
    if (int code = Odbc3CheckDefinition(stmt, &text)) {
        NarrowFree(&text);
        return Stmt3Result(stmt, code);
    }
    Odbc3BeginOpens(stmt);
    // A parameter array goes to Odbc3ExecuteArray without the swap made here; every other
    // execution runs between narrowing and restoring the parameters. Both paths leave their result
    // in rc for the refinement below.
    SQLRETURN rc = Odbc3UsesParamArray(stmt) ? Odbc3ExecuteArray(stmt, &text)
                                             : WithNarrowParams(stmt, RunExecDirect, &text);
    rc = Odbc3RefineFailure(stmt, text.Text, text.Length, rc);
    NarrowFree(&text);
    return rc;
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT StatementHandle) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    // Nothing prepared is a sequence error in ODBC 3, where the driver's own call says 24000.
    if (stmt->ParseTree == nullptr && stmt->ResultKind == RESULT_NONE) return Stmt3Result(stmt, ERR3_SEQUENCE);
    // The check belongs to each execution: SQLPrepareW does not make it, and a transaction may
    // have been opened since the statement was prepared.
    if (int code = Odbc3CheckDefinition(stmt, nullptr)) return Stmt3Result(stmt, code);
    if (Odbc3UsesParamArray(stmt)) return Odbc3ExecuteArray(stmt, nullptr);
    return WithNarrowParams(stmt, RunExecute, nullptr);
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT* ColumnCount) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    SQLSMALLINT count = 0;
    int code = Odbc3ColumnCount(stmt, &count);
    // The count goes through a local variable, so the caller's variable is written only on
    // success. A null ColumnCount is accepted.
    if (code == ERR_NONE && ColumnCount != nullptr) *ColumnCount = count;
    return Stmt3Result(stmt, code);
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT StatementHandle, SQLLEN* RowCount) {
    return DrvRowCount(StatementHandle, RowCount);
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT StatementHandle) { return DrvCancel(StatementHandle); }

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT StatementHandle) { return DrvMoreResults(StatementHandle); }

// Closing a cursor that is not open is an error in ODBC 3, unlike SQLFreeStmt(SQL_CLOSE).
SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT StatementHandle) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    if (stmt->ResultKind == RESULT_NONE) return Stmt3Result(stmt, ERR_CURSOR_STATE);
    return DrvFreeStmt(stmt, SQL_CLOSE);
}

SQLRETURN SQL_API SQLSetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR* CursorName, SQLSMALLINT NameLength) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    if (CursorName == nullptr) return Stmt3Result(stmt, ERR3_NULL_POINTER);
    NarrowText name;
    if (!NarrowArgument(CursorName, NameLength, &name)) return Stmt3Result(stmt, ERR_MEMORY);
    // A name too long for SQLSMALLINT is passed with SQL_NTS as its length, see NarrowSmallLength.
    SQLRETURN rc = DrvSetCursorName(stmt, NarrowChars(name), NarrowSmallLength(name));
    NarrowFree(&name);
    return rc;
}

SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR* CursorName, SQLSMALLINT BufferLength,
                                    SQLSMALLINT* NameLength) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    // A negative size is refused before it can reach ReturnWideChars as a capacity.
    if (BufferLength < 0) return Stmt3Result(stmt, ERR3_BUFFER_LENGTH);
    return Stmt3Result(stmt, ReturnWideChars(CursorName, BufferLength, NameLength, stmt->CursorName));
}

}  // extern "C"
