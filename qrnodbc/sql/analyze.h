// Semantic analysis: opens the statement's tables, resolves names, expands lists and types every node.
#ifndef QRN_SQL_ANALYZE_H
#define QRN_SQL_ANALYZE_H

#include <cstdint>

#include "sql/tree.h"

// Most columns a select list may have: SQLNumResultCols answers the count in 16 bits.
enum { SELECT_LIST_MAX = 32767 };

// Analyses the subtree at `index` (node 0 for a whole statement); *tree follows the block when it
// grows. caseSensitive selects how names compare. Returns an error code; on failure the caller
// releases the tree, which closes the tables opened so far.
int AnalyzeNode(ParseTree** tree, int32_t index, int caseSensitive);

// Resolves a NODE_COLUMN against one NODE_TABLE: 0, ERR_SEMANTIC or ERR_NOT_SUPPORTED.
int ResolveColumn(ParseTree* tree, int caseSensitive, int32_t column, int32_t table);

// Gives an untyped operand the other operand's type (right -1 counts as a number) and stores the
// common type in *common when asked. ERR_SEMANTIC when neither side is typed or the types differ.
int UnifyTypes(ParseTree* tree, int32_t left, int32_t right, int16_t* common);

#endif
