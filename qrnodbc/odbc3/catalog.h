// The ODBC 3 column sets of the catalog results, and their values.
#ifndef QRN_ODBC3_CATALOG_H
#define QRN_ODBC3_CATALOG_H

#include "driver/results.h"
#include "odbc3/odbc3.h"

// The column table a statement's catalog result is shown with; null for a SELECT or no result.
const ResultColumnTable* Odbc3ShapeColumns(const Statement* stmt);
// Length of the longest column name of these tables.
int Odbc3LongestCatalogName();
// The wide form of a text type; any other type unchanged.
int16_t Odbc3WideType(int16_t sqlType);
// Column icol of the current catalog row into the C type asked for: an error code.
int Odbc3CatalogValue(Statement* stmt, uint16_t icol, SQLSMALLINT cType, SQLPOINTER out, SQLLEN outMax,
                      SQLLEN* length);
// Makes the next row of the statement's result current, as the driver does, but over this library's
// type rows for a type-information result: ERR_NONE, ERR_NO_DATA at the end, else a failure.
int Odbc3AdvanceRow(Statement* stmt);

#endif
