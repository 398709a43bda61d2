// Statement execution: runs an analysed statement, or prepares a SELECT for fetching.
#ifndef QRN_SQL_EXECUTE_H
#define QRN_SQL_EXECUTE_H

#include <cstdint>

struct ParseTree;

// Executes an analysed tree once every parameter holds its value. Sets *rowCount (1 after an
// INSERT, the rows done after a DELETE or UPDATE, else -1); after a SELECT *selectResult is true
// and the tree's scan stands before its first row. lastExecution: the tree's tables are closed
// once this execution ends, so a statement may close them itself when that commits its changes
// more cheaply; a close that fails after the changes are on disk is counted in the database's
// CloseFailures as any other. Returns an error code.
int ExecuteTree(ParseTree* tree, int64_t* rowCount, bool* selectResult, bool lastExecution);

#endif
