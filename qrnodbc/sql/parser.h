// SQL parser: recursive descent from statement text to a parse tree.
#ifndef QRN_SQL_PARSER_H
#define QRN_SQL_PARSER_H

#include <cstdint>

#include "sql/tree.h"

// Deepest a statement may go, both in the parser's nesting (each operand of a chain and list item
// is one level, a parenthesis two) and in the tree it builds (an operator node is one deeper than its
// deeper operand, so nested chains count every operator). Parsing, analysis, evaluation and
// release recurse at most about this deep, which keeps them within a 1 MiB thread stack; a deeper
// statement fails whole as a memory error.
enum { PARSE_DEPTH_MAX = 1000 };

// Parses `length` characters of `text` (the caller resolves SQL_NTS) into a new tree for `database`.
// Returns 0 with *tree set, or ERR_MEMORY / ERR_SYNTAX with *tree null.
int ParseStatement(DatabaseInfo* database, const char* text, int32_t length, ParseTree** tree);

#endif
