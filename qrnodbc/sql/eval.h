// Expression evaluation: computes a node's value in place for the current row of each table.
#ifndef QRN_SQL_EVAL_H
#define QRN_SQL_EVAL_H

#include <cstdint>

#include "sql/tree.h"

// Evaluates the node at `index`; on success its IsNull and Value hold the result. Returns an
// error code: ERR_INTERNAL for a missing node or an unknown kind or operator, ERR_NOT_SUPPORTED
// for an unusable value class, ERR_ISAM when a column value cannot be read.
int EvaluateNode(ParseTree* tree, int32_t index);

// Evaluates a numeric node as its display text (NumberToText of its value) into buffer, which
// holds NUMBER_TEXT_MAX bytes: *length receives the text's length; the node's IsNull is set. A
// bare column's text comes from its stored digits where they decide it.
int EvaluateNumberText(ParseTree* tree, int32_t index, char* buffer, int32_t* length);

// Evaluates a node as the text SQL_C_CHAR hands out: a text as it is, a number's display text
// (EvaluateNumberText), a LOGICAL column's "1" or "0". *text points into buffer (NUMBER_TEXT_MAX
// bytes) or the tree; *length is its length, or TBL_NULL_DATA for NULL. Error codes as
// EvaluateNode's.
int EvaluateText(ParseTree* tree, int32_t index, char* buffer, const char** text, int32_t* length);
// Whether EvaluateText of the node gives what TblReadText gives of a table's column (a bare
// column of a type the table reads as text, ERR_ISAM standing for TBL_ERROR), and which.
bool EvaluateTextColumn(ParseTree* tree, int32_t index, TableCursor** table, uint16_t* column);

// Compares two texts with the platform collation, the shorter padded with blanks: negative, 0 or positive.
int CompareText(const char* a, const char* b);

#endif
