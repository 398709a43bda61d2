// Manual-commit transactions: a rollback journal per table and one master journal whose state is the commit point.
//
// Files. The master journal QTMxxxx.TMP in the database directory starts "QRNTXN O\n" (open) and
// lists the transaction's tables, one name a line; its owner keeps it open, denying writers, for
// as long as the transaction lasts, so an open that is refused write access means a live owner.
// Each table the transaction writes has NAME.QTJ, naming the master, and the pre-images of its
// three files, NAME.QTD, .QTQ and .QTX: whole copies taken before the transaction's first change.
//
// Join (first open for update of a table in the transaction), before any change to its files:
//   1. the master is created, its header written and flushed, the directory flushed (once);
//   2. the table's name is appended to the master and flushed;
//   3. the three pre-images are copied and flushed, the directory flushed;
//   4. NAME.QTT is written naming the master, flushed, renamed to NAME.QTJ, the directory flushed.
// The table's entry in the connection's registry is then held, with its write lock, until the
// transaction ends: writers of other connections wait for it up to their lock timeout, readers of
// other connections read the pre-images under a lock of their own.
// Statements then change the files as in autocommit mode, each writing its changes out without
// forcing them to disk; deleted rows stay marked (no pack) while the transaction lasts. The writer's
// three files hold their appended records and header rewrites in memory, up to TBL_HELD_BYTES each
// (rules in platform/common/held.cpp): they reach the files when that is full, before any other
// read or write of the writer's files (updates, deletes, scans through the writer), before the
// connection opens the table for reading (TblWriteOutHeld), when the writer's files close, and at
// the commit's flushes. A write-out that fails after its statement returned fails the commit
// (TblNoteLostChanges). A crash loses what was held, as it loses the rest: the table rolls back.
// Commit:
//   1. every open writer of the transaction's tables is flushed, and each of the tables' files
//      forced to disk (three flushes a table, whatever the number of rows), which first writes out
//      what the files hold; a change lost before (TblNoteLostChanges) fails the commit here;
//   2. the master's state byte becomes 'C' and is flushed: the commit point;
//   3. each table's journal and pre-images are deleted, the directory flushed;
//   4. the master is closed and deleted, the directory flushed (kept, committed, while a journal
//      could not be deleted: a journal never outlives a master that says it committed);
//   5. each table is packed (a failed pack leaves rows marked, which the next close packs);
//   6. the tables' registry entries are let go, or their locks taken again for cursors still open.
// Rollback:
//   1. the connection's cursors on the tables close their files (its writers' shared pair once),
//      and where a locked file cannot be replaced the tables' locks go;
//   2. each pre-image is renamed over its file (index, geometry, attributes), the directory flushed,
//      the journal deleted, the directory flushed;
//   3. the master is closed and deleted, the directory flushed; the registry entries are let go,
//      or their locks taken again on the restored files, and the cursors open their files again.
// Recovery, at the next open for update of a table that has NAME.QTJ:
//   - master held by a live owner (whose lock the open outlasted): the open is refused;
//   - master says 'C': the journal and pre-images are deleted (the transaction committed);
//   - otherwise (state 'O' and no owner, or no master): the pre-images that remain are renamed over
//     their files, then the journal deleted; the master goes once none of its tables has a journal.
// What a crash leaves: before join step 4 completes, a table without journal whose files are
// unchanged (the pre-images and the temporary journal are leftovers, removed at the next open for
// update); after it and before commit step 2, journals whose master is open: rolled back; after
// commit step 2, committed: only the journals are cleaned up. Rollback's renames are repeatable,
// so a crash inside one leaves the same recovery to finish.
// Readers of other connections read the pre-images of a table whose master is not committed.
#include "table/transaction.h"

#include <cstdio>
#include <cstring>

#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
#include "table/pack.h"
#include "table/share.h"
#include "table/tablepath.h"

namespace {

const char MASTER_MAGIC[] = "QRNTXN ";  // followed by the state byte and a newline
const int32_t MASTER_STATE_OFFSET = 7;
const char JOURNAL_MAGIC[] = "QRNTXJ\n";
const int JOURNAL_MAX = 256;

struct JournalPaths {
    char Journal[TBL_MAX_PATH];
    char Temp[TBL_MAX_PATH];
    char Pre[3][TBL_MAX_PATH];   // attributes, geometry, index
    char File[3][TBL_MAX_PATH];
};

bool BuildJournalPaths(const char* directory, const char* tableName, JournalPaths* paths)
{
    return TblBuildPath(directory, tableName, TBL_JOURNAL_EXT, paths->Journal) &&
           TblBuildPath(directory, tableName, TBL_JOURNAL_TEMP_EXT, paths->Temp) &&
           TblBuildPath(directory, tableName, TBL_PRE_DBF_EXT, paths->Pre[0]) &&
           TblBuildPath(directory, tableName, TBL_PRE_QRN_EXT, paths->Pre[1]) &&
           TblBuildPath(directory, tableName, TBL_PRE_QRX_EXT, paths->Pre[2]) &&
           TblBuildPath(directory, tableName, ".DBF", paths->File[0]) &&
           TblBuildPath(directory, tableName, ".QRN", paths->File[1]) &&
           TblBuildPath(directory, tableName, ".QRX", paths->File[2]);
}

bool WriteAll(PLAT_FILE file, const char* text, size_t length)
{
    return PlatFileWrite(file, text, static_cast<uint32_t>(length));
}

// Reads up to max - 1 bytes of a file, NUL-terminated. False when it cannot be read.
bool ReadText(const char* path, char* text, int max)
{
    PLAT_FILE file = PlatFileOpen(path, PLAT_ACCESS_READ, PLAT_SHARE_READWRITE, PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
    if (file == nullptr)
        return false;
    uint32_t done = 0;
    bool ok = PlatFileRead(file, text, static_cast<uint32_t>(max - 1), &done);
    PlatFileClose(file);
    text[ok ? done : 0] = '\0';
    return ok;
}

// The master a table's journal names, as a path in directory; false without a readable journal.
bool JournalMaster(const char* directory, const JournalPaths* paths, char* master)
{
    char text[JOURNAL_MAX];
    size_t magic = sizeof JOURNAL_MAGIC - 1;
    if (!ReadText(paths->Journal, text, sizeof text) || strncmp(text, JOURNAL_MAGIC, magic) != 0)
        return false;
    char* name = text + magic;
    char* end = strchr(name, '\n');
    if (end == nullptr || end == name)
        return false;
    *end = '\0';
    int length = snprintf(master, TBL_MAX_PATH, "%s%c%s", directory, PlatPathSeparator(), name);
    return length > 0 && length < TBL_MAX_PATH;
}

enum MasterState { MASTER_MISSING, MASTER_LIVE, MASTER_OPEN, MASTER_COMMITTED };

MasterState ReadMasterState(const char* master)
{
    if (!PlatFileExists(master))
        return MASTER_MISSING;
    char text[16];
    if (ReadText(master, text, sizeof text) && strncmp(text, MASTER_MAGIC, MASTER_STATE_OFFSET) == 0 &&
        text[MASTER_STATE_OFFSET] == 'C')
        return MASTER_COMMITTED;
    // A writer's open is refused while the owner holds it.
    PLAT_FILE probe = PlatFileOpen(master, PLAT_ACCESS_READWRITE, PLAT_SHARE_READWRITE, PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
    if (probe == nullptr)
        return PlatLastFileError() == PLAT_ERR_SHARING ? MASTER_LIVE : MASTER_OPEN;
    PlatFileClose(probe);
    return MASTER_OPEN;
}

bool IsOurs(const DatabaseInfo* database, const char* master)
{
    return database->Transaction != nullptr && database->Transaction->Master[0] != '\0' &&
           strcmp(database->Transaction->Master, master) == 0;
}

void DeletePreImages(const JournalPaths* paths)
{
    for (int i = 0; i < 3; ++i)
        if (PlatFileExists(paths->Pre[i]))
            PlatFileDelete(paths->Pre[i]);  // a reader may hold one: the next open for update removes it
}

// Renames the pre-images that remain over their files, index first, then deletes the journal.
bool RestoreTable(const char* directory, const JournalPaths* paths)
{
    for (int i = 2; i >= 0; --i)
        if (PlatFileExists(paths->Pre[i]) && !PlatFileReplace(paths->Pre[i], paths->File[i]))
            return false;
    if (!PlatDirFlush(directory))
        return false;
    if (!PlatFileDelete(paths->Journal))
        return false;
    return PlatDirFlush(directory);
}

// Deletes a master none of whose tables has a journal left.
void DropMasterWhenDone(const char* directory, const char* master)
{
    char text[TBL_TXN_MAX_TABLES * (TBL_NAME_SIZE + 1) + 16];
    if (!ReadText(master, text, sizeof text))
        return;
    char* line = strchr(text, '\n');
    while (line != nullptr && line[1] != '\0') {
        char* name = line + 1;
        line = strchr(name, '\n');
        if (line == nullptr)
            break;  // a name being appended: its table has no journal yet
        *line = '\0';
        JournalPaths paths;
        if (BuildJournalPaths(directory, name, &paths) && PlatFileExists(paths.Journal))
            return;
        *line = '\n';
    }
    if (PlatFileDelete(master))
        PlatDirFlush(directory);
}

int Refuse(DatabaseInfo* database, const char* tableName, const char* why)
{
    snprintf(database->Refusal, sizeof database->Refusal, "%s: %s", tableName, why);
    return TBL_ERROR;
}

bool CreateMaster(DatabaseInfo* database, TblTransaction* txn)
{
    char name[TBL_MAX_PATH];
    if (!PlatTempFileName(database->Directory, "QTM", name, sizeof name))
        return false;
    txn->MasterFile = PlatFileOpen(name, PLAT_ACCESS_READWRITE, PLAT_SHARE_READ, PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
    char header[] = "QRNTXN O\n";
    if (txn->MasterFile == nullptr || !WriteAll(txn->MasterFile, header, sizeof header - 1) ||
        !PlatFileFlush(txn->MasterFile) || !PlatDirFlush(database->Directory)) {
        if (txn->MasterFile != nullptr)
            PlatFileClose(txn->MasterFile);
        txn->MasterFile = nullptr;
        PlatFileDelete(name);
        return false;
    }
    strcpy(txn->Master, name);
    return true;
}

// The master's base name, as the journals record it.
const char* BaseName(const char* path)
{
    const char* slash = strrchr(path, PlatPathSeparator());
    return slash != nullptr ? slash + 1 : path;
}

// Copies an open file (the cursor's own handle: the open for update denies others) to path and flushes it.
bool CopyOpenFile(PLAT_FILE from, const char* path)
{
    int64_t position = 0;
    int64_t size = 0;
    if (from == nullptr || !PlatFileSeek(from, 0, PLAT_SEEK_CUR, &position) || !PlatFileSize(from, &size) ||
        !PlatFileSeek(from, 0, PLAT_SEEK_SET, nullptr))
        return false;
    PLAT_FILE to = PlatFileOpen(path, PLAT_ACCESS_READWRITE, PLAT_SHARE_NONE, PLAT_CREATE_ALWAYS, PLAT_FLAG_NONE);
    if (to == nullptr)
        return false;
    static const uint32_t CHUNK = 65536;
    unsigned char* buffer = static_cast<unsigned char*>(PlatAlloc(CHUNK));
    bool ok = buffer != nullptr;
    for (int64_t left = size; ok && left > 0;) {
        uint32_t want = left < CHUNK ? static_cast<uint32_t>(left) : CHUNK;
        uint32_t done = 0;
        ok = PlatFileRead(from, buffer, want, &done) && done == want && PlatFileWrite(to, buffer, want);
        left -= want;
    }
    PlatFree(buffer);
    ok = ok && PlatFileFlush(to);
    ok = PlatFileClose(to) && ok;
    return PlatFileSeek(from, position, PLAT_SEEK_SET, nullptr) && ok;
}

bool WriteJournal(const TableCursor* cursor, const JournalPaths* paths, const char* master)
{
    const char* directory = cursor->Database->Directory;
    PLAT_FILE files[3] = {cursor->Dbf->File, static_cast<PLAT_FILE>(cursor->Geometry->DataFile),
                          cursor->Geometry->IndexFile};
    for (int i = 0; i < 3; ++i)
        if (!CopyOpenFile(files[i], paths->Pre[i]))
            return false;
    if (!PlatDirFlush(directory))
        return false;
    char text[JOURNAL_MAX];
    int length = snprintf(text, sizeof text, "%s%s\n", JOURNAL_MAGIC, BaseName(master));
    if (length <= 0 || length >= JOURNAL_MAX)
        return false;
    PLAT_FILE file = PlatFileOpen(paths->Temp, PLAT_ACCESS_READWRITE, PLAT_SHARE_NONE, PLAT_CREATE_ALWAYS, PLAT_FLAG_NONE);
    if (file == nullptr)
        return false;
    bool ok = WriteAll(file, text, static_cast<size_t>(length)) && PlatFileFlush(file);
    ok = PlatFileClose(file) && ok;
    return ok && PlatFileReplace(paths->Temp, paths->Journal) && PlatDirFlush(directory);
}

bool Joined(const TblTransaction* txn, const char* tableName)
{
    for (int32_t i = 0; i < txn->TableCount; ++i)
        if (PlatCompareNoCase(txn->Tables[i], tableName) == 0)
            return true;
    return false;
}

// Closes the master and forgets it with the transaction's tables; its file stays.
bool ReleaseMaster(TblTransaction* txn)
{
    bool ok = txn->MasterFile == nullptr || PlatFileClose(txn->MasterFile);
    txn->MasterFile = nullptr;
    txn->Master[0] = '\0';
    txn->TableCount = 0;
    txn->Lost = 0;
    return ok;
}

// Closes and deletes the master, the directory flushed.
bool EndMaster(DatabaseInfo* database)
{
    TblTransaction* txn = database->Transaction;
    char master[sizeof txn->Master];
    std::memcpy(master, txn->Master, sizeof master);
    bool ok = ReleaseMaster(txn);
    if (master[0] != '\0')
        ok = PlatFileDelete(master) && PlatDirFlush(database->Directory) && ok;
    return ok;
}

// Closes or reopens the files of the connection's cursors on the transaction's tables.
bool SuspendAll(DatabaseInfo* database, const char* tableName)
{
    bool ok = true;
    // Writers first write out what they hold, since the first of them to go closes their shared files.
    for (TableCursor* c = database->OpenCursors; c != nullptr; c = c->NextOpen)
        if (!c->ReadOnly && c->Dbf != nullptr && !c->Suspended &&
            (tableName != nullptr ? PlatCompareNoCase(c->TableName, tableName) == 0
                                  : Joined(database->Transaction, c->TableName)))
            ok = TblFlush(c) == TBL_OK && ok;
    for (TableCursor* c = database->OpenCursors; c != nullptr; c = c->NextOpen)
        if (c->Dbf != nullptr && !c->Suspended &&
            (tableName != nullptr ? PlatCompareNoCase(c->TableName, tableName) == 0
                                  : Joined(database->Transaction, c->TableName)))
            ok = TblSuspendCursor(c) && ok;
    return ok;
}

bool ResumeAll(DatabaseInfo* database)
{
    bool ok = true;
    for (TableCursor* c = database->OpenCursors; c != nullptr; c = c->NextOpen)
        if (c->Suspended)
            ok = TblResumeCursor(c) && ok;
    return ok;
}

// Lets go the tables the transaction held. The lock of a table that cursors still hold is taken
// again, on the files a rollback or the pack may have replaced.
void EndHolds(DatabaseInfo* database)
{
    for (int32_t i = 0; i < TBL_SHARES_MAX; ++i) {
        TblShare* share = &database->Shares[i];
        if (!share->Held)
            continue;
        share->Held = 0;
        if (share->Users <= 0) {
            PlatTableLockRelease(share->Lock);
            memset(share, 0, sizeof *share);
            continue;
        }
        int mode = share->Writers > 0 ? PLAT_LOCK_WRITE : PLAT_LOCK_READ;
        PlatTableLockRelease(share->Lock);
        share->Lock = nullptr;
        PlatTableLockTake(share->Path, mode, TblShareWait(database), &share->Lock);
        share->Version++;  // readers of the connection read the files again
    }
}

// Where the system refuses to replace a locked file, the held tables' locks go before the renames.
void DropLocksForReplace(DatabaseInfo* database)
{
    if (PlatTableLockAllowsReplace())
        return;
    for (int32_t i = 0; i < TBL_SHARES_MAX; ++i)
        if (database->Shares[i].Held) {
            PlatTableLockRelease(database->Shares[i].Lock);
            database->Shares[i].Lock = nullptr;
        }
}

// Forces a table's three files to disk: through the connection's writer when it has one open
// (whose open denies any other), else through opens of their own.
bool ForceTable(DatabaseInfo* database, const char* tableName)
{
    for (TableCursor* c = database->OpenCursors; c != nullptr; c = c->NextOpen)
        if (!c->ReadOnly && c->Dbf != nullptr && !c->Suspended && PlatCompareNoCase(c->TableName, tableName) == 0) {
            PLAT_FILE files[3] = {c->Dbf->File, static_cast<PLAT_FILE>(c->Geometry->DataFile), c->Geometry->IndexFile};
            bool ok = TblFlush(c) == TBL_OK;
            for (PLAT_FILE file : files)
                ok = file != nullptr && PlatFileFlush(file) && ok;
            return ok;
        }
    JournalPaths paths;
    if (!BuildJournalPaths(database->Directory, tableName, &paths))
        return false;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        PLAT_FILE file = PlatFileOpen(paths.File[i], PLAT_ACCESS_READ, PLAT_SHARE_READWRITE, PLAT_OPEN_EXISTING,
                                      PLAT_FLAG_NONE);
        ok = file != nullptr && PlatFileFlush(file);
        if (file != nullptr)
            ok = PlatFileClose(file) && ok;
    }
    return ok;
}

// Packs a committed table's marked rows through an open for update of its own.
void PackTable(DatabaseInfo* database, const char* tableName)
{
    SuspendAll(database, tableName);
    TableCursor* cursor = TblOpenTable(database, tableName, 0);
    if (cursor != nullptr)
        TblCloseTable(cursor);
    ResumeAll(database);
}

}  // namespace

int TblSetManualCommit(DatabaseInfo* database, bool on)
{
    if (database == nullptr)
        return TBL_ERROR;
    if (on) {
        if (database->Transaction == nullptr)
            database->Transaction = static_cast<TblTransaction*>(PlatAlloc(sizeof(TblTransaction)));
        return database->Transaction != nullptr ? TBL_OK : TBL_ERROR;
    }
    if (database->Transaction == nullptr)
        return TBL_OK;
    if (TblCommit(database) != TBL_OK)
        return TBL_ERROR;
    PlatFree(database->Transaction);
    database->Transaction = nullptr;
    return TBL_OK;
}

bool TblTransactionOpen(const DatabaseInfo* database)
{
    return database != nullptr && database->Transaction != nullptr && database->Transaction->TableCount > 0;
}

int TblCommit(DatabaseInfo* database)
{
    if (!TblTransactionOpen(database))
        return TBL_OK;
    TblTransaction* txn = database->Transaction;
    bool flushed = !txn->Lost;
    for (int32_t i = 0; i < txn->TableCount; ++i)
        flushed = ForceTable(database, txn->Tables[i]) && flushed;
    char committed = 'C';
    if (!flushed || !PlatFileSeek(txn->MasterFile, MASTER_STATE_OFFSET, PLAT_SEEK_SET, nullptr) ||
        !PlatFileWrite(txn->MasterFile, &committed, 1) || !PlatFileFlush(txn->MasterFile)) {
        TblRollback(database);
        return TBL_ERROR;
    }
    // Committed: what follows only cleans up, and recovery does it again after a crash.
    char tables[TBL_TXN_MAX_TABLES][TBL_NAME_SIZE];
    int32_t count = txn->TableCount;
    memcpy(tables, txn->Tables, sizeof tables);
    bool journalsGone = true;
    for (int32_t i = 0; i < count; ++i) {
        JournalPaths paths;
        bool gone = BuildJournalPaths(database->Directory, tables[i], &paths) && PlatFileDelete(paths.Journal);
        if (gone)
            DeletePreImages(&paths);
        journalsGone = journalsGone && gone;
    }
    journalsGone = PlatDirFlush(database->Directory) && journalsGone;
    if (journalsGone) {
        EndMaster(database);
    } else {
        // A journal that stays needs its master to say the transaction committed: the master is
        // only let go, and the next open of that table removes the journal.
        ReleaseMaster(txn);
    }
    for (TableCursor* c = database->OpenCursors; c != nullptr; c = c->NextOpen)
        TblDeferSyncInTransaction(c);
    for (int32_t i = 0; i < count; ++i)
        PackTable(database, tables[i]);
    EndHolds(database);
    return TBL_OK;
}

int TblRollback(DatabaseInfo* database)
{
    if (!TblTransactionOpen(database))
        return TBL_OK;
    TblTransaction* txn = database->Transaction;
    bool ok = SuspendAll(database, nullptr);
    DropLocksForReplace(database);
    for (int32_t i = 0; i < txn->TableCount; ++i) {
        JournalPaths paths;
        ok = BuildJournalPaths(database->Directory, txn->Tables[i], &paths) &&
             RestoreTable(database->Directory, &paths) && ok;
    }
    if (ok) {
        ok = EndMaster(database);
    } else {
        // The journals stay for the next open to finish; the master, released, says no one owns them.
        ReleaseMaster(txn);
    }
    EndHolds(database);
    return ResumeAll(database) && ok ? TBL_OK : TBL_ERROR;
}

int TblJoinTransaction(TableCursor* cursor)
{
    DatabaseInfo* database = cursor->Database;
    TblTransaction* txn = database != nullptr ? database->Transaction : nullptr;
    if (txn == nullptr || Joined(txn, cursor->TableName))
        return TBL_OK;
    if (txn->TableCount >= TBL_TXN_MAX_TABLES)
        return Refuse(database, cursor->TableName, "too many tables in one transaction");
    JournalPaths paths;
    if (!BuildJournalPaths(database->Directory, cursor->TableName, &paths))
        return TBL_ERROR;
    if (txn->Master[0] == '\0' && !CreateMaster(database, txn))
        return TBL_ERROR;
    char line[TBL_NAME_SIZE + 1];
    int length = snprintf(line, sizeof line, "%s\n", cursor->TableName);
    if (!PlatFileSeek(txn->MasterFile, 0, PLAT_SEEK_END, nullptr) ||
        !WriteAll(txn->MasterFile, line, static_cast<size_t>(length)) || !PlatFileFlush(txn->MasterFile))
        return TBL_ERROR;
    if (!WriteJournal(cursor, &paths, txn->Master)) {
        PlatFileDelete(paths.Temp);
        DeletePreImages(&paths);
        if (txn->TableCount == 0)
            EndMaster(database);
        return TBL_ERROR;
    }
    strcpy(txn->Tables[txn->TableCount++], cursor->TableName);
    database->Shares[cursor->Share].Held = 1;  // other connections wait for the table until the end
    TblDeferSyncInTransaction(cursor);
    return TBL_OK;
}

void TblDeferSyncInTransaction(TableCursor* cursor)
{
    int32_t defer = !cursor->ReadOnly && TblHeldByTransaction(cursor) ? 1 : 0;
    // Holding stops only after the commit's flushes, which wrote everything out; a loss found
    // earlier stays with the files until they are closed (their writes and flushes fail).
    uint32_t held = defer ? TBL_HELD_BYTES : 0;
    if (cursor->Dbf != nullptr) {
        cursor->Dbf->DeferSync = defer;
        if (!cursor->ReadOnly)
            DbfHoldWrites(cursor->Dbf, held);
    }
    if (cursor->Geometry != nullptr) {
        cursor->Geometry->DeferSync = defer;
        if (!cursor->ReadOnly)
            QrnHoldWrites(cursor->Geometry, held);
    }
}

bool TblWriteOutHeld(DatabaseInfo* database, int32_t shareIndex)
{
    if (database == nullptr || shareIndex < 0 || shareIndex >= TBL_SHARES_MAX)
        return true;
    TblShare* share = &database->Shares[shareIndex];
    bool ok = share->Dbf == nullptr || DbfWriteHeld(share->Dbf) == DBF_OK;
    ok = (share->Geometry == nullptr || QrnWriteHeld(share->Geometry)) && ok;
    if (!ok)
        TblNoteLostChanges(database);
    return ok;
}

void TblNoteLostChanges(DatabaseInfo* database)
{
    if (database != nullptr && database->Transaction != nullptr && database->Transaction->TableCount > 0)
        database->Transaction->Lost = 1;
}

bool TblHeldByTransaction(const TableCursor* cursor)
{
    return cursor->Database != nullptr && cursor->Database->Transaction != nullptr &&
           Joined(cursor->Database->Transaction, cursor->TableName);
}

int TblRecoverJournal(DatabaseInfo* database, const char* tableName)
{
    JournalPaths paths;
    if (!BuildJournalPaths(database->Directory, tableName, &paths))
        return TBL_ERROR;
    if (!PlatFileExists(paths.Journal))
        return TBL_OK;
    char master[TBL_MAX_PATH];
    if (!JournalMaster(database->Directory, &paths, master))
        return Refuse(database, tableName, "its transaction journal cannot be read");
    if (IsOurs(database, master))
        return TBL_OK;
    switch (ReadMasterState(master)) {
    case MASTER_LIVE:
        return Refuse(database, tableName, "in a transaction of another connection");
    case MASTER_COMMITTED:
        if (!PlatFileDelete(paths.Journal) || !PlatDirFlush(database->Directory))
            return Refuse(database, tableName, "its committed journal cannot be removed");
        DeletePreImages(&paths);
        break;
    default:
        if (!RestoreTable(database->Directory, &paths))
            return Refuse(database, tableName, "its unfinished transaction cannot be rolled back");
        break;
    }
    if (PlatFileExists(master))
        DropMasterWhenDone(database->Directory, master);
    return TBL_OK;
}

void TblDropJournalLeftovers(DatabaseInfo* database, const char* tableName)
{
    JournalPaths paths;
    if (BuildJournalPaths(database->Directory, tableName, &paths) && !PlatFileExists(paths.Journal)) {
        if (PlatFileExists(paths.Temp))
            PlatFileDelete(paths.Temp);
        DeletePreImages(&paths);
    }
    // Masters whose owner ended before or after its tables' journals existed.
    char pattern[TBL_MAX_PATH];
    char name[TBL_MAX_PATH];
    int length = snprintf(pattern, sizeof pattern, "%s%cQTM*.TMP", database->Directory, PlatPathSeparator());
    if (length <= 0 || length >= TBL_MAX_PATH)
        return;
    PLAT_FIND find = PlatFindFirst(pattern, name, sizeof name);
    if (find == nullptr)
        return;
    char masters[8][TBL_MAX_PATH];
    int count = 0;
    do {
        length = snprintf(masters[count], TBL_MAX_PATH, "%s%c%s", database->Directory, PlatPathSeparator(), name);
        if (length > 0 && length < TBL_MAX_PATH && !IsOurs(database, masters[count]))
            ++count;
    } while (count < 8 && PlatFindNext(find, name, sizeof name));
    PlatFindClose(find);
    for (int i = 0; i < count; ++i)
        if (ReadMasterState(masters[i]) != MASTER_LIVE)
            DropMasterWhenDone(database->Directory, masters[i]);
}

bool TblReadPreImages(DatabaseInfo* database, const char* tableName, TblPackPaths* paths)
{
    JournalPaths journal;
    char master[TBL_MAX_PATH];
    if (!BuildJournalPaths(database->Directory, tableName, &journal) || !PlatFileExists(journal.Journal) ||
        !JournalMaster(database->Directory, &journal, master) || IsOurs(database, master) ||
        ReadMasterState(master) == MASTER_COMMITTED)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!PlatFileExists(journal.Pre[i]))
            return false;
    strcpy(paths->Dbf, journal.Pre[0]);
    strcpy(paths->Qrn, journal.Pre[1]);
    strcpy(paths->Qrx, journal.Pre[2]);
    return true;
}
