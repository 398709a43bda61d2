// Expression evaluation: computes a node's value in place for the current row of each table.
#ifndef QRN_SQL_EVAL_H
#define QRN_SQL_EVAL_H

#include <cstdint>

#include "sql/tree.h"

// Evaluates the node at `index`; on success its IsNull and Value hold the result. Returns an
// error code: ERR_INTERNAL for a missing node or an unknown kind or operator, ERR_NOT_SUPPORTED
// for an unusable value class, ERR_ISAM when a column value cannot be read.
int EvaluateNode(ParseTree* tree, int32_t index);

// Compares two texts with the platform collation, the shorter padded with blanks: negative, 0 or positive.
int CompareText(const char* a, const char* b);

#endif
