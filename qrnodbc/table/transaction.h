// Manual-commit transactions over several tables: rollback journals, one commit point, recovery at open.
#ifndef QRN_TABLE_TRANSACTION_H
#define QRN_TABLE_TRANSACTION_H

#include "table/table.h"

struct TblPackPaths;

enum {
    TBL_TXN_MAX_TABLES = 32
};

// A table's journal and the pre-images of its three files, beside it as NAME plus these extensions.
const char TBL_JOURNAL_EXT[] = ".QTJ";       // names the master; present = the pre-images are complete
const char TBL_JOURNAL_TEMP_EXT[] = ".QTT";  // the journal while it is written, renamed to .QTJ
const char TBL_PRE_DBF_EXT[] = ".QTD";
const char TBL_PRE_QRN_EXT[] = ".QTQ";
const char TBL_PRE_QRX_EXT[] = ".QTX";

// One connection's transaction: the master journal it holds open and the tables it has written.
struct TblTransaction {
    char Master[TBL_MAX_PATH];  // empty until the first table joins
    PLAT_FILE MasterFile;       // held while the transaction lasts: others see it is alive
    int32_t TableCount;
    char Tables[TBL_TXN_MAX_TABLES][TBL_NAME_SIZE];
    int32_t Lost;               // 1: changes of a table failed to reach its files: the commit fails
};

// Manual-commit mode on or off. Turning it off commits the open transaction first; TBL_ERROR,
// still in manual mode, when that commit failed.
int TblSetManualCommit(DatabaseInfo* database, bool on);
// Whether a transaction has written to any table since it began.
bool TblTransactionOpen(const DatabaseInfo* database);
// Ends the transaction. The connection's open tables stay open (their read positions reset).
// TBL_ERROR when the commit did not reach its commit point (then nothing of it is durable and
// it is rolled back) or the rollback could not restore every table (the next open does).
int TblCommit(DatabaseInfo* database);
int TblRollback(DatabaseInfo* database);

// For the cursor: a table opened for update joins the transaction (its journal is made before its
// first change). TBL_ERROR when that failed or the transaction has too many tables.
int TblJoinTransaction(TableCursor* cursor);
// Whether cursor's table belongs to its database's transaction: its close then packs nothing.
bool TblHeldByTransaction(const TableCursor* cursor);
// A writer of a table in the transaction flushes without forcing its data to disk, and its files
// hold appends and header rewrites in memory (up to TBL_HELD_BYTES each): the commit writes out
// and forces all of it at once.
enum { TBL_HELD_BYTES = 512 * 1024 };
void TblDeferSyncInTransaction(TableCursor* cursor);
// Writes out what the connection's writer of a table (share index) holds in memory, before the
// connection reads the table through opens of its own. False when that failed.
bool TblWriteOutHeld(DatabaseInfo* database, int32_t shareIndex);
// Notes that changes of the transaction's table failed to reach its files after its statement
// returned (a close or a write-out): the transaction can only roll back.
void TblNoteLostChanges(DatabaseInfo* database);
// Before an open for update: the journal of a transaction that ended without committing is rolled
// back, that of a committed one removed. TBL_ERROR (reason in Refusal) while another live
// transaction holds the table.
int TblRecoverJournal(DatabaseInfo* database, const char* tableName);
// With the files held for update: removes pre-images and journals being written that have no journal.
void TblDropJournalLeftovers(DatabaseInfo* database, const char* tableName);
// For a reader of another connection: true, with paths' three file paths set to the pre-images,
// when an uncommitted transaction has written the table.
bool TblReadPreImages(DatabaseInfo* database, const char* tableName, TblPackPaths* paths);

// Closes an open table's files (after flushing a writer's changes) and opens them again, so that
// files can be renamed under an open cursor. Defined with the cursor.
bool TblSuspendCursor(TableCursor* cursor);
bool TblResumeCursor(TableCursor* cursor);

#endif
