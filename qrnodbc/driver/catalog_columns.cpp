// The fixed column tables of the catalog and type-information results.
#include "driver/handles.h"
#include "driver/results.h"

#include <cstddef>

namespace {

// Every column of these results: scale 0, not auto-incrementing, no money, unsearchable,
// read-only. Text columns report unsigned; the SMALLINT and INTEGER columns report signed,
// because they carry negative values (SQL type codes such as -7) that a client reading them
// into an unsigned C type would refuse as out of range.
constexpr ResultColumn Column(const char* name, int16_t sqlType, const char* typeName, int32_t precision,
                              int32_t length, int16_t nullable, int16_t caseSensitive, int16_t isUnsigned = 1) {
    // The initializer is positional, so its order must follow the members of ResultColumn.
    // precision is passed twice, the second time as the display size.
    return ResultColumn{name,     sqlType, typeName, precision, length,           precision,  nullable,
                        caseSensitive, 0,  0,        0,         SQL_UNSEARCHABLE, isUnsigned, SQL_ATTR_READONLY};
}

// One size serves as precision, byte length and display size, so a 128-character name column
// reports 128 for all three. isUnsigned is left at its default of 1, as for other text.
constexpr ResultColumn Varchar(const char* name, int32_t size, int16_t nullable, int16_t caseSensitive) {
    return Column(name, SQL_VARCHAR, "VARCHAR", size, size, nullable, caseSensitive);
}
// Five digits in two bytes. The last argument, 0, overrides the unsigned default that text columns
// use.
constexpr ResultColumn Smallint(const char* name, int16_t nullable) {
    return Column(name, SQL_SMALLINT, "SMALLINT", 5, 2, nullable, 0, 0);
}
constexpr ResultColumn Integer(const char* name, int16_t nullable) {
    return Column(name, SQL_INTEGER, "INTEGER", 10, 4, nullable, 0, 0);
}

// A marker rather than a yes or no: DescribeFixed replaces it with TblNamesCaseSensitive() when a
// client asks, so these tables can stay constant.
constexpr int16_t DB = RESULT_CASE_DATABASE;

// The position in the array is the column number a client uses: column 3 is read from index 2,
// TABLENAME. Reordering rows therefore renumbers the result.
const ResultColumn TablesColumns[] = {
    Varchar("QUALIFIERNAME", 128, 1, DB), Varchar("OWNERNAME", 128, 1, DB), Varchar("TABLENAME", 128, 0, DB),
    Varchar("TYPENAME", 128, 0, 0),       Varchar("REMARKS", 254, 1, 1),
};

const ResultColumn ColumnsColumns[] = {
    Varchar("QUALIFIERNAME", 128, 1, DB), Varchar("OWNERNAME", 128, 1, DB), Varchar("TABLENAME", 128, 0, DB),
    Varchar("COLUMNNAME", 128, 0, DB),    Smallint("TYPE", 0),              Varchar("TYPENAME", 128, 0, 0),
    Integer("PRECISION", 1),              Integer("LENGTH", 1),             Smallint("SCALE", 1),
    Smallint("RADIX", 1),                 Smallint("NULLABLE", 0),          Varchar("REMARKS", 254, 1, 1),
};

// COLLATION is built with Column directly because it is a one-character CHAR, which none of the
// helpers produces.
const ResultColumn StatisticsColumns[] = {
    Varchar("QUALIFIERNAME", 128, 1, DB),
    Varchar("OWNERNAME", 128, 1, DB),
    Varchar("TABLENAME", 128, 0, DB),
    Smallint("NONUNIQUE", 1),
    Varchar("INDEXQUALIFIERNAME", 128, 1, DB),
    Varchar("INDEXNAME", 128, 1, DB),
    Smallint("TYPE", 0),
    Smallint("SEQININDEX", 1),
    Varchar("COLUMNNAME", 128, 1, DB),
    Column("COLLATION", SQL_CHAR, "CHAR", 1, 1, 1, 1),
    Integer("CARDINALITY", 1),
    Integer("PAGES", 1),
    Varchar("FILTER", 128, 1, DB),
};

const ResultColumn SpecialColumnsColumns[] = {
    Smallint("SCOPE", 1),     Varchar("COLUMNNAME", 128, 0, DB), Smallint("TYPE", 0),  Varchar("TYPENAME", 128, 0, 0),
    Integer("PRECISION", 1),  Integer("LENGTH", 1),              Smallint("SCALE", 1), Smallint("PSEUDO", 1),
};

const ResultColumn TypeInfoColumns[] = {
    Varchar("TYPENAME", 128, 0, 0),      Smallint("TYPE", 0),          Integer("PRECISION", 1),
    Varchar("PREFIX", 128, 1, 0),        Varchar("SUFFIX", 128, 1, 0), Varchar("PARAMS", 128, 1, 0),
    Smallint("NULLABLE", 0),             Smallint("CASESENSITIVE", 0), Smallint("SEARCHABLE", 0),
    Smallint("UNSIGNED", 1),             Smallint("MONEY", 0),         Smallint("AUTOINCREMENT", 1),
    Varchar("LOCALTYPENAME", 128, 1, 0), Smallint("MINSCALE", 1),      Smallint("MAXSCALE", 1),
};

// Taking the array by reference lets N be deduced, so Count follows when a row is added or
// removed. A plain pointer parameter would lose the size.
template <std::size_t N>
constexpr ResultColumnTable TableOf(const ResultColumn (&columns)[N]) {
    return ResultColumnTable{static_cast<int16_t>(N), columns};
}

// The order must match the RESULT_ constants from RESULT_TABLES to RESULT_TYPE_INFO, because
// ResultColumnsOf uses the distance from RESULT_TABLES as the index.
const ResultColumnTable ColumnTables[] = {
    TableOf(TablesColumns),         TableOf(ColumnsColumns),  TableOf(StatisticsColumns),
    TableOf(SpecialColumnsColumns), TableOf(TypeInfoColumns),
};

}  // namespace

// Returns a pointer into static storage, which the caller must not free, or null for a kind
// without a fixed table. DescribeAttribute turns that null into ERR_INTERNAL.
const ResultColumnTable* ResultColumnsOf(int resultKind) {
    if (resultKind < RESULT_TABLES || resultKind > RESULT_TYPE_INFO) return nullptr;
    return &ColumnTables[resultKind - RESULT_TABLES];
}
