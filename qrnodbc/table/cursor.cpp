// Opening and closing a table, scanning its rows, and flushing its changes.
//
// Write order of a flush, which commits an INSERT: three flushes, one per file, in this order.
//  1. The geometry main file (record, then header): the row's geometry is on disk before any
//     file counts it.
//  2. The geometry index (entry, then header): the index reaches the record before the attribute
//     file counts the row.
//  3. The attribute file (record, then header): its count commits the row, and the statement
//     returns only after this flush.
// Within one flush the writes are not ordered, so a power cut can keep a header without its
// record. The next open for update makes every such state safe without a flush in between: the
// geometry ahead of the attribute count is dropped, and an attribute header that counts a record
// never written is lowered (that row was not acknowledged).
// A DELETE flushes the attribute header's incomplete-change flag before any row is marked. With
// the flag on disk, marks may reach either file in any order: the next open for update brings the
// geometry marks in line with the attribute file's and packs, which takes the length of a marked
// geometry record from where the next one starts.
// Inside a transaction flushes force nothing, and the files hold appends in memory until the
// commit writes them out (table/transaction.cpp): the pre-images, not this order, protect the table.
#include <cstring>

#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
#include "table/create.h"
#include "table/pack.h"
#include "table/repair.h"
#include "table/share.h"
#include "table/table.h"
#include "table/tablepath.h"
#include "table/transaction.h"

namespace {

const int16_t SQLTYPE_BIT = -7;
const int16_t SQLTYPE_CHAR = 1;
const int16_t SQLTYPE_DOUBLE = 8;

// Describes dBASE field k as a column; false for a failing query or a type
// the layer does not know.
bool DescribeField(DbfFileInfo* dbf, uint16_t field, ColumnInfo* column)
{
    char name[12];
    char type = 0;
    uint8_t length = 0;
    uint8_t decimals = 0;
    if (DbfGetFieldName(dbf, field, name) != DBF_OK || DbfGetFieldType(dbf, field, &type) != DBF_OK)
        return false;
    switch (type) {
    case 'C':
        if (DbfGetFieldLength(dbf, field, &length) != DBF_OK)
            return false;
        TblSetColumnInfo(column, name, SQLTYPE_CHAR, length, 0, 1, 0);
        return true;
    case 'D':
        TblSetColumnInfo(column, name, SQLTYPE_CHAR, 10, 0, 1, 0);
        return true;
    case 'F':
    case 'N':
        if (DbfGetFieldDecimals(dbf, field, &decimals) != DBF_OK)
            return false;
        TblSetColumnInfo(column, name, SQLTYPE_DOUBLE, 15, decimals, 1, 0);
        return true;
    case 'L':
        TblSetColumnInfo(column, name, SQLTYPE_BIT, 1, 0, 1, 0);
        return true;
    case 'M':
        TblSetColumnInfo(column, name, SQLTYPE_CHAR, 1, 0, 1, 0);
        return true;
    default:
        return false;
    }
}

}  // namespace

void TblSetColumnInfo(ColumnInfo* column, const char* name, int16_t sqlType, int32_t precision, int16_t scale,
                      int16_t nullable, int32_t rowIdentifier)
{
    size_t length = strnlen(name, sizeof(column->ColumnName) - 1);
    memcpy(column->ColumnName, name, length);
    column->ColumnName[length] = '\0';
    column->SqlType = sqlType;
    column->Precision = precision;
    column->Scale = scale;
    column->Nullable = nullable;
    column->RowIdentifier = rowIdentifier;
}

namespace {

// The file to read for one file of a table: its pack's copy while that remains (the marker
// says the copies are complete), else the file itself.
const char* ReadPath(bool packed, const char* copy, const char* file)
{
    return packed && PlatFileExists(copy) ? copy : file;
}

// Opens both files. A reader of a table whose pack has its marker reads the packed state: each
// copy not yet renamed, else the file it was renamed over. A reader's geometry is read only when
// a record is asked for: SQL needs the counts and the sharing, not the index.
bool OpenFiles(const TblPackPaths* paths, int readOnly, bool packed, DbfFileInfo** dbf, QrnFileInfo** geometry)
{
    *dbf = nullptr;
    *geometry = nullptr;
    // The files share writing: the table's lock keeps other connections out, and the connection's
    // own readers and writers of the table must not refuse each other.
    const char* dbfPath = ReadPath(packed, paths->CopyDbf, paths->Dbf);
    if (DbfOpen(dbfPath, readOnly, 0, 1, dbf) != DBF_OK &&
        (dbfPath == paths->Dbf || DbfOpen(paths->Dbf, readOnly, 0, 1, dbf) != DBF_OK))
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        *geometry = QrnAlloc(ReadPath(packed && attempt == 0, paths->CopyQrn, paths->Qrn));
        if (*geometry != nullptr)
            (*geometry)->ShareWrite = 1;
        if (*geometry != nullptr && QrnSetIndexFileName(*geometry, ReadPath(packed && attempt == 0, paths->CopyQrx, paths->Qrx)) &&
            QrnOpen(*geometry, readOnly ? QRN_OPEN_READ_LAZY : QRN_OPEN_UPDATE))
            return true;
        QrnFree(*geometry);
        *geometry = nullptr;
        if (!packed)
            break;
    }
    DbfClose(*dbf);
    *dbf = nullptr;
    return false;
}

}  // namespace

namespace {

// For a reader: 1 when the table has a pack marker that matches its files, 0 when it has none
// (also when the pack finished while it was looked at), -1 when the marker does not match.
int PackState(const TblPackPaths* paths)
{
    if (!PlatFileExists(paths->Marker))
        return 0;
    if (TblPackMatchesMarker(paths))
        return 1;
    return PlatFileExists(paths->Marker) ? -1 : 0;
}

// A reader's files. A pack that starts its renames while the files are opened may have mixed its
// two states: the open is made again, reading the packed state. A marker that does not match the
// files is refused as the open for update refuses it.
bool OpenReaderFiles(const TblPackPaths* paths, DbfFileInfo** dbf, QrnFileInfo** geometry)
{
    int marked = PackState(paths);
    if (marked < 0 || !OpenFiles(paths, 1, marked > 0, dbf, geometry))
        return false;
    if (marked == 0 && PlatFileExists(paths->Marker)) {
        DbfClose(*dbf);
        QrnFree(*geometry);
        marked = PackState(paths);
        if (marked < 0 || !OpenFiles(paths, 1, marked > 0, dbf, geometry))
            return false;
    }
    return true;
}

// Finishes an interrupted pack before the first writer of the connection opens the files. Where a
// held lock refuses the renames, the lock is let go for them and taken again.
bool RecoverPack(DatabaseInfo* database, int32_t shareIndex, const char* tableName, const TblPackPaths* paths)
{
    TblShare* share = &database->Shares[shareIndex];
    if (PlatTableLockAllowsReplace() || share->Users > 1 || !PlatFileExists(paths->Marker))
        return TblRecoverPackBeforeOpen(database, tableName, paths) == TBL_OK;
    PlatTableLockRelease(share->Lock);
    share->Lock = nullptr;
    bool recovered = TblRecoverPackBeforeOpen(database, tableName, paths) == TBL_OK;
    return PlatTableLockTake(paths->Dbf, PLAT_LOCK_WRITE, TblShareWait(database), &share->Lock) == PLAT_ERR_NONE &&
           recovered;
}

// TblOpenTable; with report (for update only), the explicit repair's open.
TableCursor* OpenTable(DatabaseInfo* database, const char* tableName, int readOnly, TblRepairReport* report)
{
    TblPackPaths paths;
    if (database == nullptr)
        return nullptr;
    database->LockTimedOut = 0;
    if (!TblBuildPackPaths(database->Directory, tableName, &paths))
        return nullptr;
    readOnly = readOnly ? 1 : 0;
    if (!readOnly)
        database->Refusal[0] = '\0';
    // A table in another connection's transaction that has not committed is read from its
    // pre-images, under a lock of their own: readers do not wait for the transaction's end.
    TblPackPaths preImages = paths;
    bool fromPreImages = readOnly && TblReadPreImages(database, tableName, &preImages);
    int32_t shareIndex = TblShareEnter(database, fromPreImages ? preImages.Dbf : paths.Dbf, tableName, readOnly);
    DbfFileInfo* preDbf = nullptr;
    QrnFileInfo* preGeometry = nullptr;
    if (fromPreImages && (shareIndex < 0 || !OpenFiles(&preImages, 1, false, &preDbf, &preGeometry))) {
        // The transaction ended meanwhile: the table's own files are the last committed state.
        TblShareLeave(database, shareIndex, 1);
        fromPreImages = false;
        shareIndex = TblShareEnter(database, paths.Dbf, tableName, readOnly);
    }
    if (shareIndex < 0)
        return nullptr;
    TblShare* share = &database->Shares[shareIndex];
    // The connection's writers share one pair of files, opened and repaired by the first of them.
    bool firstWriter = !readOnly && share->Writers == 1;
    DbfFileInfo* dbf = nullptr;
    QrnFileInfo* geometry = nullptr;
    bool opened;
    if (fromPreImages)
        opened = (dbf = preDbf) != nullptr && (geometry = preGeometry) != nullptr;
    else if (readOnly)
        opened = TblWriteOutHeld(database, shareIndex) && OpenReaderFiles(&paths, &dbf, &geometry);
    else if (!firstWriter)
        opened = (dbf = share->Dbf) != nullptr && (geometry = share->Geometry) != nullptr;
    else
        opened = TblRecoverJournal(database, tableName) == TBL_OK && RecoverPack(database, shareIndex, tableName, &paths) &&
                 OpenFiles(&paths, 0, false, &dbf, &geometry);
    if (!opened) {
        TblShareLeave(database, shareIndex, readOnly);
        return nullptr;
    }
    uint16_t numFields = 0;
    DbfGetFieldCount(dbf, &numFields);

    size_t numColumns = static_cast<size_t>(numFields) + 1;
    TableCursor* cursor = static_cast<TableCursor*>(PlatAlloc(sizeof(TableCursor) + numColumns * sizeof(ColumnInfo)));
    bool ownsFiles = readOnly || firstWriter;
    if (cursor == nullptr) {
        if (ownsFiles) {
            DbfClose(dbf);
            QrnFree(geometry);
        }
        TblShareLeave(database, shareIndex, readOnly);
        return nullptr;
    }
    strcpy(cursor->TableName, tableName);
    cursor->NumColumns = static_cast<uint16_t>(numColumns);
    cursor->Columns = reinterpret_cast<ColumnInfo*>(cursor + 1);
    cursor->Directory = database->Directory;
    cursor->Dbf = dbf;
    cursor->BeforeFirst = 1;
    cursor->Geometry = geometry;
    cursor->NumVirtualColumns = 1;
    cursor->Database = database;
    cursor->ReadOnly = readOnly;
    cursor->Share = shareIndex;
    cursor->SeenVersion = share->Version;

    bool ok = true;
    TblSetColumnInfo(&cursor->Columns[0], "FeatureId", SQLTYPE_DOUBLE, 15, 0, 1, 1);
    for (uint16_t field = 1; field <= numFields && ok; ++field)
        ok = DescribeField(dbf, field, &cursor->Columns[field]);
    if (ok && firstWriter) {
        // The repair decides before it writes; the files are held for update now, so no other
        // writer's pack is under way and copies without a marker are leftovers, as are the
        // temporary files of a CREATE TABLE of this name.
        ok = TblRepairAtOpen(cursor, report) == TBL_OK && TblDropPackLeftovers(&paths) == TBL_OK &&
             TblDropCreateLeftovers(database->Directory, tableName) == TBL_OK;
        if (ok)
            TblDropJournalLeftovers(database, tableName);
        // A pack owed now (a pack that failed for want of room, or one a crash cut short) is
        // told to the caller with the room it needs; the close tries it again. A pack this
        // connection put off until its last statement lets the table go is not owed that way, nor
        // are rows a transaction deleted: its end packs them.
        int64_t packBytes = 0;
        if (ok && !share->PackPending && !TblHeldByTransaction(cursor) &&
            (DbfIsIncomplete(dbf) || geometry->PackPending) &&
            TblPackSize(cursor, &packBytes) == TBL_OK) {
            database->PacksOwed++;
            database->PackOwedBytes = packBytes;
        }
    }
    if (!ok) {
        if (ownsFiles) {
            DbfClose(dbf);
            QrnFree(geometry);
        }
        PlatFree(cursor);
        TblShareLeave(database, shareIndex, readOnly);
        return nullptr;
    }
    cursor->NextOpen = database->OpenCursors;
    database->OpenCursors = cursor;
    TblDeferSyncInTransaction(cursor);
    if (firstWriter) {
        share->Dbf = dbf;
        share->Geometry = geometry;
    }
    return cursor;
}

}  // namespace

TableCursor* TblOpenTable(DatabaseInfo* database, const char* tableName, int readOnly)
{
    return OpenTable(database, tableName, readOnly, nullptr);
}

int TblRepairTable(DatabaseInfo* database, const char* tableName, TblRepairReport* report)
{
    TblRepairReport found = {};
    TableCursor* cursor = OpenTable(database, tableName, 0, &found);
    if (report != nullptr)
        *report = found;
    return cursor != nullptr && TblCloseTable(cursor) == TBL_OK ? TBL_OK : TBL_ERROR;
}

int TblCloseTable(TableCursor* cursor)
{
    if (cursor == nullptr)
        return TBL_OK;
    if (cursor->Dbf == nullptr && !cursor->Suspended) {
        int created = TblFinishCreate(cursor);
        PlatFree(cursor);
        return created;
    }
    DatabaseInfo* database = cursor->Database;
    for (TableCursor** link = &database->OpenCursors; *link != nullptr; link = &(*link)->NextOpen)
        if (*link == cursor) {
            *link = cursor->NextOpen;
            break;
        }
    if (cursor->Suspended) {
        // Its files are closed already (they failed to open again after a transaction ended).
        TblShareLeave(database, cursor->Share, cursor->ReadOnly);
        PlatFree(cursor->DeleteBits);
        PlatFree(cursor);
        return TBL_OK;
    }
    TblShare* share = &database->Shares[cursor->Share];
    bool lastUser = share->Users == 1;
    bool closesFiles = cursor->ReadOnly || share->Writers == 1;
    int result = TBL_OK;
    bool packing = false;
    TblPackPaths paths;
    if (!cursor->ReadOnly && TblHeldByTransaction(cursor)) {
        // The transaction's end packs: until then deleted rows stay marked in place.
        if (TblFlush(cursor) != TBL_OK)
            result = TBL_NOT_COMMITTED;
    } else if (!cursor->ReadOnly && !lastUser) {
        // Other cursors of the connection still hold the table: the changes are committed in
        // place, and the pack waits for the last of them to let the table go.
        if (TblFlush(cursor) != TBL_OK)
            result = TBL_NOT_COMMITTED;
        if (cursor->Dbf->DeletePending || cursor->Geometry->PackPending || DbfIsIncomplete(cursor->Dbf))
            share->PackPending = 1;
    } else if (!cursor->ReadOnly) {
        bool pending = cursor->Dbf->DeletePending || cursor->Geometry->PackPending || DbfIsIncomplete(cursor->Dbf);
        if (cursor->DeletesPending) {
            // Deletes not yet flushed: the pack's copies, on disk before the renames, commit them
            // and everything else pending. Marking and flushing both files in place is needed
            // only when the pack fails.
            packing = TblMarkDeletedRows(cursor) == TBL_OK && DbfWriteBack(cursor->Dbf) == DBF_OK &&
                      TblBuildPackPaths(cursor->Directory, cursor->TableName, &paths) && TblWritePack(cursor, &paths);
            if (!packing)
                result = TblFlush(cursor) == TBL_OK ? TBL_ERROR : TBL_NOT_COMMITTED;
        } else if (TblFlush(cursor) != TBL_OK) {
            result = TBL_NOT_COMMITTED;
        } else if (pending) {
            packing = TblBuildPackPaths(cursor->Directory, cursor->TableName, &paths) && TblWritePack(cursor, &paths);
            if (!packing)
                result = TBL_ERROR;  // the rows stay marked; the next open for update packs again
        }
    }
    if (closesFiles) {
        // A failed header rewrite of either file is a failed close too.
        if (QrnIsOpen(cursor->Geometry) && !QrnClose(cursor->Geometry))
            result = result == TBL_OK ? TBL_ERROR : result;
        QrnFree(cursor->Geometry);
        // Once its copy is complete, the attribute file is replaced: its header needs no rewrite.
        if ((packing ? DbfCloseReplaced(cursor->Dbf) : DbfClose(cursor->Dbf)) != DBF_OK)
            result = result == TBL_OK ? TBL_ERROR : result;
        if (!cursor->ReadOnly) {
            share->Dbf = nullptr;
            share->Geometry = nullptr;
        }
    }
    // The statement that made the changes has returned: what failed to reach the files now
    // fails the commit.
    if (result != TBL_OK && !cursor->ReadOnly && TblHeldByTransaction(cursor))
        TblNoteLostChanges(database);
    if (!cursor->ReadOnly)
        share->Version++;
    // The last cursor's close packs the rows that others' closes left: an open for update finds
    // them marked and its close packs them, the lock still held.
    bool packLater = lastUser && share->PackPending && !packing;
    int32_t shareIndex = cursor->Share;
    int readOnly = cursor->ReadOnly;
    char tableName[TBL_NAME_SIZE];
    memcpy(tableName, cursor->TableName, sizeof tableName);
    if (packLater)
        share->Users++;  // keeps the entry, and its write lock, for the pack's own open
    // The files are closed before the renames, which Windows refuses over open files; where the
    // system allows it the lock stays until the renames are done, so that no reader meets them.
    bool leaveFirst = !PlatTableLockAllowsReplace();
    if (leaveFirst && packing && share->Held) {
        PlatTableLockRelease(share->Lock);  // a transaction's hold keeps the entry, not this lock
        share->Lock = nullptr;
    }
    if (leaveFirst)
        TblShareLeave(database, shareIndex, readOnly);
    if (packing && !TblFinishPack(cursor->Directory, &paths))
        result = result == TBL_OK ? TBL_ERROR : result;  // the marker has the next open finish it
    if (!leaveFirst)
        TblShareLeave(database, shareIndex, readOnly);
    PlatFree(cursor->DeleteBits);
    if (result != TBL_OK)
        database->CloseFailures++;
    PlatFree(cursor);
    if (packLater) {
        share->PackPending = 0;
        TableCursor* packer = OpenTable(database, tableName, 0, nullptr);
        TblShareLeave(database, shareIndex, 1);  // the place kept for the pack's open
        if (packer == nullptr || TblCloseTable(packer) != TBL_OK) {
            if (packer == nullptr)
                database->CloseFailures++;
            result = result == TBL_OK ? TBL_ERROR : result;
        }
    }
    return result;
}

int TblRefresh(TableCursor* cursor)
{
    if (cursor == nullptr || cursor->Dbf == nullptr || !cursor->ReadOnly)
        return TBL_OK;
    TblShare* share = &cursor->Database->Shares[cursor->Share];
    if (cursor->SeenVersion == share->Version)
        return TBL_OK;
    TblPackPaths paths;
    DbfFileInfo* dbf = nullptr;
    QrnFileInfo* geometry = nullptr;
    if (!TblBuildPackPaths(cursor->Directory, cursor->TableName, &paths) ||
        !TblWriteOutHeld(cursor->Database, cursor->Share) || !OpenReaderFiles(&paths, &dbf, &geometry))
        return TBL_ERROR;
    DbfClose(cursor->Dbf);
    QrnFree(cursor->Geometry);
    cursor->Dbf = dbf;
    cursor->Geometry = geometry;
    cursor->BeforeFirst = 1;
    cursor->SeenVersion = share->Version;
    return TBL_OK;
}

int TblRewind(TableCursor* cursor)
{
    cursor->BeforeFirst = 1;
    return TBL_OK;
}

int TblSortByColumn(TableCursor* cursor, uint16_t column, int descending)
{
    if (column >= cursor->NumColumns)
        return TBL_ERROR;
    if (column < cursor->NumVirtualColumns)
        return TBL_OK;  // file order is FeatureId order
    uint16_t field = static_cast<uint16_t>(column - cursor->NumVirtualColumns + 1);
    uint64_t memory = DbfSortMemory(cursor->Database ? static_cast<uint64_t>(cursor->Database->SortMemory) : 0);
    if (DbfSortWithin(cursor->Dbf, field, descending ? 1 : 0, memory) != DBF_OK)
        return TBL_ERROR;
    cursor->BeforeFirst = 1;
    return TBL_OK;
}

int TblFetchNext(TableCursor* cursor)
{
    DbfFileInfo* dbf = cursor->Dbf;
    int result = cursor->BeforeFirst ? DbfFirstRecord(dbf) : DbfNextRecord(dbf);
    // Rows deleted but not marked yet are skipped as marked ones are.
    while (result == DBF_OK && TblIsDeleteNoted(cursor, DbfCurrentRecordNumber(dbf)))
        result = DbfNextRecord(dbf);
    if (result == DBF_NO_RECORD)
        return TBL_END;
    if (result != DBF_OK)
        return TBL_ERROR;
    cursor->Geometry->CurrentRecNum = DbfCurrentRecordNumber(dbf);
    cursor->BeforeFirst = 0;
    return TBL_OK;
}

int TblFlush(TableCursor* cursor)
{
    if (cursor == nullptr || cursor->Dbf == nullptr || cursor->Geometry == nullptr)
        return TBL_ERROR;
    // The geometry is on disk before the attribute header counts its row: a crash in between
    // leaves the geometry ahead, which the next open for update drops. The geometry of the rows
    // deleted since the last flush is marked here, in one pass over the index.
    if (cursor->DeletesPending) {
        // The attribute marks, which decide, reach the file before the geometry's.
        if (TblMarkDeletedRows(cursor) != TBL_OK || DbfWriteBack(cursor->Dbf) != DBF_OK ||
            !QrnMarkDeleted(cursor->Geometry, cursor->DeleteBits, static_cast<int32_t>(cursor->DeleteBitsCount)))
            return TBL_ERROR;
        memset(cursor->DeleteBits, 0, static_cast<size_t>(cursor->DeleteBitsCount) / 8 + 1);
        cursor->DeletesPending = 0;
    }
    // Readers of the connection opened before this commit read the table again before they run.
    if (!cursor->ReadOnly && cursor->Database != nullptr && cursor->Share >= 0)
        cursor->Database->Shares[cursor->Share].Version++;
    if (!QrnFlush(cursor->Geometry) || DbfFlush(cursor->Dbf) != DBF_OK)
        return TBL_ERROR;
    cursor->InsertPending = 0;
    return TBL_OK;
}

bool TblSuspendCursor(TableCursor* cursor)
{
    // The connection's writers share one pair of files: the first of them to go closes it.
    TblShare* share = &cursor->Database->Shares[cursor->Share];
    bool ownsFiles = cursor->ReadOnly || share->Dbf != nullptr;
    bool ok = true;
    if (ownsFiles) {
        ok = cursor->ReadOnly || TblFlush(cursor) == TBL_OK;
        if (QrnIsOpen(cursor->Geometry) && !QrnClose(cursor->Geometry))
            ok = false;
        QrnFree(cursor->Geometry);
        if (DbfClose(cursor->Dbf) != DBF_OK)
            ok = false;
    }
    if (!cursor->ReadOnly) {
        share->Dbf = nullptr;
        share->Geometry = nullptr;
    }
    cursor->Geometry = nullptr;
    cursor->Dbf = nullptr;
    cursor->Suspended = 1;
    TblAbandonDeletes(cursor);
    cursor->InsertPending = 0;
    return ok;
}

bool TblResumeCursor(TableCursor* cursor)
{
    TblShare* share = &cursor->Database->Shares[cursor->Share];
    if (!cursor->ReadOnly && share->Dbf != nullptr) {
        cursor->Dbf = share->Dbf;
        cursor->Geometry = share->Geometry;
    } else {
        TblPackPaths paths;
        if (!TblBuildPackPaths(cursor->Directory, cursor->TableName, &paths) ||
            !OpenFiles(&paths, cursor->ReadOnly, false, &cursor->Dbf, &cursor->Geometry))
            return false;
        if (!cursor->ReadOnly) {
            share->Dbf = cursor->Dbf;
            share->Geometry = cursor->Geometry;
        }
    }
    cursor->Suspended = 0;
    cursor->BeforeFirst = 1;
    cursor->SeenVersion = share->Version;
    TblDeferSyncInTransaction(cursor);
    return true;
}
