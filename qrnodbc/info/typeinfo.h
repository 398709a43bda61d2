// The constant table of the SQL data types the driver offers, and its lookups.
#ifndef QRN_INFO_TYPEINFO_H
#define QRN_INFO_TYPEINFO_H

#include <cstdint>

// One row of the type-information result set. -1 in Unsigned, AutoIncrement, MinScale and
// MaxScale, and a null string, are delivered as NULL.
struct TypeInfoRow {
    const char* TypeName;
    int16_t Type;  // SQL type code
    int32_t Precision;
    const char* Prefix;
    const char* Suffix;
    const char* Params;
    int16_t Nullable;
    int16_t CaseSensitive;
    int16_t Searchable;
    int16_t Unsigned;
    int16_t Money;
    int16_t AutoIncrement;
    const char* LocalTypeName;
    int16_t MinScale;
    int16_t MaxScale;
};

enum { TYPE_INFO_ROWS = 3 };

// Rows CHAR, DOUBLE, LOGICAL in this order.
extern const TypeInfoRow TypeInfoTable[TYPE_INFO_ROWS];

// Number of rows (3).
int TypeInfoCount();
// The row at index 0..2, or null.
const TypeInfoRow* TypeInfoAt(int index);
// The first row of the SQL type, or null.
const TypeInfoRow* TypeInfoByType(int16_t sqlType);
// The row whose type name equals name without regard to case, or null.
const TypeInfoRow* TypeInfoByName(const char* name);

#endif
