// Rowset fetch of the ODBC 3 library: block fetches of SQL_ATTR_ROW_ARRAY_SIZE rows with a status
// per row, forward on any result and in every direction on the static cursor of a SELECT result.
#include "odbc3/catalog.h"
#include "odbc3/odbc3.h"
#include "sql/scroll.h"

#include <cstring>

namespace {

// What the rows of one rowset came to.
struct RowsetOutcome {
    SQLULEN Rows;      // rows in the rowset
    SQLULEN Errors;    // of them, rows whose values could not be returned
    int RowError;      // the error code of the last such row
    bool Truncated;    // a value was cut
};

// Puts row `row` of the rowset into the bound buffers after its tables stand on it; its status.
SQLUSMALLINT TransferRow(Statement* stmt, SQLULEN row, RowsetOutcome* outcome) {
    int code = Odbc3TransferRow(stmt, row);
    if (code == ERR_NONE) return SQL_ROW_SUCCESS;
    if (code == ERR_TRUNCATED) {
        outcome->Truncated = true;
        return SQL_ROW_SUCCESS_WITH_INFO;
    }
    ++outcome->Errors;
    outcome->RowError = code;
    return SQL_ROW_ERROR;
}

// A row that could not be read at all ends the rowset with its status.
SQLUSMALLINT FailedRow(int code, RowsetOutcome* outcome) {
    ++outcome->Errors;
    outcome->RowError = code;
    return SQL_ROW_ERROR;
}

// The next `size` rows of the result, from where it stands. ERR_NO_DATA when there is none; a
// failure of the first row is the statement's.
int FetchForward(Statement* stmt, SQLULEN size, SQLUSMALLINT* status, RowsetOutcome* outcome) {
    // A SELECT's current row is the first of the rowset; the scan stands on its last.
    bool select = stmt->ResultKind == RESULT_SELECT;
    if (select && stmt->RowsetRows > 1 && stmt->RowNumber >= 0)
        stmt->RowNumber += static_cast<int32_t>(stmt->RowsetRows - 1);
    for (SQLULEN row = 0; row < size; ++row) {
        int code = Odbc3AdvanceRow(stmt);
        if (code == ERR_NO_DATA) break;
        if (code != ERR_NONE) {
            if (row == 0) return code;
            if (status != nullptr) status[row] = FailedRow(code, outcome);
            outcome->Rows = row + 1;
            break;
        }
        SQLUSMALLINT rowStatus = TransferRow(stmt, row, outcome);
        if (status != nullptr) status[row] = rowStatus;
        outcome->Rows = row + 1;
    }
    if (outcome->Rows == 0) return ERR_NO_DATA;
    if (select && outcome->Rows > 1) stmt->RowNumber -= static_cast<int32_t>(outcome->Rows - 1);
    return ERR_NONE;
}

// The rowset the move names on the static cursor. *beforeStart: the move asked for rows before
// the first.
int FetchScrolled(Statement* stmt, SQLSMALLINT orientation, SQLLEN offset, SQLULEN size, SQLUSMALLINT* status,
                  RowsetOutcome* outcome, bool* beforeStart) {
    if (stmt->Scroll == nullptr) {
        int code = ScrollOpen(stmt->ParseTree, &stmt->Scroll);
        if (code != ERR_NONE) return code;
    }
    ScrollCursor* cursor = stmt->Scroll;
    int code = ScrollMoveRowset(cursor, orientation, offset, static_cast<int64_t>(size), beforeStart);
    if (code == ERR_NO_DATA)
        stmt->RowNumber = cursor->RowsetStart == SCROLL_BEFORE_FIRST ? ROW_BEFORE_FIRST : ROW_NONE;
    if (code != ERR_NONE) return code;
    stmt->RowNumber = static_cast<int32_t>(cursor->RowsetStart - 1);
    for (SQLULEN row = 0; row < size; ++row) {
        code = ScrollMoveTo(cursor, cursor->RowsetStart - 1 + static_cast<int64_t>(row));
        if (code == ERR_NO_DATA) break;
        // The row keeps the number it had even when it cannot be read again.
        SQLUSMALLINT rowStatus = code == ERR_NONE ? TransferRow(stmt, row, outcome) : FailedRow(code, outcome);
        if (status != nullptr) status[row] = rowStatus;
        outcome->Rows = row + 1;
    }
    return ERR_NONE;
}

bool IsScroll(SQLSMALLINT orientation) {
    switch (orientation) {
        case SQL_FETCH_FIRST: case SQL_FETCH_LAST: case SQL_FETCH_PRIOR: case SQL_FETCH_ABSOLUTE:
        case SQL_FETCH_RELATIVE:
            return true;
        default:
            return false;
    }
}

}  // namespace

SQLRETURN Odbc3FetchRowset(Statement* stmt, SQLSMALLINT orientation, SQLLEN offset, SQLULEN size) {
    stmt->ErrorCode = ERR_NONE;
    StatementAttributes& a = stmt->Attributes;
    if (stmt->ResultKind == RESULT_NONE) return Stmt3Result(stmt, ERR_CURSOR_STATE);
    bool scrollable = a.CursorType == SQL_CURSOR_STATIC;
    // A forward-only cursor moves only forward; no cursor keeps bookmarks.
    if (orientation != SQL_FETCH_NEXT && (!IsScroll(orientation) || !scrollable))
        return Stmt3Result(stmt, ERR3_FETCH_TYPE);
    // A catalog result, and a SELECT waiting for data, are read forward only.
    bool select = stmt->ResultKind == RESULT_SELECT && stmt->NeedData == 0 && stmt->CurrentParam == -1;
    if (orientation != SQL_FETCH_NEXT && !select) return Stmt3Result(stmt, ERR3_NOT_IMPLEMENTED);

    if (size == 0) size = 1;
    SQLUSMALLINT* status = a.RowStatusPtr;
    RowsetOutcome outcome = {0, 0, ERR_NONE, false};
    bool beforeStart = false;
    int code = scrollable && select ? FetchScrolled(stmt, orientation, offset, size, status, &outcome, &beforeStart)
                                    : FetchForward(stmt, size, status, &outcome);
    stmt->RowsetSize = size;
    stmt->RowsetRows = outcome.Rows;
    // Copied, not assigned: some applications hand over a count that is only 4-byte aligned.
    if (a.RowsFetchedPtr != nullptr) std::memcpy(a.RowsFetchedPtr, &outcome.Rows, sizeof outcome.Rows);
    if (code == ERR_NO_DATA || (code == ERR_NONE && outcome.Rows == 0)) return SQL_NO_DATA;
    if (code != ERR_NONE) return Stmt3Result(stmt, code);
    if (status != nullptr)
        for (SQLULEN row = outcome.Rows; row < size; ++row) status[row] = SQL_ROW_NOROW;

    // One diagnostic: a row's error, else a cut value, else the move before the first row. The
    // call fails only when every row of the rowset did.
    if (outcome.Errors == outcome.Rows) return Stmt3Result(stmt, outcome.RowError);
    if (outcome.Errors > 0) {
        stmt->ErrorCode = static_cast<int16_t>(outcome.RowError);
        return SQL_SUCCESS_WITH_INFO;
    }
    if (outcome.Truncated) return Stmt3Result(stmt, ERR_TRUNCATED);
    if (beforeStart) return Stmt3Result(stmt, ERR3_BEFORE_START);
    return SQL_SUCCESS;
}
