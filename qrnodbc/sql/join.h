// Join planning and the in-memory equality index: which AND terms the scan tests at which table,
// and the record numbers of an inner table by key.
#ifndef QRN_SQL_JOIN_H
#define QRN_SQL_JOIN_H

#include <cstdint>

#include "sql/tree.h"

// Values of a table-list element's Planned field.
enum {
    JOIN_NESTED_LOOP = 0,  // no plan: the whole condition at the first table, every combination formed
    JOIN_WHOLE = 1,        // one term, the whole condition: a row qualifies when it is exactly 1.0
    JOIN_SPLIT = 2         // AND terms: a row qualifies when every term here is true
};

// Splits the WHERE condition of an analysed SELECT into its top-level AND terms, places each at
// the first FROM-list table it names (the outermost loop where all its tables stand on a row;
// a term that names no table at the first table of the list), and marks at each table the first
// equality between one of its columns and an expression of later tables only. A single table
// keeps the plain scan. An error code.
int JoinPlan(ParseTree** tree, int32_t select);

// A single table whose condition has `column = expression` as an AND term, the expression naming no
// table (literals, parameters), is planned as a lookup: its terms are tested at the table and the
// term is its key. Planned by JoinPlan when the SELECT has no ORDER BY.

// For an execution that runs once, where an index would cost more than the scan: turns a single
// table's lookup back into the plain scan, unless its key is FeatureId, which needs no index, or a
// text column whose equality is its bytes', whose index then holds the rows of the one key only
// (OneKey): a pass over the stored texts costs less than the scan.
void JoinDropLookupIndex(ParseTree* tree, int32_t tableList);

// Drops the plan of a FROM list: the scan then forms every combination and tests the whole
// condition at the first table, the plain nested loop.
void JoinUseNestedLoop(ParseTree* tree, int32_t tableList);

// Builds the index of a FROM-list element's table over its KeyColumn: the record numbers of each
// key's hash in file order, candidates that the element's terms (the key's equality among them)
// decide; for FeatureId a visit of the one record the key names. A text column is read on its
// records' stored bytes, a run at a time. Leaves no index
// (the table is then read in file order) when a key cannot be made or memory is short. An index
// already built stays while its table's connection has not written since. An error code of
// evaluation or ERR_ISAM.
int JoinIndexBuild(ParseTree* tree, int32_t element);

// Evaluates the element's KeyExpr for the current rows of the later tables and starts the visit
// of the records whose key equals it. An error code.
int JoinIndexStart(ParseTree* tree, int32_t element);

// The next record number of the visit, -1 when there is none, or JOIN_NEXT_IN_FILE when the
// visit reads the table in file order (the table's next row is the next candidate).
enum { JOIN_NEXT_IN_FILE = -2 };
int32_t JoinIndexNext(JoinIndex* index);

#endif
