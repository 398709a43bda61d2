// Statement-call internals shared by the statement, parameter and cursor-name entry points.
#ifndef QRN_DRIVER_STATEMENT_INTERNAL_H
#define QRN_DRIVER_STATEMENT_INTERNAL_H

#include "driver/handles.h"

// Longest cursor name, in characters.
enum { CURSOR_NAME_LENGTH_MAX = 18 };

// Stores a cursor name of `length` bytes (SQL_NTS allowed): 0, 4 (bad length) or 5 (in use).
int SetCursorName(Statement* stmt, const char* name, SQLLEN length);
// Gives a statement without a cursor name the first free generated name "CUR%05d".
void GenerateCursorName(Statement* stmt);

// The binding of parameter `number`, or null.
BoundParam* FindBoundParam(Statement* stmt, uint16_t number);

// Runs the statement's tree now that every parameter holds its value: SQL_SUCCESS or SQL_ERROR
// with the code on the statement. direct: an execution of SQLExecDirect, whose tree
// FinishDirectExecution frees right after.
SQLRETURN RunExecution(Statement* stmt, bool direct);
// Ends an execution of a tree that SQLExecDirect made (Prepared 0): the tree goes unless it now
// carries a SELECT result or waits for data. A success keeps its row count.
void FinishDirectExecution(Statement* stmt, SQLRETURN rc);

#endif
