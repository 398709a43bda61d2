// Table access layer: the database directory, its tables, and the cursor that joins a table's two files into rows.
#ifndef QRN_TABLE_H
#define QRN_TABLE_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

struct DbfFileInfo;
struct QrnFileInfo;
struct TableCursor;
struct TblTransaction;

// ---------------------------------------------------------------------------
// Results of the table operations.
enum {
    TBL_OK = 0,
    TBL_END = 1,        // no more rows (fetch only)
    TBL_ERROR = 2,
    TBL_TRUNCATED = 3,  // text cut to the output area (TblGetValue only)
    TBL_NOT_COMMITTED = 4,  // TblCloseTable only: changes not yet flushed did not reach the disk
    TBL_NOT_IN_CODE_PAGE = 5  // TblSetValue only: the text holds a character the files' code page lacks
};

// Value types of TblGetValue / TblSetValue (the SQL_CHAR and SQL_DOUBLE codes).
enum {
    TBL_VALUE_TEXT = 1,
    TBL_VALUE_DOUBLE = 8
};

// Lengths for TblSetValue and the indicator of TblGetValue (the ODBC codes).
enum {
    TBL_NULL_DATA = -1,
    TBL_NTS = -3
};

// Limits. A directory path holds at most TBL_MAX_PATH - 1 characters; a table
// name at most TBL_NAME_SIZE - 1, and every file path built from both must fit
// TBL_MAX_PATH - 1 characters, otherwise the table is refused.
enum {
    TBL_MAX_PATH = 128,
    TBL_NAME_SIZE = 64,
    TBL_REFUSAL_SIZE = 192
};

// The pack at close writes its copies beside the table as NAME plus these
// extensions (NAME being the table's base name), then the marker that they are
// complete, then renames each copy over its file and removes the marker.
const char TBL_PACK_DBF_EXT[] = ".PKD";   // packed attribute file
const char TBL_PACK_QRN_EXT[] = ".PKQ";   // packed geometry file
const char TBL_PACK_QRX_EXT[] = ".PKX";   // packed geometry index
const char TBL_PACK_MARK_EXT[] = ".PKM";  // written and flushed once all three copies are
const char TBL_PACK_MARK_TEMP_EXT[] = ".PKT";  // the marker while it is written, renamed to .PKM

// CREATE TABLE builds the new table's files as NAME plus these extensions and renames them into
// place, the geometry file last: a table is listed (and opened) by its NAME.QRN, so it appears
// only once complete. Files of a name without NAME.QRN (an attribute file, an index, these
// copies) are what an unfinished CREATE TABLE or DROP TABLE leaves: no table, and CREATE TABLE
// or DROP TABLE of that name removes them.
const char TBL_CREATE_DBF_EXT[] = ".NWD";  // new attribute file
const char TBL_CREATE_QRN_EXT[] = ".NWQ";  // new geometry file
const char TBL_CREATE_QRX_EXT[] = ".NWX";  // new geometry index

// ---------------------------------------------------------------------------
// A table that cursors of one connection hold: the connection opens it once. Its lock keeps other
// connections out (readers share, a writer holds the table alone); its cursors share the lock, and
// the cursors opened for update share one pair of files, so the connection never locks itself out.
enum { TBL_SHARES_MAX = 64 };

struct TblShare {
    char Path[TBL_MAX_PATH];  // the attribute file's path; empty for a free entry
    PLAT_TABLE_LOCK Lock;     // read while only readers hold the table, write once a writer came
    int32_t Users;            // cursors of the connection on the table
    int32_t Writers;          // of them opened for update
    int32_t PackPending;      // deleted rows wait for the last cursor's close to be packed out
    int32_t Version;          // counts the writers' commits: a reader opened before one reads again
    int32_t Held;             // 1 while the connection's transaction has changed the table: the
                              // entry and its write lock stay, with no cursor, until its end
    DbfFileInfo* Dbf;         // the writers' files, while Writers > 0
    QrnFileInfo* Geometry;
};

// The database object: the directory path, NUL-terminated. The block's
// address is the path itself.
struct DatabaseInfo {
    char Directory[TBL_MAX_PATH];
    int32_t CloseFailures;  // closes of its tables that failed (pack or write-back), counted up
    // Counted up by every statement of the connection that may write a table, by its name's hash:
    // what was built from a table holds while its counter stands.
    uint32_t WriteCounters[64];
    // Why the last open for update that was refused for the state of its files was refused,
    // NUL-terminated; emptied by each open for update.
    char Refusal[TBL_REFUSAL_SIZE];
    // Opens for update that found a pack owed (deleted rows, or an unfinished change, that the
    // close will pack out), counted up, and the bytes the last one's packed copies take.
    int32_t PacksOwed;
    int64_t PackOwedBytes;
    TableCursor* OpenCursors;     // every open table of this database, newest first
    TblTransaction* Transaction;  // null in autocommit mode
    // How long an open waits for a table another connection holds, in milliseconds (0 or less:
    // it fails at once); LockWaitLimit, when above 0, bounds the wait further (set per statement).
    int32_t LockTimeout;
    int32_t LockWaitLimit;
    // Bytes an ORDER BY keeps its keys in before it spills sorted runs to temporary files; 0: the
    // sort's default (the environment's QRN_SORT_MEMORY overrides either).
    int64_t SortMemory;
    // 1 when the last failed open failed because another connection held the table (its name in
    // LockedTable); set by every open.
    int32_t LockTimedOut;
    char LockedTable[TBL_NAME_SIZE];
    TblShare Shares[TBL_SHARES_MAX];
};

// What TblRepairTable found and did beyond what every open for update repairs.
struct TblRepairReport {
    int32_t ExtraGeometry;     // geometry records past the attribute file's count, dropped
    int32_t MarkedGeometry;    // rows deleted in the attribute file only: their geometry marked
    int32_t UnmarkedGeometry;  // rows deleted in the geometry only: the pack restores them
};

// One table-name enumeration.
struct TableEnumInfo {
    DatabaseInfo* Database;
    char Pattern[64];        // copied byte for byte; NUL-terminated only when shorter than 64
    int16_t PatternLength;
    int32_t FirstCall;       // 1 until the directory search has been started
    PLAT_FIND FindHandle;    // null when no search is open
};

// One column of an open table.
struct ColumnInfo {
    char ColumnName[64];
    int16_t SqlType;         // SQL_CHAR 1, SQL_DOUBLE 8, SQL_BIT -7
    int32_t Precision;
    int16_t Scale;
    int16_t Nullable;        // 1 for every column
    int32_t RowIdentifier;   // 1 for FeatureId only
};

// One open table (or, from TblCreateTable, a creation handle without files or
// columns). The ColumnInfo array lives in the same block behind the record.
struct TableCursor {
    char TableName[TBL_NAME_SIZE];
    uint16_t NumColumns;         // dBASE fields + 1
    ColumnInfo* Columns;
    const char* Directory;       // the DatabaseInfo's path (not copied)
    DbfFileInfo* Dbf;            // null in a creation handle
    int32_t BeforeFirst;         // 1: the next fetch reads the first row
    QrnFileInfo* Geometry;       // null in a creation handle
    uint16_t NumVirtualColumns;  // computed columns in front of the fields: 1 (FeatureId)
    DatabaseInfo* Database;
    int32_t ReadOnly;
    // What TblAbandonInsert puts back: the state before the last TblInsertRow.
    int32_t InsertPending;       // 1 from TblInsertRow until the next successful TblFlush
    int32_t UndoRecordCount;
    int64_t UndoDbfSize;
    int64_t UndoQrnSize;
    uint8_t UndoDbfHeader[32];
    // Rows deleted since the last TblFlush, whose geometry it marks: one bit a row.
    uint8_t* DeleteBits;         // null until the first delete
    uint32_t DeleteBitsCount;    // rows the bits cover
    int32_t DeletesPending;      // 1 when a bit is set
    TableCursor* NextOpen;       // the database's next open table
    int32_t Suspended;           // 1 while a transaction's end has the files closed (or they failed to reopen)
    int32_t Share;               // the entry in Database->Shares; -1 for a creation handle
    int32_t SeenVersion;         // the share's Version when a reader's files were opened
};

// ---------------------------------------------------------------------------
// Database directory. TblConnect returns null when memory is short or the
// path does not fit; the three extra arguments are ignored.
DatabaseInfo* TblConnect(const char* directory, const char* user, const char* password, const char* other);
int TblDisconnect(DatabaseInfo* database);  // 0; the block is released

// Enumeration of table names (base names of the *.QRN files) matching a LIKE
// pattern without regard to case. patternLength is 0..64.
TableEnumInfo* TblBeginEnum(DatabaseInfo* database, const char* pattern, int16_t patternLength);
// 1 with the next matching name in name (which must hold TBL_NAME_SIZE
// bytes), 0 when there are no more. Names that cannot be tables are skipped.
int TblNextTable(TableEnumInfo* tableEnum, char* name);
void TblEndEnum(TableEnumInfo* tableEnum);

// True when name can be a table name: not empty, shorter than TBL_NAME_SIZE,
// no '/', '\\' or ':', and neither "." nor "..".
bool TblIsValidTableName(const char* name);

// Table creation: TblCreateTable removes a table of that name (by its geometry
// file) and what an unfinished CREATE or DROP left of it, makes the new
// attribute file under its temporary name and returns a creation handle, or
// null; closing the handle makes the geometry pair and renames the three files
// into place, the geometry file last. TblAddColumn adds one column
// (SQL_BIT, SQL_CHAR up to 254, SQL_DOUBLE as N(19,4), SQL_DATE); a column
// whose name equals an existing one without regard to case is refused.
// The handle is released with TblCloseTable.
TableCursor* TblCreateTable(DatabaseInfo* database, const char* tableName);
int TblAddColumn(TableCursor* handle, const char* columnName, int16_t sqlType, uint32_t length, int16_t scale);
// Deletes a table's files and CREATE TABLE's temporary ones; TBL_OK when none
// remains (also when they never existed). TBL_ERROR, with nothing deleted, for a name that cannot be a
// table or a table whose files someone holds open; TBL_ERROR too when a
// delete fails.
int TblDropTable(DatabaseInfo* database, const char* tableName);

// The write counter of a table name (any case) in the database.
uint32_t* TblWriteCounter(DatabaseInfo* database, const char* tableName);

// Fixed answers.
int TblNamesCaseSensitive();           // 0
const char* TblDbmsName();             // "Quorin"
const char* TblDbmsVersion();          // "01"
const char* TblDriverFileName();       // "QRNODBC.DLL"
int TblMaxTableNameLength();           // 32
int TblMaxColumnNameLength();          // 10
const char* TblUserName(DatabaseInfo* database);      // ""
const char* TblDatabaseName(DatabaseInfo* database);  // the directory path

// ---------------------------------------------------------------------------
// Table cursor. Column numbers are 0-based with FeatureId at 0.
// readOnly 1 opens both files for reading only (SELECT, catalog functions) and
// never writes: it reads what the headers count, and of a table whose pack has
// its marker the packed state (each copy that remains, else its renamed file). 0 opens them for update after repairing what a
// crash leaves: it finishes a pack that has its marker and removes copies that
// have none, drops records and index entries past the counted data and the one
// geometry record past the attribute file's count that a crash can leave, and
// rewrites header lengths that disagree with the files. A table that cannot be
// repaired safely is refused with nothing changed (the reason in the
// database's Refusal). Null on any failure.
// An open for update that finds a pack owed counts it in the database's PacksOwed, with the
// bytes the pack needs free beside the table for its copies in PackOwedBytes.
TableCursor* TblOpenTable(DatabaseInfo* database, const char* tableName, int readOnly);
// The bytes of the packed copies of a table open for update: its header, its live rows in both
// files and their index entries. TBL_ERROR when the files cannot be read or are out of step.
int TblPackSize(TableCursor* cursor, int64_t* bytes);
// The explicit repair of a table, for a tool: the open for update's repair, and beyond it the
// geometry records past the attribute file's count are dropped however many there are (an open
// for update refuses more than one: no crash of this layer leaves them), the geometry marks of
// every row are brought in line with the attribute file, and the table is closed, which packs
// it when a mark differed. TBL_ERROR when it was refused (the reason in database->Refusal, and
// nothing changed) or a write failed.
int TblRepairTable(DatabaseInfo* database, const char* tableName, TblRepairReport* report);
// Writes back pending changes, packs deleted records out of both files (the
// attribute file's deletion flags decide which rows go) and releases the record
// (also a creation handle). Deletes not yet flushed are committed by the pack's
// copies, and flushed in place only when the pack fails. TBL_ERROR when the
// pack or a write-back failed but every change is on disk; TBL_NOT_COMMITTED
// when changes not yet flushed could not be made durable (the files are in
// step, with some or all of them). A failed pack leaves the unpacked table with
// its rows still marked, and the next pack takes them out. The record is
// released in every case.
//
// Cursors of one connection share the table: a reader opened while others of the connection
// write it reads each row as the file holds it when fetched (TblRefresh reads the rows written
// since it was opened), the writers share their files, and the pack waits for the close of the
// connection's last cursor on the table. An open that meets a table another connection holds
// waits for it up to the database's LockTimeout (LockTimedOut set when it gave up).
int TblCloseTable(TableCursor* cursor);
// Before a statement runs again: a reader opened before the connection's later commits opens its
// files again, so that it sees them. TBL_ERROR when that open failed (the cursor is unusable).
int TblRefresh(TableCursor* cursor);
int TblRewind(TableCursor* cursor);
// Column 0 keeps the present order; other columns sort by the field (NULLs
// first either way) until the next insert.
int TblSortByColumn(TableCursor* cursor, uint16_t column, int descending);
int TblFetchNext(TableCursor* cursor);  // TBL_OK, TBL_END or TBL_ERROR
// Positions the cursor on row recNum (0-based, file order) of both files, as TblFetchNext
// would reach it: TBL_OK, TBL_END when the row is deleted or out of range, TBL_ERROR when it
// cannot be read or the table is sorted by a field.
int TblFetchRow(TableCursor* cursor, int32_t recNum);
// The current row's record number (0-based), or -1 when the cursor stands on no row.
int32_t TblCurrentRow(const TableCursor* cursor);
// The current row's place in the table's read order: its record number, or its rank in the order
// TblSortByColumn set; -1 when the cursor stands on no row. TblFetchPlace makes the row at a place
// current again, as TblFetchNext would reach it (TBL_OK, TBL_END when the row is deleted or out
// of range, TBL_ERROR), so a scan can go back to any row it has passed.
int32_t TblCurrentPlace(const TableCursor* cursor);
int TblFetchPlace(TableCursor* cursor, int32_t place);
// Records in the table, deleted ones included: an upper bound of its rows.
int32_t TblRowCount(const TableCursor* cursor);
// A pass over a text column without current rows. TblStoredTextPlace: where a text (C) column
// lies in each record (TBL_ERROR for any other column). TblReadRun: the records from recNum on in
// file order, a run of at most max at a time (*count = 0 at the end), each RecordLength bytes in
// the memory code page, valid until the next read; scratch holds max records' bytes, which the run
// may use. Deleted rows are in the run: TblRunRowIsLive tells which the scan would read. TBL_ERROR
// when a read fails or the table is sorted by a field.
struct TblTextPlace {
    int32_t Offset;  // of the column's first byte in a record
    int32_t Width;
    int32_t RecordLength;
};
int TblStoredTextPlace(const TableCursor* cursor, uint16_t column, TblTextPlace* place);
int TblReadRun(TableCursor* cursor, int32_t recNum, int32_t max, char* scratch, const char** records, int32_t* count);
// valueType TBL_VALUE_TEXT: NUL-terminated text cut to outputSize - 1
// (TBL_TRUNCATED); TBL_VALUE_DOUBLE: a double. *indicator is TBL_NULL_DATA
// for NULL, else 8 for a double or the column's Precision minus offset.
int TblGetValue(TableCursor* cursor, uint16_t column, int32_t offset, int valueType,
                void* output, int32_t outputSize, int32_t* indicator);
// The display text of a numeric column's value, exactly NumberToText of the value TBL_VALUE_DOUBLE
// reads, into output (NUMBER_TEXT_MAX bytes): *length is its length, or TBL_NULL_DATA for NULL.
int TblGetNumberText(TableCursor* cursor, uint16_t column, char* output, int32_t* length);
// A text column's value exactly as TBL_VALUE_TEXT reads it into a buffer of the column's
// Precision + 1 bytes, up to its first NUL: *length is its length, or TBL_NULL_DATA for NULL. A C
// field's text is not copied: *text points into the row's buffer until the row changes; other
// fields are read into scratch (TBL_TEXT_SCRATCH bytes). TBL_ERROR where TblGetValue fails.
enum { TBL_TEXT_SCRATCH = 256 };
int TblGetText(TableCursor* cursor, uint16_t column, char* scratch, const char** text, int32_t* length);
// A column whose value is read as the text it goes out as, row after row (TblReadText), with what
// decides the reading worked out once by TblPrepareText; valid while the cursor's columns stay
// those it was prepared with (prepared again after TblRefresh). The text: a text column's as
// TblGetText reads it, a number's display text (TblGetNumberText, written into buffer,
// NUMBER_TEXT_MAX bytes), a LOGICAL column's "1" or "0"; *length is TBL_NULL_DATA for NULL, and
// TBL_ERROR comes where reading the value fails.
struct TblTextColumn {
    TableCursor* Cursor;
    uint16_t Column;
    uint16_t Field;     // its attribute field; 0 for a computed column
    int16_t SqlType;    // 0 for a column the cursor does not have
    int32_t Precision;
    // The attribute file's field entries when prepared: while they are still the file's, the
    // field's entry is found from them without the loads through the cursor.
    const struct DbfField* Fields;
};
void TblPrepareText(TableCursor* cursor, uint16_t column, TblTextColumn* prepared);
int TblReadText(const TblTextColumn* prepared, char* buffer, const char** text, int32_t* length);
// The common values of TblReadText (a C field's text, an N or F field's digits, a LOGICAL field,
// FeatureId) copied whole with their NUL into out, of outMax bytes (at least 1): true with *length
// what TblReadText gives (for NULL out holds the empty string). false, with out untouched, for
// every other column or value, a failure, and a text that does not fit: TblReadText tells those.
bool TblCopyText(const TblTextColumn* prepared, char* out, int64_t outMax, int32_t* length);
// The stored bytes of a text (C) column's value in the current row, blank-padded to its width:
// *bytes points into the row's buffer until the row changes. TBL_ERROR for any other column.
int TblGetStoredText(TableCursor* cursor, uint16_t column, const char** bytes, int32_t* width);
// Stores a value into the current row's buffer; length is bytes, TBL_NTS or
// TBL_NULL_DATA. Doubles go into N/F fields rounded to the field's decimals,
// into L fields as true when their integer part is not 0. FeatureId ignores it.
int TblSetValue(TableCursor* cursor, uint16_t column, int valueType, const void* value, int32_t length);
int TblInsertRow(TableCursor* cursor);  // appends a blank row, which becomes current
// Takes back the row of the last TblInsertRow that no TblFlush has committed:
// both files are cut back to what they were before it (not flushed).
int TblAbandonInsert(TableCursor* cursor);
int TblUpdateRow(TableCursor* cursor);  // TBL_OK: values reach the file on the next move or flush
// Takes back the values stored into the current (not inserted) row since TblUpdateRow or the move to it.
int TblDropRowChanges(TableCursor* cursor);
// Notes the current row for deletion. The next TblFlush (or the close) marks it
// in the attribute file, whose flag decides, and in the geometry; the pack at
// close takes the row out of both files. When the pack did not happen, the next
// open for update marks the geometry records too and packs again.
int TblDeleteRow(TableCursor* cursor);
// Whether row recNum is noted for deletion and not yet marked; reads skip it.
inline bool TblIsDeleteNoted(const TableCursor* cursor, int32_t recNum) {
    return cursor->DeletesPending && recNum >= 0 && static_cast<uint32_t>(recNum) < cursor->DeleteBitsCount &&
           ((cursor->DeleteBits[recNum >> 3] >> (recNum & 7)) & 1) != 0;
}
// Whether a record of a TblReadRun run is a row the scan reads: not deleted, marked or noted.
inline bool TblRunRowIsLive(const TableCursor* cursor, const char* record, int32_t recNum)
{
    // '*' is the deletion flag; the noted rows are looked up only while there are some.
    return record[0] != '*' && !TblIsDeleteNoted(cursor, recNum);
}
// Forgets the rows noted by TblDeleteRow since the last TblFlush: a statement
// that fails changes nothing.
int TblAbandonDeletes(TableCursor* cursor);
// Marks the rows noted by TblDeleteRow in the attribute file (not flushed),
// after setting its header's unfinished-change flag (written at once).
int TblMarkDeletedRows(TableCursor* cursor);
// Commits the statement's changes: the geometry file and its headers go to disk
// first, then the attribute records and the attribute header, whose record
// count is the commit point of an insert. The cursor stays where it is.
// Packing stays at close.
int TblFlush(TableCursor* cursor);
void TblSetColumnInfo(ColumnInfo* column, const char* name, int16_t sqlType, int32_t precision,
                      int16_t scale, int16_t nullable, int32_t rowIdentifier);

#endif
