// Catalog results of the ODBC 3 library: SQLTablesW, SQLColumnsW, SQLSpecialColumnsW, SQLStatisticsW,
// SQLPrimaryKeysW and SQLGetTypeInfoW with ODBC 3's column names and column sets over the driver's
// catalog rows; text columns of the tables are shown as the wide types, and the type list offers the
// text type in both forms.
#include "convert/convert.h"
#include "driver/results.h"
#include "info/typeinfo.h"
#include "odbc3/catalog.h"
#include "table/table.h"

#include <algorithm>
#include <cstring>

namespace {

// Column table entries, with the attributes the driver's own catalog columns have: scale 0, not
// auto-incrementing, no money, unsearchable, read-only; numbers signed.
constexpr ResultColumn Column(const char* name, int16_t sqlType, const char* typeName, int32_t size, int32_t length,
                              int16_t nullable, int16_t caseSensitive, int16_t isUnsigned) {
    // The initialiser is positional, so these values must keep the order of ResultColumn's
    // members; size fills two of them, the fourth and the sixth.
    return ResultColumn{name,          sqlType, typeName, size, length,           size,       nullable,
                        caseSensitive, 0,       0,        0,    SQL_UNSEARCHABLE, isUnsigned, SQL_ATTR_READONLY};
}
// Size and length are the same number here: REMARKS with 254 gets 254 in both. The last argument
// marks the column unsigned, since text has no sign.
constexpr ResultColumn Varchar(const char* name, int32_t size, int16_t nullable) {
    return Column(name, SQL_VARCHAR, "VARCHAR", size, size, nullable, RESULT_CASE_DATABASE, 1);
}
// Five digits and two bytes are the extent of a 16-bit number, whose largest value is 32767.
constexpr ResultColumn Smallint(const char* name, int16_t nullable) {
    return Column(name, SQL_SMALLINT, "SMALLINT", 5, 2, nullable, 0, 0);
}
// Ten digits and four bytes are the extent of a 32-bit number, whose largest value is 2147483647.
constexpr ResultColumn Integer(const char* name, int16_t nullable) {
    return Column(name, SQL_INTEGER, "INTEGER", 10, 4, nullable, 0, 0);
}

// The position in each of these arrays is the ODBC column number less one, so the order is part of
// the result. All five columns here are read through the driver, as DriverColumnsOf says.
const ResultColumn TablesColumns[] = {
    Varchar("TABLE_CAT", 128, 1), Varchar("TABLE_SCHEM", 128, 1), Varchar("TABLE_NAME", 128, 1),
    Varchar("TABLE_TYPE", 128, 1), Varchar("REMARKS", 254, 1),
};

// Columns 1 to 12 match the driver's own and 13 to 18 are added by this library. The numbers are
// written out in IsTypeColumn, ColumnsExtra and Odbc3CatalogValue, so moving or inserting an entry
// means changing those as well.
const ResultColumn ColumnsColumns[] = {
    Varchar("TABLE_CAT", 128, 1),      Varchar("TABLE_SCHEM", 128, 1),     Varchar("TABLE_NAME", 128, 0),
    Varchar("COLUMN_NAME", 128, 0),    Smallint("DATA_TYPE", 0),           Varchar("TYPE_NAME", 128, 0),
    Integer("COLUMN_SIZE", 1),         Integer("BUFFER_LENGTH", 1),        Smallint("DECIMAL_DIGITS", 1),
    Smallint("NUM_PREC_RADIX", 1),     Smallint("NULLABLE", 0),            Varchar("REMARKS", 254, 1),
    Varchar("COLUMN_DEF", 254, 1),     Smallint("SQL_DATA_TYPE", 0),       Smallint("SQL_DATETIME_SUB", 1),
    Integer("CHAR_OCTET_LENGTH", 1),   Integer("ORDINAL_POSITION", 0),     Varchar("IS_NULLABLE", 254, 1),
};

// This set only describes columns: SQLStatisticsW opens a result without rows, so no values are
// produced for it. ASC_OR_DESC is built with Column directly because it is a one-character CHAR,
// which none of the helpers makes.
const ResultColumn StatisticsColumns[] = {
    Varchar("TABLE_CAT", 128, 1),       Varchar("TABLE_SCHEM", 128, 1), Varchar("TABLE_NAME", 128, 0),
    Smallint("NON_UNIQUE", 1),          Varchar("INDEX_QUALIFIER", 128, 1), Varchar("INDEX_NAME", 128, 1),
    Smallint("TYPE", 0),                Smallint("ORDINAL_POSITION", 1), Varchar("COLUMN_NAME", 128, 1),
    Column("ASC_OR_DESC", SQL_CHAR, "CHAR", 1, 1, 1, 1, 1), Integer("CARDINALITY", 1), Integer("PAGES", 1),
    Varchar("FILTER_CONDITION", 128, 1),
};

// All eight columns come from the driver. DATA_TYPE, column 3, is the one whose value is changed
// on the way, to the wide type code for text.
const ResultColumn SpecialColumnsColumns[] = {
    Smallint("SCOPE", 1),       Varchar("COLUMN_NAME", 128, 0), Smallint("DATA_TYPE", 0),
    Varchar("TYPE_NAME", 128, 0), Integer("COLUMN_SIZE", 1),    Integer("BUFFER_LENGTH", 1),
    Smallint("DECIMAL_DIGITS", 1), Smallint("PSEUDO_COLUMN", 1),
};

// The case numbers in TypeInfoValue are the positions in this list, counted from 1. Columns 17 and
// 19, SQL_DATETIME_SUB and INTERVAL_PRECISION, have no case of their own and come out as NULL.
const ResultColumn TypeInfoColumns[] = {
    Varchar("TYPE_NAME", 128, 0),        Smallint("DATA_TYPE", 0),          Integer("COLUMN_SIZE", 1),
    Varchar("LITERAL_PREFIX", 128, 1),   Varchar("LITERAL_SUFFIX", 128, 1), Varchar("CREATE_PARAMS", 128, 1),
    Smallint("NULLABLE", 0),             Smallint("CASE_SENSITIVE", 0),     Smallint("SEARCHABLE", 0),
    Smallint("UNSIGNED_ATTRIBUTE", 1),   Smallint("FIXED_PREC_SCALE", 0),   Smallint("AUTO_UNIQUE_VALUE", 1),
    Varchar("LOCAL_TYPE_NAME", 128, 1),  Smallint("MINIMUM_SCALE", 1),      Smallint("MAXIMUM_SCALE", 1),
    Smallint("SQL_DATA_TYPE", 0),        Smallint("SQL_DATETIME_SUB", 1),   Integer("NUM_PREC_RADIX", 1),
    Smallint("INTERVAL_PRECISION", 1),
};

// As with the statistics, only the descriptions are used, because SQLPrimaryKeysW gives a result
// without rows.
const ResultColumn PrimaryKeysColumns[] = {
    Varchar("TABLE_CAT", 128, 1),   Varchar("TABLE_SCHEM", 128, 1), Varchar("TABLE_NAME", 128, 0),
    Varchar("COLUMN_NAME", 128, 0), Smallint("KEY_SEQ", 0),         Varchar("PK_NAME", 128, 1),
};

// N is deduced from the array itself, so the count follows when a column is added to a table and
// cannot drift from it.
template <std::size_t N>
constexpr ResultColumnTable TableOf(const ResultColumn (&columns)[N]) {
    return ResultColumnTable{static_cast<int16_t>(N), columns};
}

// By shape, SHAPE_TABLES first.
const ResultColumnTable ShapeTables[] = {
    TableOf(TablesColumns),         TableOf(ColumnsColumns),  TableOf(StatisticsColumns),
    TableOf(SpecialColumnsColumns), TableOf(TypeInfoColumns), TableOf(PrimaryKeysColumns),
};

// How many leading columns of a shape are the driver's own catalog columns, in the same order.
int DriverColumnsOf(int shape) {
    // Column numbers up to the returned count may be handed to DrvGetData unchanged; higher ones
    // must be made here. For the columns result that means 12 goes to the driver and 13 does not.
    // Type information never gets this far, since Odbc3CatalogValue answers it earlier.
    switch (shape) {
        case SHAPE_TABLES: return 5;
        case SHAPE_COLUMNS: return 12;
        case SHAPE_SPECIAL_COLUMNS: return 8;
        default: return 0;  // results without rows
    }
}

// Columns holding an SQL type code, which the wide types replace for text.
bool IsTypeColumn(int shape, uint16_t icol) {
    // In the columns result these are DATA_TYPE (5) and SQL_DATA_TYPE (14), in the special columns
    // DATA_TYPE (3). Type information is absent because its rows already carry the narrow or wide
    // code they are listed under.
    switch (shape) {
        case SHAPE_COLUMNS: return icol == 5 || icol == 14;
        case SHAPE_SPECIAL_COLUMNS: return icol == 3;
        default: return false;
    }
}

// Only the narrow codes count as text, so this must be given the table's own type and not the
// result of Odbc3WideType: SQL_WVARCHAR would yield false.
bool IsText(int16_t sqlType) { return sqlType == SQL_CHAR || sqlType == SQL_VARCHAR || sqlType == SQL_LONGVARCHAR; }

// The table column of the current row of a columns result, or null.
const ColumnInfo* CurrentColumn(const Statement* stmt) {
    // The row number indexes the table's columns directly, row 0 being the first column. The range
    // check covers the positions before the first row and after the last, where there is nothing
    // to point at.
    const TableCursor* table = stmt->CatalogTable;
    if (table == nullptr || stmt->RowNumber < 0 || stmt->RowNumber >= table->NumColumns) return nullptr;
    return &table->Columns[stmt->RowNumber];
}

int Convert(Statement* stmt, uint16_t icol, int16_t sqlType, const void* value, SQLSMALLINT cType, SQLPOINTER out,
            SQLLEN outMax, SQLLEN* length) {
    // The offset lets a long value be fetched in pieces: repeated calls for one column go on from
    // where the last stopped, and a different column number starts again at 0. Odbc3AdvanceRow
    // clears both fields for type rows, as the same column of a new row would otherwise continue
    // at the old offset.
    if (stmt->GetDataColumn != icol) {
        stmt->GetDataColumn = icol;
        stmt->GetDataOffset = 0;
    }
    // A null value pointer is how callers in this file ask for an SQL NULL. Text passed here has
    // to be zero-terminated, as no length is counted for it.
    SQLLEN sourceLength = value == nullptr ? SQL_NULL_DATA : SQL_NTS;
    return ConvertValue(sqlType, value, sourceLength, &stmt->GetDataOffset, cType, out, outMax, length);
}

int SmallValue(Statement* stmt, uint16_t icol, int16_t value, SQLSMALLINT cType, SQLPOINTER out, SQLLEN outMax,
               SQLLEN* length) {
    // The SQL type and the width of the value must agree: ConvertValue gets only an untyped
    // pointer, and SQL_SMALLINT stands for the 16 bits of this parameter.
    return Convert(stmt, icol, SQL_SMALLINT, &value, cType, out, outMax, length);
}

int IntValue(Statement* stmt, uint16_t icol, int32_t value, SQLSMALLINT cType, SQLPOINTER out, SQLLEN outMax,
             SQLLEN* length) {
    return Convert(stmt, icol, SQL_INTEGER, &value, cType, out, outMax, length);
}

// The driver's column through its own retrieval, as an error code.
int DriverValue(Statement* stmt, uint16_t icol, SQLSMALLINT cType, SQLPOINTER out, SQLLEN outMax, SQLLEN* length) {
    // Any return other than SQL_SUCCESS, including SQL_SUCCESS_WITH_INFO, is turned into the code
    // left in the statement, so that a warning is passed on as well as a failure.
    SQLRETURN rc = DrvGetData(stmt, icol, cType, out, outMax, length);
    return rc == SQL_SUCCESS ? int(ERR_NONE) : stmt->ErrorCode;
}

// Columns ODBC 3 adds to the columns result.
int ColumnsExtra(Statement* stmt, uint16_t icol, SQLSMALLINT cType, SQLPOINTER out, SQLLEN outMax, SQLLEN* length) {
    const ColumnInfo* column = CurrentColumn(stmt);
    // Without a current row there is no column to describe, even for the cases below whose value
    // is always NULL.
    if (column == nullptr) return ERR_CURSOR_STATE;
    switch (icol) {
        case 13:  // COLUMN_DEF
            return Convert(stmt, icol, SQL_CHAR, nullptr, cType, out, outMax, length);
        case 15:  // SQL_DATETIME_SUB
            return Convert(stmt, icol, SQL_SMALLINT, nullptr, cType, out, outMax, length);
        case 16:  // CHAR_OCTET_LENGTH: the UTF-16 form's bytes
            // The octet length applies to text alone, so a number's column gives NULL here, typed
            // as the INTEGER the column table declares.
            if (!IsText(column->SqlType)) return Convert(stmt, icol, SQL_INTEGER, nullptr, cType, out, outMax, length);
            // Two bytes are counted for each character of the precision: a VARCHAR of 20 reports
            // 40, the same figure as its BUFFER_LENGTH.
            return IntValue(stmt, icol, column->Precision * 2, cType, out, outMax, length);
        case 17:  // ORDINAL_POSITION
            // Rows count from 0 and ordinals from 1, so the first row gives 1.
            return IntValue(stmt, icol, stmt->RowNumber + 1, cType, out, outMax, length);
        default:  // IS_NULLABLE
            // Only column 18 arrives here. Column 14 also lies beyond the driver's twelve, but
            // Odbc3CatalogValue has answered it as a type column before calling this method.
            return Convert(stmt, icol, SQL_CHAR, column->Nullable != 0 ? "YES" : "NO", cType, out, outMax, length);
    }
}

// The type rows of this library: each of the driver's types under its own SQL type and a text type
// also under its wide form, in the order of DATA_TYPE (each type has one row, so none is closer).
// filter SQL_ALL_TYPES keeps them all, any other type only its row. Returns the count.
enum { TYPE_ROWS_MAX = 2 * TYPE_INFO_ROWS };
// DataType is the code the row is listed under and can differ from Row->Type, as in the wide entry
// of a text type. Row is borrowed from the type table and is not freed here.
struct TypeRow3 {
    int16_t DataType;
    const TypeInfoRow* Row;
};

// The caller's array needs room for TYPE_ROWS_MAX entries, since each type can add two.
int TypeRows(int16_t filter, TypeRow3* rows) {
    int count = 0;
    for (int index = 0; index < TypeInfoCount(); ++index) {
        const TypeInfoRow* row = TypeInfoAt(index);
        // For SQL_VARCHAR the forms are SQL_VARCHAR and SQL_WVARCHAR, giving two entries that
        // share one row. For SQL_INTEGER both are equal and the loop runs once, which avoids a
        // duplicate. The filter is compared with each form, so asking for SQL_WVARCHAR keeps the
        // wide entry alone.
        int16_t forms[2] = {row->Type, Odbc3WideType(row->Type)};
        for (int f = 0; f < (forms[1] != forms[0] ? 2 : 1); ++f)
            if (filter == SQL_ALL_TYPES || filter == forms[f]) rows[count++] = TypeRow3{forms[f], row};
    }
    // The codes are compared as signed numbers, so SQL_WVARCHAR (-9) comes before SQL_VARCHAR
    // (12). Entries with equal codes keep the order of the type table.
    std::stable_sort(rows, rows + count,
                     [](const TypeRow3& a, const TypeRow3& b) { return a.DataType < b.DataType; });
    return count;
}

// The list is built anew for each value instead of being stored in the statement. RowNumber keeps
// its meaning because the same TypeFilter always gives the same rows in the same order, and
// Odbc3AdvanceRow counts over that very list.
bool CurrentTypeRow(const Statement* stmt, TypeRow3* current) {
    TypeRow3 rows[TYPE_ROWS_MAX];
    int count = TypeRows(stmt->TypeFilter, rows);
    if (stmt->RowNumber < 0 || stmt->RowNumber >= count) return false;
    *current = rows[stmt->RowNumber];
    return true;
}

// A null text becomes SQL NULL in Convert, so optional entries such as a type's literal prefix
// need no test by the caller.
int TextOrNull(Statement* stmt, uint16_t icol, const char* text, SQLSMALLINT cType, SQLPOINTER out, SQLLEN outMax,
               SQLLEN* length) {
    return Convert(stmt, icol, SQL_CHAR, text, cType, out, outMax, length);
}

// -1 stands for NULL in the type table's optional numbers.
int SmallOrNull(Statement* stmt, uint16_t icol, int16_t value, SQLSMALLINT cType, SQLPOINTER out, SQLLEN outMax,
                SQLLEN* length) {
    // The NULL is still typed SQL_SMALLINT, to agree with the column's declaration. Because of
    // this marker, -1 cannot be shown as a real value in columns that go through here.
    if (value == -1) return Convert(stmt, icol, SQL_SMALLINT, nullptr, cType, out, outMax, length);
    return SmallValue(stmt, icol, value, cType, out, outMax, length);
}

int TypeInfoValue(Statement* stmt, uint16_t icol, SQLSMALLINT cType, SQLPOINTER out, SQLLEN outMax, SQLLEN* length) {
    TypeRow3 current;
    // Fails before the first fetch and after the last row, when RowNumber lies outside the list.
    if (!CurrentTypeRow(stmt, &current)) return ERR_CURSOR_STATE;
    const TypeInfoRow* row = current.Row;
    switch (icol) {
        case 1: return TextOrNull(stmt, icol, row->TypeName, cType, out, outMax, length);
        case 2:   // DATA_TYPE
        case 16:  // SQL_DATA_TYPE: the same, there being no date or interval types
            // Takes the code of the listed entry and not row->Type, which would show the wide
            // entry of a text type under its narrow code.
            return SmallValue(stmt, icol, current.DataType, cType, out, outMax, length);
        case 3: return IntValue(stmt, icol, row->Precision, cType, out, outMax, length);
        case 4: return TextOrNull(stmt, icol, row->Prefix, cType, out, outMax, length);
        case 5: return TextOrNull(stmt, icol, row->Suffix, cType, out, outMax, length);
        case 6: return TextOrNull(stmt, icol, row->Params, cType, out, outMax, length);
        case 7: return SmallValue(stmt, icol, row->Nullable, cType, out, outMax, length);
        case 8: return SmallValue(stmt, icol, row->CaseSensitive, cType, out, outMax, length);
        case 9: return SmallValue(stmt, icol, row->Searchable, cType, out, outMax, length);
        case 10: return SmallOrNull(stmt, icol, row->Unsigned, cType, out, outMax, length);
        case 11: return SmallValue(stmt, icol, row->Money, cType, out, outMax, length);
        case 12: return SmallOrNull(stmt, icol, row->AutoIncrement, cType, out, outMax, length);
        case 13: return TextOrNull(stmt, icol, row->LocalTypeName, cType, out, outMax, length);
        case 14: return SmallOrNull(stmt, icol, row->MinScale, cType, out, outMax, length);
        case 15: return SmallOrNull(stmt, icol, row->MaxScale, cType, out, outMax, length);
        case 18:  // NUM_PREC_RADIX
            if (row->Type == SQL_DOUBLE) return IntValue(stmt, icol, 10, cType, out, outMax, length);
            // Typed SQL_INTEGER, unlike the NULLs below, because TypeInfoColumns declares
            // NUM_PREC_RADIX as an INTEGER.
            return Convert(stmt, icol, SQL_INTEGER, nullptr, cType, out, outMax, length);
        default:  // SQL_DATETIME_SUB, INTERVAL_PRECISION
            return Convert(stmt, icol, SQL_SMALLINT, nullptr, cType, out, outMax, length);
    }
}

}  // namespace

// ResultKind is tested first, as the shape says something only while a catalog result is open. The
// pointer returned refers to a constant table of this file, so the caller must not free it.
const ResultColumnTable* Odbc3ShapeColumns(const Statement* stmt) {
    if (stmt->ResultKind < RESULT_TABLES || stmt->ResultKind > RESULT_TYPE_INFO) return nullptr;
    if (stmt->CatalogShape < SHAPE_TABLES || stmt->CatalogShape > SHAPE_PRIMARY_KEYS) return nullptr;
    // The shape serves as an index, so the order of ShapeTables has to follow the SHAPE_ constants
    // from SHAPE_TABLES to SHAPE_PRIMARY_KEYS.
    return &ShapeTables[stmt->CatalogShape - SHAPE_TABLES];
}

// Counts characters without the terminating zero, so a buffer for a name needs one more. With the
// present tables the result is 18, from UNSIGNED_ATTRIBUTE and INTERVAL_PRECISION.
int Odbc3LongestCatalogName() {
    int longest = 0;
    for (const ResultColumnTable& table : ShapeTables)
        for (int i = 0; i < table.Count; ++i)
            longest = std::max(longest, static_cast<int>(std::strlen(table.Columns[i].Name)));
    return longest;
}

// Applying it twice does no harm, since a wide code falls through to the default and comes back
// unchanged.
int16_t Odbc3WideType(int16_t sqlType) {
    switch (sqlType) {
        case SQL_CHAR: return SQL_WCHAR;
        case SQL_VARCHAR: return SQL_WVARCHAR;
        case SQL_LONGVARCHAR: return SQL_WLONGVARCHAR;
        default: return sqlType;
    }
}

// The order of the tests matters: type information first, then the columns whose driver value has
// to be altered, then the driver's remaining columns, and last those added here. Handing a column
// to the driver any earlier would show the narrow type codes and sizes.
int Odbc3CatalogValue(Statement* stmt, uint16_t icol, SQLSMALLINT cType, SQLPOINTER out, SQLLEN outMax,
                      SQLLEN* length) {
    const ResultColumnTable* table = Odbc3ShapeColumns(stmt);
    if (table == nullptr) return ERR_INTERNAL;
    if (icol < 1 || icol > table->Count) return ERR_INVALID_COLUMN;
    int shape = stmt->CatalogShape;
    // Type information never asks the driver for a value: RowNumber counts this library's rows, in
    // which a text type appears twice, so it does not select the driver's row.
    if (shape == SHAPE_TYPE_INFO) return TypeInfoValue(stmt, icol, cType, out, outMax, length);
    if (IsTypeColumn(shape, icol)) {
        // SQL_DATA_TYPE repeats DATA_TYPE, there being no date or interval types.
        uint16_t source = icol <= DriverColumnsOf(shape) ? icol : 5;
        // The code is first fetched into a local short, because it has to be mapped before it is
        // converted to the C type the application asked for.
        SQLSMALLINT type = 0;
        int code = DriverValue(stmt, source, SQL_C_SSHORT, &type, sizeof type, nullptr);
        if (code != ERR_NONE) return code;
        // A VARCHAR column thus reports SQL_WVARCHAR in both DATA_TYPE and SQL_DATA_TYPE, while an
        // INTEGER column keeps its code.
        return SmallValue(stmt, icol, Odbc3WideType(type), cType, out, outMax, length);
    }
    if (shape == SHAPE_COLUMNS && icol == 8) {
        // BUFFER_LENGTH: a text column is transferred as UTF-16.
        const ColumnInfo* column = CurrentColumn(stmt);
        // Other types, and a position without a current column, go on to the driver below.
        if (column != nullptr && IsText(column->SqlType))
            return IntValue(stmt, icol, column->Precision * 2, cType, out, outMax, length);
    }
    if (icol <= DriverColumnsOf(shape)) return DriverValue(stmt, icol, cType, out, outMax, length);
    if (shape == SHAPE_COLUMNS) return ColumnsExtra(stmt, icol, cType, out, outMax, length);
    return ERR_CURSOR_STATE;  // the results without rows have no current row
}

int Odbc3AdvanceRow(Statement* stmt) {
    if (stmt->ResultKind != RESULT_TYPE_INFO || stmt->CatalogShape != SHAPE_TYPE_INFO) return DrvAdvanceRow(stmt);
    // Once the end was reached the statement stays there, so further fetches keep returning
    // ERR_NO_DATA and do not start over.
    if (stmt->RowNumber == ROW_NONE) return ERR_NO_DATA;
    TypeRow3 rows[TYPE_ROWS_MAX];
    // The position before the first row is a marker and not a row number to add one to, so it is
    // mapped to row 0 explicitly.
    int32_t next = stmt->RowNumber == ROW_BEFORE_FIRST ? 0 : stmt->RowNumber + 1;
    // No column has the number 0, so the next value read through Convert starts from its beginning
    // even if it is the column read last.
    stmt->GetDataColumn = 0;
    stmt->GetDataOffset = 0;
    // The list is built here only for its count, using the same filter as CurrentTypeRow, so a row
    // number accepted here can also be read there.
    if (next >= TypeRows(stmt->TypeFilter, rows)) {
        stmt->RowNumber = ROW_NONE;
        return ERR_NO_DATA;
    }
    stmt->RowNumber = next;
    return ERR_NONE;
}

namespace {

// The catalog arguments of one call, converted.
struct CatalogArgs {
    // Four is the largest number of names a catalog call takes. Each entry may own memory, so
    // every Narrow must be followed by Free.
    NarrowText Text[4];
};

bool Narrow(CatalogArgs* args, const SQLWCHAR* const* texts, const SQLSMALLINT* lengths, int count) {
    bool ok = true;
    // All four entries are emptied first, so that Free can run over the whole array when only
    // three names were given.
    for (int i = 0; i < 4; ++i) args->Text[i] = NarrowText{nullptr, 0};
    // The conversion stands to the left of the &&, so it runs for every name even after one has
    // failed; one failure is enough to make the result false.
    for (int i = 0; i < count; ++i) ok = NarrowArgument(texts[i], lengths[i], &args->Text[i]) && ok;
    return ok;
}

void Free(CatalogArgs* args) {
    for (NarrowText& text : args->Text) NarrowFree(&text);
}

// The shape changes only when the call succeeded, and the return code passes through untouched, so
// a warning still reaches the application.
SQLRETURN Shaped(Statement* stmt, SQLRETURN rc, int shape) {
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) stmt->CatalogShape = shape;
    return rc;
}

// A result with ODBC 3's columns and no rows: the driver's empty row-version result underneath.
SQLRETURN EmptyResult(Statement* stmt, int shape) {
    SQLCHAR empty[1] = {0};
    // A driver result has to be open underneath, because Odbc3ShapeColumns looks at ResultKind
    // before it uses the shape. The shape set afterwards replaces the special columns' description
    // with the one asked for.
    SQLRETURN rc = DrvSpecialColumns(stmt, SQL_ROWVER, nullptr, 0, nullptr, 0, empty, 0, 0, 0);
    return Shaped(stmt, rc, shape);
}

// SQLTablesW and SQLColumnsW: four names narrowed to UTF-8, the driver's catalog call, ODBC 3's columns.
SQLRETURN FourNameCatalog(Statement* stmt, const SQLWCHAR* const texts[4], const SQLSMALLINT lengths[4],
                          SQLRETURN (*call)(SQLHSTMT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*,
                                            SQLSMALLINT, SQLCHAR*, SQLSMALLINT),
                          int shape) {
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    CatalogArgs args;
    SQLRETURN rc = SQL_ERROR;
    // A name that cannot be converted ends the call before the driver is reached. Both branches
    // meet at Free, which releases the names that were converted.
    if (!Narrow(&args, texts, lengths, 4)) {
        rc = Stmt3Result(stmt, ERR_MEMORY);
    } else {
        NarrowText* t = args.Text;
        // The narrowed names stay allocated until the driver's call has returned and are freed
        // only after that.
        rc = call(stmt, NarrowChars(t[0]), NarrowSmallLength(t[0]), NarrowChars(t[1]), NarrowSmallLength(t[1]),
                  NarrowChars(t[2]), NarrowSmallLength(t[2]), NarrowChars(t[3]), NarrowSmallLength(t[3]));
        rc = Shaped(stmt, rc, shape);
    }
    Free(&args);
    return rc;
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLTablesW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName, SQLSMALLINT NameLength1,
                             SQLWCHAR* SchemaName, SQLSMALLINT NameLength2, SQLWCHAR* TableName,
                             SQLSMALLINT NameLength3, SQLWCHAR* TableType, SQLSMALLINT NameLength4) {
    const SQLWCHAR* texts[] = {CatalogName, SchemaName, TableName, TableType};
    const SQLSMALLINT lengths[] = {NameLength1, NameLength2, NameLength3, NameLength4};
    return FourNameCatalog(static_cast<Statement*>(StatementHandle), texts, lengths, DrvTables, SHAPE_TABLES);
}

SQLRETURN SQL_API SQLColumnsW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName, SQLSMALLINT NameLength1,
                              SQLWCHAR* SchemaName, SQLSMALLINT NameLength2, SQLWCHAR* TableName,
                              SQLSMALLINT NameLength3, SQLWCHAR* ColumnName, SQLSMALLINT NameLength4) {
    const SQLWCHAR* texts[] = {CatalogName, SchemaName, TableName, ColumnName};
    const SQLSMALLINT lengths[] = {NameLength1, NameLength2, NameLength3, NameLength4};
    return FourNameCatalog(static_cast<Statement*>(StatementHandle), texts, lengths, DrvColumns, SHAPE_COLUMNS);
}

SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT StatementHandle, SQLUSMALLINT IdentifierType, SQLWCHAR* CatalogName,
                                     SQLSMALLINT NameLength1, SQLWCHAR* SchemaName, SQLSMALLINT NameLength2,
                                     SQLWCHAR* TableName, SQLSMALLINT NameLength3, SQLUSMALLINT Scope,
                                     SQLUSMALLINT Nullable) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    const SQLWCHAR* texts[] = {CatalogName, SchemaName, TableName};
    const SQLSMALLINT lengths[] = {NameLength1, NameLength2, NameLength3};
    CatalogArgs args;
    SQLRETURN rc = SQL_ERROR;
    if (!Narrow(&args, texts, lengths, 3)) {
        rc = Stmt3Result(stmt, ERR_MEMORY);
    } else {
        NarrowText* t = args.Text;
        rc = DrvSpecialColumns(stmt, IdentifierType, NarrowChars(t[0]), NarrowSmallLength(t[0]), NarrowChars(t[1]),
                               NarrowSmallLength(t[1]), NarrowChars(t[2]), NarrowSmallLength(t[2]), Scope, Nullable);
        // The driver's general "not supported" code is replaced by ODBC 3's code for a bad
        // attribute value; other errors keep the driver's code. The shape is left alone, as Shaped
        // acts on success only.
        if (rc == SQL_ERROR && stmt->ErrorCode == ERR_NOT_SUPPORTED) rc = Stmt3Result(stmt, ERR3_ATTRIBUTE_VALUE);
        rc = Shaped(stmt, rc, SHAPE_SPECIAL_COLUMNS);
    }
    Free(&args);
    return rc;
}

// No index is kept besides the record order: the statistics and the primary key have no rows.
SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                 SQLWCHAR*, SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    // The table name and the other arguments are not looked at, so any table, even one that does
    // not exist, gives the same empty result.
    return EmptyResult(stmt, SHAPE_STATISTICS);
}

SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT StatementHandle, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                  SQLWCHAR*, SQLSMALLINT) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    return EmptyResult(stmt, SHAPE_PRIMARY_KEYS);
}

// The driver's type-information result underneath, which keeps the type asked for; this library
// steps through its own rows (Odbc3AdvanceRow).
SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT StatementHandle, SQLSMALLINT DataType) {
    Statement* stmt = static_cast<Statement*>(StatementHandle);
    if (stmt == nullptr) return SQL_INVALID_HANDLE;
    // The driver's call is an argument and so completes before Shaped sets the shape. From then on
    // Odbc3AdvanceRow and TypeInfoValue serve the rows, using the TypeFilter kept in the
    // statement.
    return Shaped(stmt, DrvGetTypeInfo(stmt, DataType), SHAPE_TYPE_INFO);
}

}  // extern "C"
