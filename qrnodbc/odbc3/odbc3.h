// Pieces the ODBC 3 library's entry points share: its further error codes, their results, UTF-16
// arguments, value retrieval and the rowset fetch.
#ifndef QRN_ODBC3_ODBC3_H
#define QRN_ODBC3_ODBC3_H

#include <cstdint>

#include "convert/errors.h"
#include "driver/calls.h"
#include "driver/handles.h"
#include "table/transaction.h"

// Error codes only the ODBC 3 library reports, after the driver's own.
enum {
    ERR3_SEQUENCE = 100,     // HY010 Function sequence error
    ERR3_BUFFER_LENGTH,      // HY090 Invalid string or buffer length
    ERR3_ATTRIBUTE_VALUE,    // HY024 Invalid attribute value
    ERR3_ATTRIBUTE,          // HY092 Invalid attribute/option identifier
    ERR3_NOT_IMPLEMENTED,    // HYC00 Optional feature not implemented
    ERR3_FETCH_TYPE,         // HY106 Fetch type out of range
    ERR3_C_TYPE,             // HY003 Invalid application buffer type
    ERR3_DESCRIPTOR_INDEX,   // 07009 Invalid descriptor index
    ERR3_NO_TABLE,           // 42S02 Base table or view not found
    ERR3_NO_COLUMN,          // 42S22 Column not found
    ERR3_VALUE_CHANGED,      // 01S02 Option value changed (a warning)
    ERR3_NULL_POINTER,       // HY009 Invalid use of null pointer
    ERR3_IMPLICIT_DESC,      // HY017 Invalid use of an automatically allocated descriptor handle
    ERR3_TRANSACTION_CODE,   // HY012 Invalid transaction operation code
    ERR3_DESC_FIELD,         // HY091 Invalid descriptor field identifier
    ERR3_BEFORE_START,       // 01S06 Attempt to fetch before the result set returned the first rowset (a warning)
    ERR3_TRANSACTION_STATE,  // 25000 Invalid transaction state
    ERR3_TIMEOUT,            // HYT00 Timeout expired (a table another connection holds)
    ERR3_DAMAGED,            // HY000 General error (a table whose files cannot be used)
    ERR3_LAST
};

// The column sets ODBC 3 gives the catalog results (Statement::CatalogShape).
enum {
    SHAPE_ODBC2 = 0,
    SHAPE_TABLES = 1,
    SHAPE_COLUMNS,
    SHAPE_STATISTICS,
    SHAPE_SPECIAL_COLUMNS,
    SHAPE_TYPE_INFO,
    SHAPE_PRIMARY_KEYS
};

// Stores code in *errorField and answers its return code: 0 success; 01004 and 01S02 success
// with information; anything else an error.
SQLRETURN Odbc3Result(int16_t* errorField, int code);
inline SQLRETURN Stmt3Result(Statement* stmt, int code) { return Odbc3Result(&stmt->ErrorCode, code); }
inline SQLRETURN Conn3Result(Connection* dbc, int code) { return Odbc3Result(&dbc->ErrorCode, code); }
inline SQLRETURN Env3Result(Environment* env, int code) { return Odbc3Result(&env->ErrorCode, code); }

// The SQLSTATE of code for an application of ODBC version `version` (SQL_OV_ODBC2 gets the ODBC 2
// states), into state (6 bytes), and its message text.
void Odbc3State(int code, int32_t version, char* state);
// The message of code; detail (may be null or empty) follows it, for the codes that carry one.
void Odbc3Message(int code, const char* detail, char* message, int messageMax);
// The version the environment of a handle declared.
int32_t Odbc3Version(const Environment* env);

// A UTF-16 argument turned into UTF-8 for the driver's calls. Text is null for a null argument,
// else a block of its own with a NUL after Length bytes.
struct NarrowText {
    char* Text;
    SQLLEN Length;
};
// false when memory runs out (nothing to free then).
bool NarrowArgument(const SQLWCHAR* text, SQLLEN length, NarrowText* out);
void NarrowFree(NarrowText* text);
// The argument as the driver's calls take it: null stays null, else the converted text.
inline SQLCHAR* NarrowChars(const NarrowText& text) { return reinterpret_cast<SQLCHAR*>(text.Text); }
// Its length for an SQLSMALLINT argument (SQL_NTS for a null text).
SQLSMALLINT NarrowSmallLength(const NarrowText& text);

// UTF-8 text into an application's UTF-16 buffer of bufferBytes bytes, *lengthBytes in bytes:
// 0 or 2 (cut at a whole character).
int ReturnWideBytes(SQLPOINTER buffer, SQLLEN bufferBytes, SQLLEN* lengthBytes, const char* text);
// The same with lengths in characters and an SQLSMALLINT length.
int ReturnWideChars(SQLWCHAR* buffer, SQLSMALLINT bufferChars, SQLSMALLINT* lengthChars, const char* text);

// SQLGetData's work for the ODBC 3 library: the catalog results' ODBC 3 columns, SQL_C_WCHAR
// (piecewise, whole characters) and every C type the driver converts to.
SQLRETURN Odbc3GetData(Statement* stmt, SQLUSMALLINT icol, SQLSMALLINT cType, SQLPOINTER value, SQLLEN valueMax,
                       SQLLEN* length);
// Bytes one element of a bound column or parameter of cType takes in a column-wise array.
SQLLEN Odbc3ElementSize(SQLSMALLINT cType, SQLLEN valueMax);
// Transfers the bound columns into the application's buffers for row `row` of the rowset,
// by the bind type and bind offset. Returns an error code (0, 2 when a value was cut).
int Odbc3TransferRow(Statement* stmt, SQLULEN row);
// Fetches a rowset of `size` rows (SQL_ATTR_ROW_ARRAY_SIZE, or SQL_ROWSET_SIZE for SQLExtendedFetch):
// SQLFetch, SQLFetchScroll and SQLExtendedFetch all come here. NEXT on any cursor; every other move on the static cursor of a SELECT result.
SQLRETURN Odbc3FetchRowset(Statement* stmt, SQLSMALLINT orientation, SQLLEN offset, SQLULEN size);

// The column count of a result as the ODBC 3 library shows it, and one attribute of a column
// (an ODBC 2 SQL_COLUMN_* or ODBC 3 SQL_DESC_* code): text (UTF-8) into text/textMax, numbers
// into *number. Returns an error code.
int Odbc3ColumnCount(Statement* stmt, SQLSMALLINT* count);
int Odbc3ColumnAttribute(Statement* stmt, SQLUSMALLINT icol, SQLUSMALLINT field, char* text, int textMax,
                         SQLLEN* number, bool* isText);

// Whether an execution goes through the parameter-array path: a paramset size above 1, or any of
// the array attributes set. Odbc3ExecuteArray runs the prepared statement (text null) or prepares
// text first and runs it as SQLExecDirect does, set by set.
bool Odbc3UsesParamArray(const Statement* stmt);
SQLRETURN Odbc3ExecuteArray(Statement* stmt, const NarrowText* text);

// Closes the open results of the connection's statements, as the end of a transaction does.
void Odbc3CloseCursors(Connection* dbc);
// ERR3_TRANSACTION_STATE for a CREATE or DROP TABLE (the text's first word, or the prepared tree
// when text is null) while the connection's transaction has changed rows; else ERR_NONE.
int Odbc3CheckDefinition(Statement* stmt, const NarrowText* text);

// Before a preparation or direct execution: its tables' lock wait is bounded by the statement's
// query timeout, and what the last failed open noted is forgotten.
void Odbc3BeginOpens(Statement* stmt);
// After a failed preparation or direct execution of text: replaces an ISAM or semantic error by
// HYT00 when a table was held by another connection past the lock timeout, 42S02 or 42S22 when a
// table or column the text names does not exist, HY000 with the reason for a damaged table.
// Returns rc.
SQLRETURN Odbc3RefineFailure(Statement* stmt, const char* text, SQLLEN length, SQLRETURN rc);

// Gives UTF-16 and 64-bit integer parameters UTF-8 and double stand-ins for one execution and puts
// the application's bindings back afterwards.
struct ParamSwap;
ParamSwap* Odbc3NarrowParams(Statement* stmt, int* code);
void Odbc3RestoreParams(Statement* stmt, ParamSwap* swap);

#endif
