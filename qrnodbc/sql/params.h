// Parameter values: converts an application value into a parameter node of an analysed tree.
#ifndef QRN_SQL_PARAMS_H
#define QRN_SQL_PARAMS_H

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

struct ParseTree;

// Converts the value at `value` of C type `cType` with length indicator `length` into the
// NODE_PARAMETER at `node` of an analysed tree. `offset` (or null) is the running offset of a
// data-at-execution parameter: character data is appended there and the offset advanced.
// Returns 0, ERR_TRUNCATED when character data was cut to 255 bytes, or an error code.
int ConvertParameter(ParseTree* tree, int32_t node, SQLLEN* offset, SQLSMALLINT cType, const void* value,
                     SQLLEN length);

#endif
