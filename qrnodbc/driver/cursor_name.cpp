// Cursor names: SQLSetCursorName, SQLGetCursorName and the generated "CUR%05d" names of SELECT statements.
#include <cstdio>
#include <cstring>

#include "convert/convert.h"
#include "driver/calls.h"
#include "driver/diag.h"
#include "driver/handles.h"
#include "driver/statement_internal.h"
#include "platform/platform.h"

int SetCursorName(Statement* stmt, const char* name, SQLLEN length) {
    // Measured without a cap, so an over-long name is refused rather than cut.
    SQLLEN nameLength = EffectiveLength(name, length, SQLLEN(1) << 30);
    if (nameLength < 1 || nameLength > CURSOR_NAME_LENGTH_MAX) return ERR_INVALID_CURSOR_NAME;
    char candidate[CURSOR_NAME_MAX];
    std::memcpy(candidate, name, static_cast<size_t>(nameLength));
    candidate[nameLength] = '\0';
    for (Statement* other = stmt->Connection->StatementList; other != nullptr; other = other->Next) {
        if (other != stmt && PlatCompareNoCase(other->CursorName, candidate) == 0) return ERR_CURSOR_NAME_IN_USE;
    }
    std::memcpy(stmt->CursorName, candidate, sizeof candidate);
    return ERR_NONE;
}

void GenerateCursorName(Statement* stmt) {
    // Each statement of the connection holds at most one name, so a free number is always found.
    char name[CURSOR_NAME_MAX];
    for (unsigned n = 0;; ++n) {
        std::snprintf(name, sizeof name, "CUR%05u", n);
        if (SetCursorName(stmt, name, SQL_NTS) == ERR_NONE) return;
    }
}

SQLRETURN DrvSetCursorName(SQLHSTMT hstmt, SQLCHAR* szCursor, SQLSMALLINT cbCursor) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    return StmtResult(stmt, SetCursorName(stmt, reinterpret_cast<const char*>(szCursor), cbCursor));
}

SQLRETURN DrvGetCursorName(SQLHSTMT hstmt, SQLCHAR* szCursor, SQLSMALLINT cbCursorMax,
                                   SQLSMALLINT* pcbCursor) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    return StmtResult(stmt, ReturnString(reinterpret_cast<char*>(szCursor), cbCursorMax, pcbCursor, stmt->CursorName));
}

