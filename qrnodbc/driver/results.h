// Fixed column tables of the catalog and type-information results, and helpers shared by description and fetch.
#ifndef QRN_DRIVER_RESULTS_H
#define QRN_DRIVER_RESULTS_H

#include <cstdint>

struct ColumnInfo;
struct ParseTree;
struct TableCursor;

// CaseSensitive marker of a column table entry: report the database's case flag
// (TblNamesCaseSensitive) when asked.
enum { RESULT_CASE_DATABASE = -2 };

// Longest name a catalog function takes from its arguments (table name, column pattern).
enum { CATALOG_ARG_MAX = 63 };

// One column of a fixed result: every attribute SQLColAttributes reports. The label equals the
// name; table, owner and qualifier names are empty.
struct ResultColumn {
    const char* Name;
    int16_t SqlType;
    const char* TypeName;
    int32_t Precision;
    int32_t Length;
    int32_t DisplaySize;
    int16_t Nullable;
    int16_t CaseSensitive;  // 0, 1 or RESULT_CASE_DATABASE
    int16_t Scale;
    int16_t AutoIncrement;
    int16_t Money;
    int16_t Searchable;
    int16_t Unsigned;
    int16_t Updatable;
};

struct ResultColumnTable {
    int16_t Count;
    const ResultColumn* Columns;  // Columns[0] is result column 1
};

// The column table of RESULT_TABLES .. RESULT_TYPE_INFO; null for any other kind.
const ResultColumnTable* ResultColumnsOf(int resultKind);

// Column numbers (1-based) of the catalog results, for producing their rows.
enum {
    TABLES_QUALIFIERNAME = 1, TABLES_OWNERNAME, TABLES_TABLENAME, TABLES_TYPENAME, TABLES_REMARKS
};
enum {
    COLUMNS_QUALIFIERNAME = 1, COLUMNS_OWNERNAME, COLUMNS_TABLENAME, COLUMNS_COLUMNNAME, COLUMNS_TYPE,
    COLUMNS_TYPENAME, COLUMNS_PRECISION, COLUMNS_LENGTH, COLUMNS_SCALE, COLUMNS_RADIX, COLUMNS_NULLABLE,
    COLUMNS_REMARKS
};
enum {
    STATISTICS_QUALIFIERNAME = 1, STATISTICS_OWNERNAME, STATISTICS_TABLENAME, STATISTICS_NONUNIQUE,
    STATISTICS_INDEXQUALIFIERNAME, STATISTICS_INDEXNAME, STATISTICS_TYPE, STATISTICS_SEQININDEX,
    STATISTICS_COLUMNNAME, STATISTICS_COLLATION, STATISTICS_CARDINALITY, STATISTICS_PAGES, STATISTICS_FILTER
};
enum {
    SPECIAL_SCOPE = 1, SPECIAL_COLUMNNAME, SPECIAL_TYPE, SPECIAL_TYPENAME, SPECIAL_PRECISION, SPECIAL_LENGTH,
    SPECIAL_SCALE, SPECIAL_PSEUDO
};

// Row-identifying columns of an open table (those whose RowIdentifier is set): how many there
// are, and the n-th of them counted from 1 (null when there is none).
int CatalogRowIdCount(const TableCursor* table);
const ColumnInfo* CatalogRowIdColumn(const TableCursor* table, int n);

// Length, precision or display size (attribute SQL_COLUMN_LENGTH, SQL_COLUMN_PRECISION or
// SQL_COLUMN_DISPLAY_SIZE) of a column of sqlType whose defined length is definedLength, by the
// ODBC 2.x rules; isUnsigned is 1 when the type row's unsigned attribute is 1. Returns 0 with
// *value set, or ERR_NOT_SUPPORTED for type 0, a type outside -7..12, and the precision and
// display size of SQL_TIMESTAMP.
int ColumnSizeAttribute(int attribute, int16_t sqlType, int32_t definedLength, int isUnsigned, int32_t* value);

// Node index of the expression of select-list element icol (1-based) of the tree's SELECT, or
// -1 when the statement is no SELECT, icol is 0 or the list is shorter.
int32_t SelectListItem(ParseTree* tree, uint16_t icol);

#endif
