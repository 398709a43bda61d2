// Statement execution: runs an analysed statement, or prepares a SELECT for fetching.
#ifndef QRN_SQL_EXECUTE_H
#define QRN_SQL_EXECUTE_H

struct Statement;

// Executes the statement's tree once every parameter holds its value. Sets RowCount (1 after an
// INSERT, the rows done after a DELETE or UPDATE, else -1); after a SELECT the statement holds
// a result positioned before its first row. Returns an error code.
int ExecuteTree(Statement* stmt);

#endif
