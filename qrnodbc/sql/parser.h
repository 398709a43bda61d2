// SQL parser: recursive descent from statement text to a parse tree.
#ifndef QRN_SQL_PARSER_H
#define QRN_SQL_PARSER_H

#include <cstdint>

#include "sql/tree.h"

// Parses `length` characters of `text` (the caller resolves SQL_NTS) into a new tree for `database`.
// Returns 0 with *tree set, or ERR_MEMORY / ERR_SYNTAX with *tree null.
int ParseStatement(DatabaseInfo* database, const char* text, int32_t length, ParseTree** tree);

#endif
