// Catalog functions: SQLTables, SQLColumns, SQLStatistics, SQLSpecialColumns set a statement up for
// their rows (produced by fetch); the other catalog functions are not supported.
#include <cstring>

#include "convert/convert.h"
#include "driver/calls.h"
#include "driver/diag.h"
#include "driver/handles.h"
#include "driver/results.h"
#include "table/table.h"

namespace {

// Opens a catalog result of `kind` on an idle statement: a statement that holds SQL text gives it
// up, so a handle holds either text or a catalog result. Returns an error code.
int BeginCatalog(Statement* stmt, int kind) {
    stmt->ErrorCode = ERR_NONE;
    int code = BeginResultSet(stmt);
    if (code != ERR_NONE) return code;
    if (stmt->ParseTree != nullptr) ReleaseParseTree(stmt);
    stmt->ResultKind = kind;
    stmt->CatalogMode = 0;
    return ERR_NONE;
}

// Common end of a catalog call: positioned before the first row.
SQLRETURN EndCatalog(Statement* stmt) {
    stmt->RowNumber = ROW_BEFORE_FIRST;
    stmt->RowCount = -1;
    stmt->GetDataColumn = 0;
    stmt->GetDataOffset = 0;
    return StmtResult(stmt, ERR_NONE);
}

DatabaseInfo* DatabaseOf(Statement* stmt) {
    return stmt->Connection != nullptr ? stmt->Connection->Database : nullptr;
}

// A table-name enumeration for a pattern argument: "%" when the argument is empty. A failed start
// leaves no enumeration, which yields no rows.
TableEnumInfo* BeginTableEnum(Statement* stmt, const SQLCHAR* pattern, SQLSMALLINT patternLength) {
    DatabaseInfo* database = DatabaseOf(stmt);
    if (database == nullptr) return nullptr;
    const char* text = reinterpret_cast<const char*>(pattern);
    SQLLEN length = EffectiveLength(text, patternLength, CATALOG_ARG_MAX);
    if (length == 0) return TblBeginEnum(database, "%", 1);
    return TblBeginEnum(database, text, static_cast<int16_t>(length));
}

// Opens the table named literally by the argument (cut to the longest name), read-only; null when
// it does not exist or cannot be opened.
TableCursor* OpenNamedTable(Statement* stmt, const SQLCHAR* name, SQLSMALLINT nameLength) {
    DatabaseInfo* database = DatabaseOf(stmt);
    if (database == nullptr) return nullptr;
    const char* text = reinterpret_cast<const char*>(name);
    char tableName[CATALOG_ARG_MAX + 1];
    SQLLEN length = EffectiveLength(text, nameLength, CATALOG_ARG_MAX);
    if (length > 0) std::memcpy(tableName, text, static_cast<size_t>(length));
    tableName[length] = '\0';
    return TblOpenTable(database, tableName, 1);
}

// The table-type request: qualifier, owner and table name empty, and the type list exactly "%".
bool IsTableTypeRequest(const SQLCHAR* qualifier, SQLSMALLINT qualifierLength, const SQLCHAR* owner,
                        SQLSMALLINT ownerLength, const SQLCHAR* table, SQLSMALLINT tableLength,
                        const SQLCHAR* types, SQLSMALLINT typesLength) {
    if (EffectiveLength(reinterpret_cast<const char*>(qualifier), qualifierLength, 1) != 0) return false;
    if (EffectiveLength(reinterpret_cast<const char*>(owner), ownerLength, 1) != 0) return false;
    if (EffectiveLength(reinterpret_cast<const char*>(table), tableLength, CATALOG_ARG_MAX) != 0) return false;
    if (types == nullptr || typesLength == -1 || types[0] != '%') return false;
    return typesLength == 1 || (typesLength == SQL_NTS && types[1] == '\0');
}

SQLRETURN StmtNotSupported(SQLHSTMT hstmt) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    return StmtResult(static_cast<Statement*>(hstmt), ERR_NOT_SUPPORTED);
}

}  // namespace

int CatalogRowIdCount(const TableCursor* table) {
    if (table == nullptr) return 0;
    int count = 0;
    for (uint16_t i = 0; i < table->NumColumns; ++i) {
        if (table->Columns[i].RowIdentifier != 0) ++count;
    }
    return count;
}

const ColumnInfo* CatalogRowIdColumn(const TableCursor* table, int n) {
    if (table == nullptr || n < 1) return nullptr;
    for (uint16_t i = 0; i < table->NumColumns; ++i) {
        if (table->Columns[i].RowIdentifier != 0 && --n == 0) return &table->Columns[i];
    }
    return nullptr;
}

SQLRETURN DrvTables(SQLHSTMT hstmt, SQLCHAR* szTableQualifier, SQLSMALLINT cbTableQualifier,
                            SQLCHAR* szTableOwner, SQLSMALLINT cbTableOwner, SQLCHAR* szTableName,
                            SQLSMALLINT cbTableName, SQLCHAR* szTableType, SQLSMALLINT cbTableType) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    int code = BeginCatalog(stmt, RESULT_TABLES);
    if (code != ERR_NONE) return StmtResult(stmt, code);
    if (IsTableTypeRequest(szTableQualifier, cbTableQualifier, szTableOwner, cbTableOwner, szTableName,
                           cbTableName, szTableType, cbTableType)) {
        stmt->CatalogMode = CATALOG_TABLE_TYPES;
        return EndCatalog(stmt);
    }
    // Every table is of type "TABLE", so a type list filters nothing.
    stmt->CatalogMode = CATALOG_TABLES;
    stmt->TableEnum = BeginTableEnum(stmt, szTableName, cbTableName);
    stmt->TableName[0] = '\0';
    return EndCatalog(stmt);
}

SQLRETURN DrvColumns(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR* szTableName,
                             SQLSMALLINT cbTableName, SQLCHAR* szColumnName, SQLSMALLINT cbColumnName) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    int code = BeginCatalog(stmt, RESULT_COLUMNS);
    if (code != ERR_NONE) return StmtResult(stmt, code);
    stmt->TableEnum = BeginTableEnum(stmt, szTableName, cbTableName);
    const char* column = reinterpret_cast<const char*>(szColumnName);
    SQLLEN length = EffectiveLength(column, cbColumnName, CATALOG_ARG_MAX);
    if (length != 0) {
        std::memcpy(stmt->ColumnPattern, column, static_cast<size_t>(length));
        stmt->ColumnPattern[length] = '\0';
    } else {
        std::strcpy(stmt->ColumnPattern, "%");
    }
    stmt->TableName[0] = '\0';
    stmt->CatalogTable = nullptr;
    return EndCatalog(stmt);
}

// fUnique and fAccuracy change nothing: every table has one unique index, on FeatureId.
SQLRETURN DrvStatistics(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR* szTableName,
                                SQLSMALLINT cbTableName, SQLUSMALLINT, SQLUSMALLINT) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    int code = BeginCatalog(stmt, RESULT_STATISTICS);
    if (code != ERR_NONE) return StmtResult(stmt, code);
    stmt->CatalogTable = OpenNamedTable(stmt, szTableName, cbTableName);
    stmt->TableName[0] = '\0';
    return EndCatalog(stmt);
}

SQLRETURN DrvSpecialColumns(SQLHSTMT hstmt, SQLUSMALLINT fColType, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                    SQLSMALLINT, SQLCHAR* szTableName, SQLSMALLINT cbTableName, SQLUSMALLINT,
                                    SQLUSMALLINT) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    int code = BeginCatalog(stmt, RESULT_SPECIAL_COLUMNS);
    if (code != ERR_NONE) return StmtResult(stmt, code);
    if (fColType == SQL_BEST_ROWID) {
        stmt->CatalogTable = OpenNamedTable(stmt, szTableName, cbTableName);
    } else if (fColType == SQL_ROWVER) {
        stmt->CatalogTable = nullptr;  // no column changes with every update: no rows
    } else {
        // The statement keeps its empty result until it is closed.
        stmt->RowNumber = ROW_NONE;
        return StmtResult(stmt, ERR_NOT_SUPPORTED);
    }
    stmt->TableName[0] = '\0';
    return EndCatalog(stmt);
}

SQLRETURN DrvTablePrivileges(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                     SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN DrvColumnPrivileges(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                      SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN DrvPrimaryKeys(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN DrvForeignKeys(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                 SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN DrvProcedures(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}
SQLRETURN DrvProcedureColumns(SQLHSTMT hstmt, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                      SQLSMALLINT, SQLCHAR*, SQLSMALLINT) {
    return StmtNotSupported(hstmt);
}

