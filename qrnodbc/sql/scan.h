// Table scan: the nested-loop scan over a statement's tables, filtered by a condition.
#ifndef QRN_SQL_SCAN_H
#define QRN_SQL_SCAN_H

#include <cstdint>

#include "sql/tree.h"

// Positions every table of a FROM-list element (or a single NODE_TABLE) for a new scan.
int ScanOpen(ParseTree* tree, int32_t node);

// Moves to the next row or combination for which `condition` (-1 = none) is true.
// 0 when one is current, ERR_NO_DATA when the scan is exhausted, another error code on failure.
int ScanNext(ParseTree* tree, int32_t node, int32_t condition);

#endif
