// Result description: SQLColAttributes answers every column attribute of catalog, type-information
// and SELECT results; SQLNumResultCols and SQLDescribeCol ask it; SQLBindCol keeps column bindings.
#include <cstring>

#include "convert/convert.h"
#include "driver/calls.h"
#include "driver/diag.h"
#include "driver/handles.h"
#include "driver/results.h"
#include "info/typeinfo.h"
#include "platform/platform.h"
#include "sql/tree.h"
#include "table/table.h"

namespace {

// Attribute codes from this value up are outside the descriptor range; below it and past the
// last ODBC 2.x attribute they are unsupported.
enum { DESC_TYPE_LIMIT = 1000, DESC_TYPE_LAST = SQL_COLUMN_LABEL };

// Where an attribute goes: texts through the buffer, numbers through the number pointer.
struct AttributeOut {
    // DrvNumResultCols and the number queries of DrvDescribeCol pass null with a TextMax of 0, so
    // a describer must not assume that a buffer exists.
    char* Text;
    SQLSMALLINT TextMax;
    SQLSMALLINT* TextLength;
    // A null pointer drops the number without making the call fail; a text attribute leaves the
    // target untouched.
    SQLLEN* Number;
};

// DescribeFixed asks this for column 0 only, to choose between an empty text and a zero. A text
// attribute added to its switch must be listed here too, or column 0 would answer it through the
// number pointer.
bool IsTextAttribute(unsigned descType) {
    switch (descType) {
        case SQL_COLUMN_NAME:
        case SQL_COLUMN_TYPE_NAME:
        case SQL_COLUMN_TABLE_NAME:
        case SQL_COLUMN_OWNER_NAME:
        case SQL_COLUMN_QUALIFIER_NAME:
        case SQL_COLUMN_LABEL:
            return true;
        default:
            return false;
    }
}

// The whole SQLLEN is written, so a negative int32_t keeps its sign even where SQLLEN is 64 bits
// wide.
int PutNumber(const AttributeOut& out, int32_t value) {
    if (out.Number != nullptr) *out.Number = value;
    return ERR_NONE;
}

// A text by the string-return rule: 2 when it was cut.
int PutText(const AttributeOut& out, const char* text) {
    return ReturnString(out.Text, out.TextMax, out.TextLength, text);
}

// The empty name of a computed column: never a truncation, even into a buffer without room.
int PutEmpty(const AttributeOut& out) {
    // The terminator itself needs one byte, so with a TextMax of 0 nothing is written, while the
    // length is still reported as 0.
    if (out.Text != nullptr && out.TextMax > 0) out.Text[0] = '\0';
    if (out.TextLength != nullptr) *out.TextLength = 0;
    return ERR_NONE;
}

// Catalog and type-information columns, from their fixed table.
int DescribeFixed(const ResultColumnTable* table, uint16_t icol, unsigned descType, const AttributeOut& out) {
    // The count belongs to the whole result, so it is answered before icol is looked at;
    // DrvNumResultCols relies on this when it passes column 0.
    if (descType == SQL_COLUMN_COUNT) return PutNumber(out, table->Count);
    // Columns are numbered from 1, so icol equal to Count is the last valid one. A wrong column is
    // reported ahead of an unsupported attribute.
    if (icol > table->Count) return ERR_INVALID_COLUMN;
    // DrvDescribeFixed arrives here without the DESC_TYPE_LIMIT test of DescribeAttribute, so for
    // that path codes from 1000 up are refused here as well.
    if (descType > DESC_TYPE_LAST) return ERR_NOT_SUPPORTED;
    // Column 0 has no entry in the table and must leave here, because the lookup below would
    // otherwise use index -1.
    if (icol == 0) return IsTextAttribute(descType) ? PutText(out, "") : PutNumber(out, 0);
    const ResultColumn& c = table->Columns[icol - 1];
    switch (descType) {
        case SQL_COLUMN_NAME:
        case SQL_COLUMN_LABEL:
            return PutText(out, c.Name);
        case SQL_COLUMN_TYPE_NAME:
            return PutText(out, c.TypeName);
        case SQL_COLUMN_TABLE_NAME:
        case SQL_COLUMN_OWNER_NAME:
        case SQL_COLUMN_QUALIFIER_NAME:
            return PutText(out, "");
        case SQL_COLUMN_TYPE:
            return PutNumber(out, c.SqlType);
        case SQL_COLUMN_LENGTH:
            return PutNumber(out, c.Length);
        case SQL_COLUMN_PRECISION:
            return PutNumber(out, c.Precision);
        case SQL_COLUMN_SCALE:
            return PutNumber(out, c.Scale);
        case SQL_COLUMN_DISPLAY_SIZE:
            return PutNumber(out, c.DisplaySize);
        case SQL_COLUMN_NULLABLE:
            return PutNumber(out, c.Nullable);
        case SQL_COLUMN_UNSIGNED:
            return PutNumber(out, c.Unsigned);
        case SQL_COLUMN_MONEY:
            return PutNumber(out, c.Money);
        case SQL_COLUMN_UPDATABLE:
            return PutNumber(out, c.Updatable);
        case SQL_COLUMN_AUTO_INCREMENT:
            return PutNumber(out, c.AutoIncrement);
        case SQL_COLUMN_CASE_SENSITIVE:
            // RESULT_CASE_DATABASE is a marker and not an answer: it is resolved at the time of
            // the call, which lets the column table itself stay constant. Other values are passed
            // on as they are.
            return PutNumber(out, c.CaseSensitive == RESULT_CASE_DATABASE ? TblNamesCaseSensitive()
                                                                           : c.CaseSensitive);
        case SQL_COLUMN_SEARCHABLE:
            return PutNumber(out, c.Searchable);
        default:
            return ERR_NOT_SUPPORTED;
    }
}

// A SELECT column that names a table column: from its ColumnInfo and its type's row.
int DescribeColumnReference(const TableCursor* table, const ColumnInfo& column, const TypeInfoRow& row,
                            unsigned descType, const AttributeOut& out) {
    int32_t value = 0;
    switch (descType) {
        case SQL_COLUMN_NAME:
        case SQL_COLUMN_LABEL:
            return PutText(out, column.ColumnName);
        case SQL_COLUMN_TYPE_NAME:
            return PutText(out, row.TypeName);
        case SQL_COLUMN_TABLE_NAME:
            return PutText(out, table->TableName);
        case SQL_COLUMN_OWNER_NAME:
        case SQL_COLUMN_QUALIFIER_NAME:
            return PutText(out, "");
        case SQL_COLUMN_TYPE:
            return PutNumber(out, row.Type);
        case SQL_COLUMN_LENGTH:
        case SQL_COLUMN_PRECISION:
        case SQL_COLUMN_DISPLAY_SIZE: {
            // Precision supplies the defined length: for a character type with 40 there, length,
            // precision and display size all come out as 40. Only an Unsigned of 1 selects the
            // unsigned widths; both 0 and -1 count as signed.
            int code = ColumnSizeAttribute(static_cast<int>(descType), row.Type, column.Precision,
                                           row.Unsigned == 1 ? 1 : 0, &value);
            // The value is set only when the code is ERR_NONE, so a failure is returned before
            // anything reaches the caller.
            return code != ERR_NONE ? code : PutNumber(out, value);
        }
        case SQL_COLUMN_SCALE:
            return PutNumber(out, column.Scale);
        case SQL_COLUMN_NULLABLE:
            return PutNumber(out, column.Nullable);
        case SQL_COLUMN_UNSIGNED:
            // A -1 in the type row is never shown to the application. It becomes 1 here, but 0 for
            // auto-increment and case sensitivity below.
            return PutNumber(out, row.Unsigned == -1 ? 1 : row.Unsigned);
        case SQL_COLUMN_MONEY:
            return PutNumber(out, row.Money);
        case SQL_COLUMN_AUTO_INCREMENT:
            return PutNumber(out, row.AutoIncrement == -1 ? 0 : row.AutoIncrement);
        case SQL_COLUMN_CASE_SENSITIVE:
            return PutNumber(out, row.CaseSensitive == -1 ? 0 : row.CaseSensitive);
        case SQL_COLUMN_SEARCHABLE:
            return PutNumber(out, row.Searchable);
        case SQL_COLUMN_UPDATABLE:
            return PutNumber(out, SQL_ATTR_READONLY);
        default:
            return ERR_NOT_SUPPORTED;
    }
}

// A computed SELECT column: described by its value class alone, as text of up to 255 bytes or as
// a double.
int DescribeComputed(int16_t valueType, unsigned descType, const AttributeOut& out) {
    // Both flags can be false. Such a column still gets its empty names and zero attributes from
    // the first switch, and only the type-dependent attributes fail.
    bool isText = valueType == SQL_CHAR;
    bool isNumber = valueType == SQL_NUMERIC;
    switch (descType) {
        case SQL_COLUMN_NAME:
        case SQL_COLUMN_LABEL:
        case SQL_COLUMN_TABLE_NAME:
        case SQL_COLUMN_OWNER_NAME:
        case SQL_COLUMN_QUALIFIER_NAME:
            return PutEmpty(out);
        case SQL_COLUMN_SCALE:
        case SQL_COLUMN_NULLABLE:
        case SQL_COLUMN_MONEY:
        case SQL_COLUMN_AUTO_INCREMENT:
        case SQL_COLUMN_SEARCHABLE:
        case SQL_COLUMN_UPDATABLE:
            return PutNumber(out, 0);
        default:
            break;
    }
    // From here on, not being text means being a number; the two-way choices below depend on that.
    if (!isText && !isNumber) return ERR_NOT_SUPPORTED;
    switch (descType) {
        case SQL_COLUMN_TYPE:
            return PutNumber(out, isText ? SQL_VARCHAR : SQL_DOUBLE);
        case SQL_COLUMN_TYPE_NAME: {
            const TypeInfoRow* row = TypeInfoByType(isText ? SQL_VARCHAR : SQL_DOUBLE);
            if (row != nullptr) return PutText(out, row->TypeName);
            // These literals are used only when the type table has no row for the chosen type.
            return PutText(out, isText ? "VARCHAR" : "NUMERIC");
        }
        case SQL_COLUMN_LENGTH:
            // The number values 8, 15 and 22 in this group equal those ColumnSizeAttribute gives
            // for SQL_DOUBLE. Change both together, or a computed number and a DOUBLE column would
            // be described differently.
            return PutNumber(out, isText ? 255 : 8);
        case SQL_COLUMN_PRECISION:
            return PutNumber(out, isText ? 255 : 15);
        case SQL_COLUMN_DISPLAY_SIZE:
            return PutNumber(out, isText ? 255 : 22);
        case SQL_COLUMN_UNSIGNED:
        case SQL_COLUMN_CASE_SENSITIVE:
            return PutNumber(out, isText ? 1 : 0);
        default:
            return ERR_NOT_SUPPORTED;
    }
}

// Resolves icol to an expression of the select list, then follows a plain column to its table
// cursor, ColumnInfo and type row; other expressions go to DescribeComputed. The statement node
// must be a SELECT, because the count branch reads its Select part without testing Kind.
// DescribeAttribute comes here only for select results and prepared SELECTs.
int DescribeSelect(ParseTree* tree, uint16_t icol, unsigned descType, const AttributeOut& out) {
    if (descType == SQL_COLUMN_COUNT) {
        return PutNumber(out, TreeNode(tree, tree->Root.Root.StatementNode)->Select.ItemCount);
    }
    int32_t item = SelectListItem(tree, icol);
    // Column 0 fails here as well, unlike in DescribeFixed, which answers it with empty or zero
    // values.
    if (item < 0) return ERR_INVALID_COLUMN;
    if (descType > DESC_TYPE_LAST) return ERR_NOT_SUPPORTED;
    const ParseNode* expr = TreeNode(tree, item);
    if (expr->Kind != NODE_COLUMN) return DescribeComputed(expr->ValueType, descType, out);
    const TableCursor* table = expr->Column.Table;
    // ColumnIndex counts from 0, unlike icol: with five columns, 0 to 4 are valid. The test must
    // precede the access to Columns below.
    if (table == nullptr || expr->Column.ColumnIndex < 0 || expr->Column.ColumnIndex >= table->NumColumns) {
        return ERR_INTERNAL;
    }
    const ColumnInfo& column = table->Columns[expr->Column.ColumnIndex];
    const TypeInfoRow* row = TypeInfoByType(column.SqlType);
    // The reference passed to DescribeColumnReference needs a real row, so a column type missing
    // from the type table ends the call.
    if (row == nullptr) return ERR_ISAM;
    return DescribeColumnReference(table, column, *row, descType, out);
}

// The attribute of one column, as an error code (0, 2 for a cut text, or a failure).
int DescribeAttribute(Statement* stmt, uint16_t icol, unsigned descType, const AttributeOut& out) {
    // ODBC 3 applications ask for the octet length, which the manager passes on unchanged: it is
    // the column's length in bytes.
    if (descType == SQL_DESC_OCTET_LENGTH) descType = SQL_COLUMN_LENGTH;
    // SQL_DESC_OCTET_LENGTH is 1013 and would be refused here, so it has to be replaced before
    // this test. For a describable result, codes above DESC_TYPE_LAST but below the limit get
    // ERR_NOT_SUPPORTED from the describers instead.
    if (descType >= DESC_TYPE_LIMIT) return ERR_DESCRIPTOR_TYPE;
    // A local copy: describing a prepared SELECT must not make the statement look executed.
    int kind = stmt->ResultKind;
    if (kind == RESULT_NONE) {
        if (stmt->ParseTree == nullptr) {
            // With no statement parsed, zero columns is still a valid count, while a question
            // about one column is a cursor state error.
            return descType == SQL_COLUMN_COUNT ? PutNumber(out, 0) : ERR_CURSOR_STATE;
        }
        const ParseNode* statement = TreeNode(stmt->ParseTree, stmt->ParseTree->Root.Root.StatementNode);
        switch (statement->Kind) {
            case NODE_SELECT:
                kind = RESULT_SELECT;  // prepared, not executed yet
                break;
            case NODE_CREATE_TABLE:
            case NODE_DROP_TABLE:
            case NODE_INSERT:
            case NODE_DELETE:
            case NODE_UPDATE:
                // These statements produce no result set, so the count is 0 and no column number
                // can be valid.
                return descType == SQL_COLUMN_COUNT ? PutNumber(out, 0) : ERR_INVALID_COLUMN;
            default:
                return ERR_INTERNAL;
        }
    }
    if (kind == RESULT_SELECT) {
        // A select result is described from its parse tree even after execution, so the tree has
        // to live as long as the result.
        if (stmt->ParseTree == nullptr) return ERR_INTERNAL;
        return DescribeSelect(stmt->ParseTree, icol, descType, out);
    }
    // The remaining kinds are catalog and type-information results, each with its own fixed column
    // table.
    const ResultColumnTable* table = ResultColumnsOf(kind);
    if (table == nullptr) return ERR_INTERNAL;
    return DescribeFixed(table, icol, descType, out);
}

}  // namespace

// Works out all three sizes for the type first and then picks the one asked for. definedLength
// matters only for character, decimal and binary types. *value is written only together with
// ERR_NONE, so callers must test the code before using it.
int ColumnSizeAttribute(int attribute, int16_t sqlType, int32_t definedLength, int isUnsigned, int32_t* value) {
    // Length, precision and display size of each type.
    int32_t length = 0;
    int32_t precision = 0;
    int32_t display = 0;
    const int32_t L = definedLength;
    switch (sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
            length = L, precision = L, display = L;
            break;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            // The two extra characters leave room for a sign and a decimal point: 10 digits give
            // precision 10, and length and display size 12.
            length = L + 2, precision = L, display = L + 2;
            break;
        case SQL_BIT:
            length = 1, precision = 1, display = 1;
            break;
        case SQL_TINYINT:
            // The signed form needs one more place for the minus sign: 255 takes 3 characters,
            // -128 takes 4. The two integer types below follow the same pattern.
            length = 1, precision = 3, display = isUnsigned ? 3 : 4;
            break;
        case SQL_SMALLINT:
            length = 2, precision = 5, display = isUnsigned ? 5 : 6;
            break;
        case SQL_INTEGER:
            length = 4, precision = 10, display = isUnsigned ? 10 : 11;
            break;
        case SQL_BIGINT:
            // Both forms are 20 characters wide: 18446744073709551615 has 20 digits, and
            // -9223372036854775808 has 19 digits and a sign. The length is this text width too,
            // not the 8 bytes of a binary integer.
            length = 20, precision = isUnsigned ? 20 : 19, display = 20;
            break;
        case SQL_REAL:
            length = 4, precision = 7, display = 13;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
            length = 8, precision = 15, display = 22;
            break;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            // Each byte is displayed as two hexadecimal digits, so 16 bytes need 32 characters.
            length = L, precision = L, display = 2 * L;
            break;
        case SQL_DATE:
            // The length is the size of the ODBC date structure, three 2-byte fields, while
            // precision and display size count the characters of yyyy-mm-dd. Time works alike with
            // the 8 characters of hh:mm:ss.
            length = 6, precision = 10, display = 10;
            break;
        case SQL_TIME:
            length = 6, precision = 8, display = 8;
            break;
        case SQL_TIMESTAMP:
            // Only the length has an answer for a timestamp: the 16 bytes of the ODBC structure,
            // six 2-byte fields and a 4-byte fraction.
            if (attribute != SQL_COLUMN_LENGTH) return ERR_NOT_SUPPORTED;
            length = 16;
            break;
        default:
            return ERR_NOT_SUPPORTED;
    }
    switch (attribute) {
        case SQL_COLUMN_LENGTH:
            *value = length;
            return ERR_NONE;
        case SQL_COLUMN_PRECISION:
            *value = precision;
            return ERR_NONE;
        case SQL_COLUMN_DISPLAY_SIZE:
            *value = display;
            return ERR_NONE;
        default:
            return ERR_NOT_SUPPORTED;
    }
}

// Turns a 1-based result column into the tree index of its expression: column 3 is read from
// Items[2]. A missing tree, column 0, a statement other than SELECT and a column past the list all
// give -1, so callers must test for a negative index before calling TreeNode.
int32_t SelectListItem(ParseTree* tree, uint16_t icol) {
    if (tree == nullptr || icol == 0) return -1;
    const ParseNode* statement = TreeNode(tree, tree->Root.Root.StatementNode);
    if (statement->Kind != NODE_SELECT) return -1;
    if (icol > statement->Select.ItemCount) return -1;
    return statement->Select.Items[icol - 1];
}

namespace {

// SQLColAttributes' work. The entry points below call this, never the exported name, which
// inside a process that holds the driver manager could resolve to the manager's function.
SQLRETURN ColAttributes(Statement* stmt, uint16_t icol, unsigned descType, char* text, SQLSMALLINT textMax,
                        SQLSMALLINT* textLength, SQLLEN* number) {
    // StmtResult stores the final code over this one. When DrvDescribeCol calls repeatedly, the
    // statement ends up holding the code of the last query.
    stmt->ErrorCode = ERR_NONE;
    AttributeOut out{text, textMax, textLength, number};
    return StmtResult(stmt, DescribeAttribute(stmt, icol, descType, out));
}

}  // namespace

// Needs no statement, so it returns the plain error code and stores it nowhere. It also bypasses
// DescribeAttribute, so SQL_DESC_OCTET_LENGTH is not translated here.
int DrvDescribeFixed(const ResultColumnTable* table, uint16_t icol, unsigned descType, char* text,
                     SQLSMALLINT textMax, SQLSMALLINT* textLength, SQLLEN* number) {
    AttributeOut out{text, textMax, textLength, number};
    return DescribeFixed(table, icol, descType, out);
}

// The statement is dereferenced without a null test; unlike the handle-based calls below, this one
// requires a valid pointer.
SQLRETURN DrvColumnAttribute(Statement* stmt, uint16_t icol, unsigned descType, char* text, SQLSMALLINT textMax,
                             SQLSMALLINT* textLength, SQLLEN* number) {
    return ColAttributes(stmt, icol, descType, text, textMax, textLength, number);
}

SQLRETURN DrvColAttributes(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLUSMALLINT fDescType, SQLPOINTER rgbDesc,
                                   SQLSMALLINT cbDescMax, SQLSMALLINT* pcbDesc, SQLLEN* pfDesc) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    // The attribute decides which destination is filled: texts go to rgbDesc and pcbDesc, numbers
    // to pfDesc.
    return ColAttributes(stmt, icol, fDescType, static_cast<char*>(rgbDesc), cbDescMax, pcbDesc, pfDesc);
}

SQLRETURN DrvNumResultCols(SQLHSTMT hstmt, SQLSMALLINT* pccol) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    // Without a destination the call succeeds at once, leaving an earlier ErrorCode in place.
    if (pccol == nullptr) return SQL_SUCCESS;
    SQLLEN count = 0;
    SQLRETURN rc = ColAttributes(stmt, 0, SQL_COLUMN_COUNT, nullptr, 0, nullptr, &count);
    // On failure *pccol keeps its old value; the count is narrowed to 16 bits only after success.
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) *pccol = static_cast<SQLSMALLINT>(count);
    return rc;
}

SQLRETURN DrvDescribeCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLCHAR* szColName, SQLSMALLINT cbColNameMax,
                                 SQLSMALLINT* pcbColName, SQLSMALLINT* pfSqlType, SQLULEN* pcbColDef,
                                 SQLSMALLINT* pibScale, SQLSMALLINT* pfNullable) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    SQLRETURN rc = SQL_SUCCESS;
    SQLLEN number = 0;
    // Each destination in turn; the first failure ends the call, earlier ones stay written.
    auto ask = [&](SQLUSMALLINT descType) {
        // The shared rc is set by each query, so a caller that gets false can return it directly.
        number = 0;
        rc = ColAttributes(stmt, icol, descType, nullptr, 0, nullptr, &number);
        return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
    };
    if (pfSqlType != nullptr) {
        if (!ask(SQL_COLUMN_TYPE)) return rc;
        *pfSqlType = static_cast<SQLSMALLINT>(number);
    }
    if (pcbColDef != nullptr) {
        // The column size comes from the precision, not the length: a decimal column with 10
        // digits answers 10, not 12.
        if (!ask(SQL_COLUMN_PRECISION)) return rc;
        *pcbColDef = static_cast<SQLULEN>(number);
    }
    if (pibScale != nullptr) {
        if (!ask(SQL_COLUMN_SCALE)) return rc;
        *pibScale = static_cast<SQLSMALLINT>(number);
    }
    if (pfNullable != nullptr) {
        if (!ask(SQL_COLUMN_NULLABLE)) return rc;
        *pfNullable = static_cast<SQLSMALLINT>(number);
    }
    // The name comes last because it is the part that can be cut. Its SQL_SUCCESS_WITH_INFO must
    // remain the result, and a later query would overwrite both rc and ErrorCode. If all
    // destinations are null, nothing is asked and icol is not checked.
    if (szColName != nullptr || pcbColName != nullptr) {
        rc = ColAttributes(stmt, icol, SQL_COLUMN_NAME, reinterpret_cast<char*>(szColName), cbColNameMax, pcbColName,
                           nullptr);
    }
    return rc;
}

SQLRETURN DrvBindCol(SQLHSTMT hstmt, SQLUSMALLINT icol, SQLSMALLINT fCType, SQLPOINTER rgbValue,
                             SQLLEN cbValueMax, SQLLEN* pcbValue) {
    Statement* stmt = static_cast<Statement*>(hstmt);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    stmt->ErrorCode = ERR_NONE;
    // The previous node is remembered so that a binding can be unlinked from the singly linked
    // list. Reusing the node found keeps at most one binding per column.
    BoundColumn* previous = nullptr;
    BoundColumn* binding = stmt->BoundColumns;
    while (binding != nullptr && binding->Column != icol) {
        previous = binding;
        binding = binding->Next;
    }
    if (rgbValue == nullptr) {
        // Unbinding one column; a column that is not bound is left alone.
        if (binding != nullptr) {
            // Without a predecessor the binding is the list head, so the statement's own pointer
            // has to move before the node is freed.
            if (previous == nullptr) {
                stmt->BoundColumns = binding->Next;
            } else {
                previous->Next = binding->Next;
            }
            PlatFree(binding);
        }
        return SQL_SUCCESS;
    }
    if (binding == nullptr) {
        binding = static_cast<BoundColumn*>(PlatAlloc(sizeof(BoundColumn)));
        if (binding == nullptr) return StmtResult(stmt, ERR_MEMORY);
        // The node is linked only after the allocation succeeded, so ERR_MEMORY leaves the list as
        // it was. New nodes go to the front: binding columns 1, 2 and 3 gives the order 3, 2, 1,
        // so the list must not be taken as sorted.
        binding->Column = icol;
        binding->Next = stmt->BoundColumns;
        stmt->BoundColumns = binding;
    }
    // Reached for new and existing bindings alike, so rebinding replaces all four values in place.
    // The addresses are kept rather than the contents, so the application's buffers must outlive
    // the binding. icol is not compared with a result, which allows binding before a statement is
    // prepared.
    binding->CType = fCType;
    binding->Value = rgbValue;
    binding->ValueMax = cbValueMax;
    binding->Length = pcbValue;
    return SQL_SUCCESS;
}

