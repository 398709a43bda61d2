// The type table: CHAR, DOUBLE and LOGICAL with their type-information attributes.
#include "info/typeinfo.h"

#include "platform/platform.h"

#include <sql.h>
#include <sqlext.h>

// Three constant rows describe the SQL types, and the functions below find a row by position, by
// type code or by name. Each lookup hands out a pointer into this table, so the caller frees
// nothing, and a miss gives null.
const TypeInfoRow TypeInfoTable[TYPE_INFO_ROWS] = {
    {"CHAR", SQL_CHAR, 254, "'", "'", "max length", SQL_NULLABLE, 1, SQL_SEARCHABLE, -1, 0, -1, "CHAR", -1, -1},
    {"DOUBLE", SQL_DOUBLE, 15, nullptr, nullptr, nullptr, SQL_NULLABLE, 0, SQL_SEARCHABLE, -1, 0, -1, "DOUBLE", -1, -1},
    {"LOGICAL", SQL_BIT, 1, nullptr, nullptr, nullptr, SQL_NULLABLE, 0, SQL_SEARCHABLE, -1, 0, -1, "LOGICAL", -1, -1},
};

int TypeInfoCount() {
    return TYPE_INFO_ROWS;
}

// Index 3 is already past the end, so a caller can count up from 0 until it gets null.
const TypeInfoRow* TypeInfoAt(int index) {
    if (index < 0 || index >= TYPE_INFO_ROWS) return nullptr;
    return &TypeInfoTable[index];
}

const TypeInfoRow* TypeInfoByType(int16_t sqlType) {
    for (const TypeInfoRow& row : TypeInfoTable) {
        if (row.Type == sqlType) return &row;
    }
    return nullptr;
}

const TypeInfoRow* TypeInfoByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (const TypeInfoRow& row : TypeInfoTable) {
        if (PlatCompareNoCase(row.TypeName, name) == 0) return &row;
    }
    return nullptr;
}
