// The driver's handle records (environment, connection, statement, bindings) and the internal release operations.
#ifndef QRN_DRIVER_HANDLES_H
#define QRN_DRIVER_HANDLES_H

#include <cstdint>
#include <sql.h>
#include <sqlext.h>

struct DatabaseInfo;
struct TableEnumInfo;
struct TableCursor;
struct ParseTree;
struct Connection;
struct Statement;

// Which result set a statement holds.
enum {
    RESULT_NONE = 0,
    RESULT_TABLES = 1,
    RESULT_COLUMNS = 2,
    RESULT_STATISTICS = 3,
    RESULT_SPECIAL_COLUMNS = 4,
    RESULT_TYPE_INFO = 5,
    RESULT_SELECT = 6
};

// CatalogMode values of a RESULT_TABLES result.
enum {
    CATALOG_TABLES = 1,
    CATALOG_TABLE_TYPES = 2
};

// RowNumber values besides a row index.
enum {
    ROW_BEFORE_FIRST = -1,
    ROW_NONE = -2  // no result set, or no more rows
};

enum {
    CONNECTION_DSN_MAX = 36,
    CURSOR_NAME_MAX = 20,
    CATALOG_NAME_MAX = 64
};

// The four descriptors every statement of the ODBC 3 library holds.
enum {
    DESC_APP_ROW = 0,
    DESC_APP_PARAM = 1,
    DESC_IMP_ROW = 2,
    DESC_IMP_PARAM = 3,
    DESC_COUNT = 4
};

// A statement's descriptor handle: its fields are the statement's bindings and attributes.
struct Descriptor {
    struct Statement* Statement;
    int16_t Kind;  // DESC_*
    int16_t ErrorCode;
};

struct Environment {
    Connection* ConnectionList;  // newest first
    int16_t ErrorCode;
    int32_t OdbcVersion;  // ODBC 3 library: the version the application declared (SQL_OV_*)
};

struct Connection {
    Connection* Next;
    Statement* StatementList;  // newest first
    int16_t ErrorCode;
    struct Environment* Environment;
    char DataSourceName[CONNECTION_DSN_MAX];  // empty = not connected; " " = connected without a DSN
    DatabaseInfo* Database;                   // null = not connected
    // Connection attributes of the ODBC 3 library; the ANSI library leaves them zero.
    SQLUINTEGER Autocommit;
    SQLUINTEGER AccessMode;
    SQLUINTEGER LoginTimeout;
    SQLUINTEGER ConnectionTimeout;
    SQLUINTEGER TxnIsolation;
};

struct BoundColumn {
    BoundColumn* Next;
    uint16_t Column;  // 1-based, unique within the list
    int16_t CType;
    void* Value;
    SQLLEN ValueMax;
    SQLLEN* Length;  // may be null
};

struct BoundParam {
    BoundParam* Next;
    uint16_t Number;  // 1-based, unique within the list
    int16_t CType;    // after defaulting
    void* Value;
    SQLLEN* Length;  // may be null
    SQLLEN ValueMax;  // the buffer's length in bytes, as bound
};

// Statement attributes of the ODBC 3 library (the ANSI library leaves them zero). Block and
// scrolling fetches and parameter arrays read them; the pointers belong to the application.
struct StatementAttributes {
    SQLULEN CursorType;
    SQLULEN Concurrency;
    SQLULEN RowArraySize;
    SQLULEN* RowsFetchedPtr;
    SQLUSMALLINT* RowStatusPtr;
    SQLUSMALLINT* RowOperationPtr;
    SQLULEN RowBindType;
    SQLLEN* RowBindOffsetPtr;
    SQLULEN ParamsetSize;
    SQLULEN ParamBindType;
    SQLLEN* ParamBindOffsetPtr;
    SQLULEN* ParamsProcessedPtr;
    SQLUSMALLINT* ParamStatusPtr;
    SQLUSMALLINT* ParamOperationPtr;
    SQLULEN QueryTimeout;
    SQLULEN MaxRows;
    SQLULEN MaxLength;
    SQLULEN Noscan;
    SQLULEN RetrieveData;
    SQLULEN ExtendedRowsetSize;  // SQL_ROWSET_SIZE: SQLExtendedFetch's rows, apart from RowArraySize
};

struct Statement {
    Statement* Next;
    int16_t ErrorCode;
    struct Connection* Connection;
    char CursorName[CURSOR_NAME_MAX];  // empty = none yet
    int32_t ResultKind;                // RESULT_*
    int32_t CatalogMode;               // CATALOG_* for RESULT_TABLES, else 0
    int32_t RowNumber;                 // ROW_BEFORE_FIRST, a row index, or ROW_NONE
    int16_t TypeFilter;                // SQLGetTypeInfo's type; 0 = all
    TableEnumInfo* TableEnum;
    char TableName[CATALOG_NAME_MAX];
    TableCursor* CatalogTable;
    char ColumnPattern[CATALOG_NAME_MAX];
    struct ParseTree* ParseTree;
    int32_t Prepared;      // 1 = the tree survives SQL_CLOSE
    int32_t NeedData;      // 1 = execution waits for data-at-execution parameters
    int32_t CurrentParam;  // node index of the parameter being supplied; -1 = none
    SQLLEN PutOffset;      // bytes supplied so far for CurrentParam; -1 = none yet
    SQLLEN RowCount;       // SQLRowCount's answer; -1 = none
    int32_t CloseFailed;   // 1: closing a table of its tree failed (a pack or write-back), not yet reported
    int64_t PackOwedBytes; // the room the pack needs that the last ERR_PACK_OWED warning is about
    uint16_t GetDataColumn;  // column of the latest SQLGetData on this row; 0 = none
    SQLLEN GetDataOffset;    // bytes of that column already returned
    // The SELECT result's columns by number (entry icol - 1) as SQLGetData reads them as text: a
    // bare column of a table prepared for TblReadText (Cursor null for any other expression, which
    // is evaluated). Set up with the result when there is memory for it, released with it.
    struct TblTextColumn* TextSources;
    uint16_t TextSourceCount;
    BoundColumn* BoundColumns;  // newest first
    BoundParam* BoundParams;    // newest first
    // ODBC 3 library only: its attributes, the column set its catalog result is shown with
    // (0 = the ODBC 2 set), and its four descriptors.
    StatementAttributes Attributes;
    int32_t CatalogShape;
    Descriptor Descriptors[DESC_COUNT];
    // ODBC 3 library only: the static cursor of a SELECT result (opened by its first fetch, closed
    // with the result; null = none), and the rowset size and rows of the last fetch.
    struct ScrollCursor* Scroll;
    SQLULEN RowsetSize;
    SQLULEN RowsetRows;
    // ODBC 3 library only: what the message of a lock timeout or a damaged table adds (the table,
    // and what is wrong with it), NUL-terminated; valid while ErrorCode is one of those.
    char ErrorDetail[288];
};

// SQLFreeStmt's work without the entry-point bookkeeping; clears and sets stmt->ErrorCode. A
// failed close of the statement's tables (also one at the end of SQLExecDirect) is reported
// here as an ISAM error; with SQL_DROP the handle then stays, closed, for another SQL_DROP.
SQLRETURN FreeStatement(Statement* stmt, SQLUSMALLINT option);
// The SQL_CLOSE work: ends the result set and any pending execution; keeps a prepared tree,
// the cursor name and the bindings.
void CloseStatement(Statement* stmt);
// Frees the statement's parse tree whatever Prepared says and resets the execution fields
// (ParseTree, Prepared, NeedData, CurrentParam, PutOffset, RowCount).
void ReleaseParseTree(Statement* stmt);
// Opening a result set: error code 7 when the statement holds one or waits for data;
// otherwise resets RowNumber, RowCount and the GetData position and returns 0.
int BeginResultSet(Statement* stmt);
// SQLFreeConnect's work: drops the statements, releases the database, unlinks and frees.
SQLRETURN FreeConnection(Connection* dbc);

#endif
