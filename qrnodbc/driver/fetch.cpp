// SQLFetch, SQLExtendedFetch and SQLGetData: advancing every kind of result set and returning the values of its current row.
#include <cstdint>

#include "convert/convert.h"
#include "driver/calls.h"
#include "driver/diag.h"
#include "driver/handles.h"
#include "driver/results.h"
#include "info/typeinfo.h"
#include "platform/platform.h"
#include "sql/eval.h"
#include "sql/scan.h"
#include "sql/tree.h"
#include "table/table.h"

namespace {

// One source value of a catalog or type-information column, held on the caller's stack so that
// no row allocates. Value null means NULL of the column's kind.
struct SourceValue {
    int16_t SqlType;
    const void* Value;
    int16_t Small;
    int32_t Int;
};

void SetText(SourceValue* source, const char* text) {
    source->SqlType = SQL_CHAR;
    source->Value = text;
}
void SetNullText(SourceValue* source) {
    source->SqlType = SQL_CHAR;
    source->Value = nullptr;
}
void SetSmall(SourceValue* source, int16_t value) {
    source->SqlType = SQL_SMALLINT;
    source->Small = value;
    source->Value = &source->Small;
}
void SetNullSmall(SourceValue* source) {
    source->SqlType = SQL_SMALLINT;
    source->Value = nullptr;
}
void SetInt(SourceValue* source, int32_t value) {
    source->SqlType = SQL_INTEGER;
    source->Int = value;
    source->Value = &source->Int;
}
void SetNullInt(SourceValue* source) {
    source->SqlType = SQL_INTEGER;
    source->Value = nullptr;
}
// A type-table number where -1 stands for NULL.
void SetSmallOrNull(SourceValue* source, int16_t value) {
    if (value == -1)
        SetNullSmall(source);
    else
        SetSmall(source, value);
}
void SetTextOrNull(SourceValue* source, const char* text) {
    if (text == nullptr)
        SetNullText(source);
    else
        SetText(source, text);
}

// Precision (SQL_COLUMN_PRECISION) or length (SQL_COLUMN_LENGTH) of a table column of type row
// `row`; 0 for a type without one, error code 3 for the precision of a timestamp.
int ColumnSize(int attribute, const TypeInfoRow* row, int32_t precision, int32_t* value) {
    int code = ColumnSizeAttribute(attribute, row->Type, precision, row->Unsigned == 1, value);
    if (code == ERR_NONE) return ERR_NONE;
    if (row->Type == SQL_TIMESTAMP) return code;
    *value = 0;
    return ERR_NONE;
}

bool HasDecimalRadix(int16_t sqlType) {
    switch (sqlType) {
        case SQL_TINYINT: case SQL_BIGINT: case SQL_NUMERIC: case SQL_DECIMAL: case SQL_INTEGER:
        case SQL_SMALLINT: case SQL_FLOAT: case SQL_REAL: case SQL_DOUBLE:
            return true;
        default:
            return false;
    }
}

int TablesValue(const Statement* stmt, uint16_t icol, SourceValue* source) {
    switch (icol) {
        case TABLES_TABLENAME:
            if (stmt->CatalogMode == CATALOG_TABLES)
                SetText(source, stmt->TableName);
            else
                SetNullText(source);
            return ERR_NONE;
        case TABLES_TYPENAME:
            SetText(source, "TABLE");
            return ERR_NONE;
        default:  // qualifier, owner, remarks
            SetNullText(source);
            return ERR_NONE;
    }
}

int ColumnsValue(const Statement* stmt, uint16_t icol, SourceValue* source) {
    const TableCursor* table = stmt->CatalogTable;
    if (table == nullptr || stmt->RowNumber >= table->NumColumns) return ERR_CURSOR_STATE;
    const ColumnInfo* column = &table->Columns[stmt->RowNumber];
    const TypeInfoRow* row = TypeInfoByType(column->SqlType);
    if (row == nullptr) return ERR_ISAM;
    int32_t size = 0;
    int code = ERR_NONE;
    switch (icol) {
        case COLUMNS_TABLENAME: SetText(source, stmt->TableName); break;
        case COLUMNS_COLUMNNAME: SetText(source, column->ColumnName); break;
        case COLUMNS_TYPE: SetSmall(source, row->Type); break;
        case COLUMNS_TYPENAME: SetText(source, row->TypeName); break;
        case COLUMNS_PRECISION:
            code = ColumnSize(SQL_COLUMN_PRECISION, row, column->Precision, &size);
            SetInt(source, size);
            break;
        case COLUMNS_LENGTH:
            code = ColumnSize(SQL_COLUMN_LENGTH, row, column->Precision, &size);
            SetInt(source, size);
            break;
        case COLUMNS_SCALE: SetSmall(source, column->Scale); break;
        case COLUMNS_RADIX:
            if (HasDecimalRadix(row->Type))
                SetSmall(source, 10);
            else
                SetNullSmall(source);
            break;
        case COLUMNS_NULLABLE: SetSmall(source, column->Nullable); break;
        default: SetNullText(source); break;  // qualifier, owner, remarks
    }
    return code;
}

int StatisticsValue(const Statement* stmt, uint16_t icol, SourceValue* source) {
    const TableCursor* table = stmt->CatalogTable;
    if (table == nullptr) return ERR_CURSOR_STATE;
    int32_t n = stmt->RowNumber;  // 0 = the table's own row
    switch (icol) {
        case STATISTICS_QUALIFIERNAME:
        case STATISTICS_OWNERNAME:
            SetText(source, "");
            return ERR_NONE;
        case STATISTICS_TABLENAME:
            SetText(source, table->TableName);
            return ERR_NONE;
        case STATISTICS_NONUNIQUE:
            if (n == 0)
                SetNullSmall(source);
            else
                SetSmall(source, 0);
            return ERR_NONE;
        case STATISTICS_INDEXNAME:
            if (n == 0)
                SetNullText(source);
            else
                SetText(source, "KEY");
            return ERR_NONE;
        case STATISTICS_TYPE:
            SetSmall(source, n == 0 ? SQL_TABLE_STAT : SQL_INDEX_OTHER);
            return ERR_NONE;
        case STATISTICS_SEQININDEX:
            if (n == 0)
                SetNullSmall(source);
            else
                SetSmall(source, static_cast<int16_t>(n));
            return ERR_NONE;
        case STATISTICS_COLUMNNAME: {
            const ColumnInfo* column = n == 0 ? nullptr : CatalogRowIdColumn(table, n);
            SetTextOrNull(source, column != nullptr ? column->ColumnName : nullptr);
            return ERR_NONE;
        }
        case STATISTICS_CARDINALITY:
        case STATISTICS_PAGES:
            SetNullInt(source);
            return ERR_NONE;
        default:  // index qualifier, collation, filter
            SetNullText(source);
            return ERR_NONE;
    }
}

int SpecialColumnsValue(const Statement* stmt, uint16_t icol, SourceValue* source) {
    const ColumnInfo* column = CatalogRowIdColumn(stmt->CatalogTable, stmt->RowNumber + 1);
    if (column == nullptr) return ERR_CURSOR_STATE;
    const TypeInfoRow* row = TypeInfoByType(column->SqlType);
    if (row == nullptr) return ERR_ISAM;
    int32_t size = 0;
    int code = ERR_NONE;
    switch (icol) {
        case SPECIAL_SCOPE: SetSmall(source, SQL_SCOPE_SESSION); break;
        case SPECIAL_COLUMNNAME: SetText(source, column->ColumnName); break;
        case SPECIAL_TYPE: SetSmall(source, row->Type); break;
        case SPECIAL_TYPENAME: SetText(source, row->TypeName); break;
        case SPECIAL_PRECISION:
            code = ColumnSize(SQL_COLUMN_PRECISION, row, column->Precision, &size);
            SetInt(source, size);
            break;
        case SPECIAL_LENGTH:
            code = ColumnSize(SQL_COLUMN_LENGTH, row, column->Precision, &size);
            SetInt(source, size);
            break;
        case SPECIAL_SCALE: SetSmall(source, column->Scale); break;
        default: SetSmall(source, SQL_PC_UNKNOWN); break;  // pseudo
    }
    return code;
}

int TypeInfoValue(const Statement* stmt, uint16_t icol, SourceValue* source) {
    const TypeInfoRow* row = TypeInfoAt(stmt->RowNumber);
    if (row == nullptr) return ERR_CURSOR_STATE;
    switch (icol) {
        case 1: SetText(source, row->TypeName); break;
        case 2: SetSmall(source, row->Type); break;
        case 3: SetInt(source, row->Precision); break;
        case 4: SetTextOrNull(source, row->Prefix); break;
        case 5: SetTextOrNull(source, row->Suffix); break;
        case 6: SetTextOrNull(source, row->Params); break;
        case 7: SetSmall(source, row->Nullable); break;
        case 8: SetSmall(source, row->CaseSensitive); break;
        case 9: SetSmall(source, row->Searchable); break;
        case 10: SetSmallOrNull(source, row->Unsigned); break;
        case 11: SetSmall(source, row->Money); break;
        case 12: SetSmallOrNull(source, row->AutoIncrement); break;
        case 13: SetTextOrNull(source, row->LocalTypeName); break;
        case 14: SetSmallOrNull(source, row->MinScale); break;
        default: SetSmallOrNull(source, row->MaxScale); break;
    }
    return ERR_NONE;
}

// Source value of column icol of the current catalog or type-information row.
int CatalogValue(const Statement* stmt, uint16_t icol, SourceValue* source) {
    const ResultColumnTable* columns = ResultColumnsOf(stmt->ResultKind);
    if (columns == nullptr) return ERR_INTERNAL;
    if (icol < 1 || icol > columns->Count) return ERR_INVALID_COLUMN;
    switch (stmt->ResultKind) {
        case RESULT_TABLES: return TablesValue(stmt, icol, source);
        case RESULT_COLUMNS: return ColumnsValue(stmt, icol, source);
        case RESULT_STATISTICS: return StatisticsValue(stmt, icol, source);
        case RESULT_SPECIAL_COLUMNS: return SpecialColumnsValue(stmt, icol, source);
        default: return TypeInfoValue(stmt, icol, source);
    }
}

// A new column restarts the piecewise retrieval.
void TrackGetDataColumn(Statement* stmt, uint16_t icol) {
    if (icol != stmt->GetDataColumn) {
        stmt->GetDataColumn = icol;
        stmt->GetDataOffset = 0;
    }
}

// SQL_C_CHAR of a value's text (length TBL_NULL_DATA for NULL), from the column's running offset.
int TextOut(Statement* stmt, const char* text, int32_t length, SQLPOINTER rgbValue, SQLLEN cbValueMax,
            SQLLEN* pcbValue) {
    if (length == TBL_NULL_DATA) {
        if (pcbValue != nullptr) *pcbValue = SQL_NULL_DATA;
        // A text buffer also holds the empty string: the driver manager's cursor library copies
        // NULL columns as strings and would read past whatever the buffer held before.
        if (rgbValue != nullptr && cbValueMax > 0) static_cast<char*>(rgbValue)[0] = '\0';
        return ERR_NONE;
    }
    return ConvertTextPiece(text, length, &stmt->GetDataOffset, rgbValue, cbValueMax, pcbValue);
}

// The text of a select-list expression that is no bare column, evaluated (out of line, as below).
[[gnu::noinline]] int EvaluatedText(Statement* stmt, uint16_t icol, char* buffer, const char** text,
                                    int32_t* length) {
    ParseTree* tree = stmt->ParseTree;
    if (tree == nullptr) return ERR_CURSOR_STATE;
    int32_t item = SelectListItem(tree, icol);
    if (item < 0) return ERR_INVALID_COLUMN;
    TrackGetDataColumn(stmt, icol);
    return EvaluateText(tree, item, buffer, text, length);
}

// The text of column icol of the current SELECT row, as SQL_C_CHAR hands it out: a bare column's
// straight from its table's current row, any other select-list expression evaluated.
int SelectText(Statement* stmt, uint16_t icol, char* buffer, const char** text, int32_t* length) {
    if (icol < 1 || icol > stmt->TextSourceCount || stmt->TextSources[icol - 1].Cursor == nullptr)
        return EvaluatedText(stmt, icol, buffer, text, length);
    TrackGetDataColumn(stmt, icol);
    return TblReadText(&stmt->TextSources[icol - 1], buffer, text, length) == TBL_OK ? ERR_NONE : ERR_ISAM;
}

// Column icol of the current SELECT row in any C type but SQL_C_CHAR: the select-list expression
// evaluated for the tables' current rows.
[[gnu::noinline]] int SelectValue(Statement* stmt, uint16_t icol, SQLSMALLINT cType, SQLPOINTER rgbValue,
                                  SQLLEN cbValueMax, SQLLEN* pcbValue) {
    ParseTree* tree = stmt->ParseTree;
    if (tree == nullptr) return ERR_CURSOR_STATE;
    int32_t item = SelectListItem(tree, icol);
    if (item < 0) return ERR_INVALID_COLUMN;
    TrackGetDataColumn(stmt, icol);
    int code = EvaluateNode(tree, item);
    if (code != ERR_NONE) return code;
    const ParseNode* node = TreeNode(tree, item);
    if (node->IsNull) {
        if (pcbValue != nullptr) *pcbValue = SQL_NULL_DATA;
        return ERR_NONE;
    }
    switch (node->ValueType) {
        case SQL_CHAR:
            return ConvertValue(SQL_CHAR, node->Value.Text, SQL_NTS, &stmt->GetDataOffset, cType, rgbValue,
                                cbValueMax, pcbValue);
        case SQL_NUMERIC: {
            // A bare LOGICAL column leaves as the SQL_BIT value it is described as; FeatureId, numeric
            // columns and every expression leave as doubles.
            if (node->Kind == NODE_COLUMN && node->Column.Table != nullptr &&
                node->Column.Table->Columns[node->Column.ColumnIndex].SqlType == SQL_BIT) {
                unsigned char truth = node->Value.Number != 0.0 ? 1 : 0;
                return ConvertValue(SQL_BIT, &truth, 1, &stmt->GetDataOffset, cType, rgbValue, cbValueMax,
                                    pcbValue);
            }
            double number = node->Value.Number;
            return ConvertValue(SQL_DOUBLE, &number, sizeof number, &stmt->GetDataOffset, cType, rgbValue,
                                cbValueMax, pcbValue);
        }
        default:
            return ERR_NOT_SUPPORTED;
    }
}

// SQLGetData's work; SQLFetch calls this for the bound columns rather than the exported name,
// which in a process holding the driver manager could resolve to the manager's function.
// A catalog or type-information value in any C type. Out of line, as is SelectValue, so that
// GetData's text path stays a small function.
[[gnu::noinline]] int CatalogData(Statement* stmt, uint16_t icol, SQLSMALLINT cType, SQLPOINTER rgbValue,
                                  SQLLEN cbValueMax, SQLLEN* pcbValue) {
    SourceValue source = {};
    int code = CatalogValue(stmt, icol, &source);
    if (code != ERR_NONE) return code;
    TrackGetDataColumn(stmt, icol);
    SQLLEN length = source.Value == nullptr ? SQL_NULL_DATA : SQL_NTS;
    return ConvertValue(source.SqlType, source.Value, length, &stmt->GetDataOffset, cType, rgbValue, cbValueMax,
                        pcbValue);
}

[[gnu::noinline]] SQLRETURN GetData(Statement* stmt, uint16_t icol, SQLSMALLINT cType, SQLPOINTER rgbValue, SQLLEN cbValueMax,
                  SQLLEN* pcbValue) {
    stmt->ErrorCode = ERR_NONE;
    if (stmt->RowNumber < 0 || stmt->ResultKind == RESULT_NONE) return StmtResult(stmt, ERR_CURSOR_STATE);
    if (stmt->ResultKind != RESULT_SELECT)
        return StmtResult(stmt, CatalogData(stmt, icol, cType, rgbValue, cbValueMax, pcbValue));
    if (cType != SQL_C_CHAR) return StmtResult(stmt, SelectValue(stmt, icol, cType, rgbValue, cbValueMax, pcbValue));
    char buffer[NUMBER_TEXT_MAX];
    const char* text = nullptr;
    int32_t length = 0;
    int code = SelectText(stmt, icol, buffer, &text, &length);
    if (code == ERR_NONE) code = TextOut(stmt, text, length, rgbValue, cbValueMax, pcbValue);
    return StmtResult(stmt, code);
}

// The next position of a catalog or type-information result.
void NextPosition(Statement* stmt) {
    stmt->RowNumber = stmt->RowNumber == ROW_BEFORE_FIRST ? 0 : stmt->RowNumber + 1;
}

// Moves RESULT_COLUMNS to the next column that matches the pattern, table after table; a table
// that cannot be opened is passed over. false when no column is left.
bool NextCatalogColumn(Statement* stmt) {
    if (stmt->TableEnum == nullptr) return false;
    NextPosition(stmt);
    DatabaseInfo* database = stmt->Connection != nullptr ? stmt->Connection->Database : nullptr;
    for (;;) {
        while (stmt->CatalogTable != nullptr && stmt->RowNumber < stmt->CatalogTable->NumColumns) {
            const char* name = stmt->CatalogTable->Columns[stmt->RowNumber].ColumnName;
            if (MatchPattern(name, SQL_NTS, stmt->ColumnPattern, SQL_NTS, TblNamesCaseSensitive())) return true;
            ++stmt->RowNumber;
        }
        if (TblNextTable(stmt->TableEnum, stmt->TableName) == 0) return false;
        if (stmt->CatalogTable != nullptr) {
            TblCloseTable(stmt->CatalogTable);
            stmt->CatalogTable = nullptr;
        }
        if (database != nullptr) stmt->CatalogTable = TblOpenTable(database, stmt->TableName, 1);
        stmt->RowNumber = 0;
    }
}

bool NextTypeInfoRow(Statement* stmt) {
    if (stmt->TypeFilter == 0) {
        NextPosition(stmt);
        return stmt->RowNumber < TypeInfoCount();
    }
    if (stmt->RowNumber != ROW_BEFORE_FIRST) return false;
    for (int index = 0; index < TypeInfoCount(); ++index) {
        if (TypeInfoAt(index)->Type == stmt->TypeFilter) {
            stmt->RowNumber = index;
            return true;
        }
    }
    return false;
}

// Makes the next row of a catalog or type-information result current; false when there is none.
bool NextCatalogRow(Statement* stmt) {
    switch (stmt->ResultKind) {
        case RESULT_TABLES:
            NextPosition(stmt);
            if (stmt->CatalogMode == CATALOG_TABLE_TYPES) return stmt->RowNumber == 0;
            return stmt->TableEnum != nullptr && TblNextTable(stmt->TableEnum, stmt->TableName) != 0;
        case RESULT_COLUMNS:
            return NextCatalogColumn(stmt);
        case RESULT_STATISTICS:
            if (stmt->CatalogTable == nullptr) return false;
            NextPosition(stmt);
            return stmt->RowNumber <= CatalogRowIdCount(stmt->CatalogTable);
        case RESULT_SPECIAL_COLUMNS:
            if (stmt->CatalogTable == nullptr) return false;
            NextPosition(stmt);
            return stmt->RowNumber < CatalogRowIdCount(stmt->CatalogTable);
        default:
            return NextTypeInfoRow(stmt);
    }
}

// Advances to the next row: ERR_NONE with a row current, ERR_NO_DATA at the end, else a failure.
int Advance(Statement* stmt) {
    if (stmt->ResultKind == RESULT_NONE) return ERR_CURSOR_STATE;
    if (stmt->ResultKind == RESULT_SELECT) {
        if (stmt->CurrentParam != -1 || stmt->NeedData != 0) return ERR_CURSOR_STATE;
        ParseTree* tree = stmt->ParseTree;
        if (tree == nullptr) return ERR_INTERNAL;
        const ParseNode* select = TreeNode(tree, tree->Root.Root.StatementNode);
        // The position stays where it was at the end, so every later fetch asks the scan again.
        int code = ScanNext(tree, select->Select.TableList, select->Select.Where);
        if (code != ERR_NONE) return code;
        stmt->RowNumber = stmt->RowNumber == ROW_BEFORE_FIRST ? 0 : stmt->RowNumber + 1;
        return ERR_NONE;
    }
    if (NextCatalogRow(stmt)) return ERR_NONE;
    stmt->RowNumber = ROW_NONE;
    return ERR_NO_DATA;
}

SQLRETURN Fetch(Statement* stmt) {
    stmt->ErrorCode = ERR_NONE;
    int code = DrvAdvanceRow(stmt);
    if (code == ERR_NO_DATA) return SQL_NO_DATA_FOUND;
    if (code != ERR_NONE) return StmtResult(stmt, code);

    // Bound columns in list order: the binding made last is transferred first.
    int16_t warning = ERR_NONE;
    for (BoundColumn* binding = stmt->BoundColumns; binding != nullptr; binding = binding->Next) {
        SQLRETURN rc = GetData(stmt, binding->Column, binding->CType, binding->Value, binding->ValueMax,
                               binding->Length);
        if (rc == SQL_SUCCESS_WITH_INFO) {
            warning = stmt->ErrorCode;
        } else if (rc != SQL_SUCCESS) {
            return rc;
        }
    }
    return StmtResult(stmt, warning);
}

}  // namespace

void DrvOpenTextSources(Statement* stmt) {
    DrvCloseTextSources(stmt);
    ParseTree* tree = stmt->ParseTree;
    const ParseNode* select = tree != nullptr ? TreeNode(tree, tree->Root.Root.StatementNode) : nullptr;
    if (select == nullptr || select->Kind != NODE_SELECT || select->Select.ItemCount <= 0 ||
        select->Select.ItemCount > UINT16_MAX)
        return;
    int32_t count = select->Select.ItemCount;
    TblTextColumn* sources =
        static_cast<TblTextColumn*>(PlatAlloc(sizeof(TblTextColumn) * static_cast<size_t>(count)));
    if (sources == nullptr) return;  // every column is then evaluated
    for (int32_t i = 0; i < count; ++i) {
        TableCursor* table = nullptr;
        uint16_t column = 0;
        if (EvaluateTextColumn(tree, select->Select.Items[i], &table, &column))
            TblPrepareText(table, column, &sources[i]);
        else
            sources[i].Cursor = nullptr;
    }
    stmt->TextSources = sources;
    stmt->TextSourceCount = static_cast<uint16_t>(count);
}

void DrvCloseTextSources(Statement* stmt) {
    PlatFree(stmt->TextSources);
    stmt->TextSources = nullptr;
    stmt->TextSourceCount = 0;
}

int DrvAdvanceRow(Statement* stmt) {
    if (stmt->RowNumber == ROW_NONE) return ERR_NO_DATA;
    int code = Advance(stmt);
    if (code != ERR_NONE) return code;
    stmt->GetDataColumn = 0;
    stmt->GetDataOffset = 0;
    return ERR_NONE;
}

SQLRETURN DrvFetch(SQLHSTMT hstmt) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    return Fetch(static_cast<Statement*>(hstmt));
}

// Forward-only with a rowset of one row (the only SQL_ROWSET_SIZE accepted): SQLFetch that also
// reports the row count and the row's status. The driver manager maps an application's SQLFetch
// and SQLFetchScroll onto it, with either pointer possibly null.
SQLRETURN DrvExtendedFetch(SQLHSTMT hstmt, SQLUSMALLINT fFetchType, SQLLEN, SQLULEN* pcrow,
                                   SQLUSMALLINT* rgfRowStatus) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (fFetchType != SQL_FETCH_NEXT) return StmtResult(stmt, ERR_NOT_CAPABLE);
    SQLRETURN rc = Fetch(stmt);
    bool fetched = rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
    if (pcrow != nullptr) *pcrow = fetched ? 1 : 0;
    if (fetched && rgfRowStatus != nullptr) rgfRowStatus[0] = SQL_ROW_SUCCESS;
    return rc;
}

SQLRETURN DrvGetData(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                             SQLLEN cbValueMax, SQLLEN* pcbValue) {
    if (hstmt == nullptr) return SQL_INVALID_HANDLE;
    Statement* stmt = static_cast<Statement*>(hstmt);
    // The common call decided in a few compares: the first piece of a bare column's text of the
    // current SELECT row, into a buffer it fits whole (or NULL). It leaves what GetData would; any
    // other call, or a value TblCopyText leaves to the general reading, goes to GetData.
    uint16_t index = static_cast<uint16_t>(icol - 1);
    if (fCType == SQL_C_CHAR && stmt->ResultKind == RESULT_SELECT && stmt->RowNumber >= 0 &&
        index < stmt->TextSourceCount && rgbValue != nullptr && cbValueMax > 0 &&
        (icol != stmt->GetDataColumn || stmt->GetDataOffset == 0)) {
        const TblTextColumn* source = &stmt->TextSources[index];
        int32_t length = 0;
        if (source->Cursor != nullptr && TblCopyText(source, static_cast<char*>(rgbValue), cbValueMax, &length)) {
            bool isNull = length == TBL_NULL_DATA;
            if (pcbValue != nullptr) *pcbValue = isNull ? SQL_NULL_DATA : length;
            stmt->GetDataColumn = icol;
            stmt->GetDataOffset = isNull ? 0 : length;
            stmt->ErrorCode = ERR_NONE;
            return SQL_SUCCESS;
        }
    }
    return GetData(stmt, icol, fCType, rgbValue, cbValueMax, pcbValue);
}

