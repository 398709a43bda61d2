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
#include <cstring>

#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
#include "table/create.h"
#include "table/pack.h"
#include "table/repair.h"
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
    const char* dbfPath = ReadPath(packed, paths->CopyDbf, paths->Dbf);
    if (DbfOpen(dbfPath, readOnly, 0, 0, dbf) != DBF_OK &&
        (dbfPath == paths->Dbf || DbfOpen(paths->Dbf, readOnly, 0, 0, dbf) != DBF_OK))
        return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        *geometry = QrnAlloc(ReadPath(packed && attempt == 0, paths->CopyQrn, paths->Qrn));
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

TableCursor* NewCursor(DatabaseInfo* database, const char* tableName, int readOnly, DbfFileInfo* dbf,
                       QrnFileInfo* geometry, TblRepairReport* report);

// TblOpenTable; with report (for update only), the explicit repair's open.
TableCursor* OpenTable(DatabaseInfo* database, const char* tableName, int readOnly, TblRepairReport* report)
{
    TblPackPaths paths;
    if (database == nullptr || !TblBuildPackPaths(database->Directory, tableName, &paths))
        return nullptr;
    readOnly = readOnly ? 1 : 0;
    if (!readOnly)
        database->Refusal[0] = '\0';
    DbfFileInfo* dbf = nullptr;
    QrnFileInfo* geometry = nullptr;
    if (readOnly) {
        // Another connection's transaction that has not committed: its pre-images are the table.
        TblPackPaths preImages = paths;
        if (TblReadPreImages(database, tableName, &preImages) && OpenFiles(&preImages, 1, false, &dbf, &geometry))
            return NewCursor(database, tableName, 1, dbf, geometry, nullptr);
        // A pack that starts its renames while the files are opened may have mixed its two
        // states: the open is made again, reading the packed state.
        // A marker that does not match the files is refused as the open for update refuses it.
        int marked = PackState(&paths);
        if (marked < 0 || !OpenFiles(&paths, 1, marked > 0, &dbf, &geometry))
            return nullptr;
        if (marked == 0 && PlatFileExists(paths.Marker)) {
            DbfClose(dbf);
            QrnFree(geometry);
            marked = PackState(&paths);
            if (marked < 0 || !OpenFiles(&paths, 1, marked > 0, &dbf, &geometry))
                return nullptr;
        }
    } else {
        if (TblRecoverJournal(database, tableName) != TBL_OK ||
            TblRecoverPackBeforeOpen(database, tableName, &paths) != TBL_OK ||
            !OpenFiles(&paths, 0, false, &dbf, &geometry))
            return nullptr;
    }
    return NewCursor(database, tableName, readOnly, dbf, geometry, report);
}

// The cursor over two open files; for update after the repair. Null, with the files closed, on failure.
TableCursor* NewCursor(DatabaseInfo* database, const char* tableName, int readOnly, DbfFileInfo* dbf,
                       QrnFileInfo* geometry, TblRepairReport* report)
{
    uint16_t numFields = 0;
    DbfGetFieldCount(dbf, &numFields);

    size_t numColumns = static_cast<size_t>(numFields) + 1;
    TableCursor* cursor = static_cast<TableCursor*>(PlatAlloc(sizeof(TableCursor) + numColumns * sizeof(ColumnInfo)));
    if (cursor == nullptr) {
        DbfClose(dbf);
        QrnFree(geometry);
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

    bool ok = true;
    TblSetColumnInfo(&cursor->Columns[0], "FeatureId", SQLTYPE_DOUBLE, 15, 0, 1, 1);
    for (uint16_t field = 1; field <= numFields && ok; ++field)
        ok = DescribeField(dbf, field, &cursor->Columns[field]);
    if (ok && !readOnly) {
        // The repair decides before it writes; the files are held for update now, so no other
        // writer's pack is under way and copies without a marker are leftovers, as are the
        // temporary files of a CREATE TABLE of this name.
        TblPackPaths paths;
        ok = TblBuildPackPaths(database->Directory, tableName, &paths) && TblRepairAtOpen(cursor, report) == TBL_OK &&
             TblDropPackLeftovers(&paths) == TBL_OK && TblDropCreateLeftovers(database->Directory, tableName) == TBL_OK;
        if (ok)
            TblDropJournalLeftovers(database, tableName);
        // A pack owed now (a pack that failed for want of room, or one a crash cut short) is
        // told to the caller with the room it needs; the close tries it again. Rows a transaction
        // deleted are no pack owed: its end packs them.
        int64_t packBytes = 0;
        if (ok && !TblHeldByTransaction(cursor) && (DbfIsIncomplete(dbf) || geometry->PackPending) &&
            TblPackSize(cursor, &packBytes) == TBL_OK) {
            database->PacksOwed++;
            database->PackOwedBytes = packBytes;
        }
    }
    if (!ok) {
        DbfClose(dbf);
        QrnFree(geometry);
        PlatFree(cursor);
        return nullptr;
    }
    cursor->NextOpen = database->OpenCursors;
    database->OpenCursors = cursor;
    TblDeferSyncInTransaction(cursor);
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
    if (cursor->Dbf == nullptr) {
        int created = TblFinishCreate(cursor);
        PlatFree(cursor);
        return created;
    }
    if (cursor->Database != nullptr) {
        for (TableCursor** link = &cursor->Database->OpenCursors; *link != nullptr; link = &(*link)->NextOpen)
            if (*link == cursor) {
                *link = cursor->NextOpen;
                break;
            }
    }
    if (cursor->Suspended) {
        // Its files are closed already (they failed to open again after a transaction ended).
        PlatFree(cursor->DeleteBits);
        PlatFree(cursor);
        return TBL_OK;
    }
    int result = TBL_OK;
    bool packing = false;
    TblPackPaths paths;
    if (!cursor->ReadOnly && TblHeldByTransaction(cursor)) {
        // The transaction's end packs: until then deleted rows stay marked in place.
        if (TblFlush(cursor) != TBL_OK)
            result = TBL_NOT_COMMITTED;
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
    // A failed header rewrite of either file is a failed close too.
    if (QrnIsOpen(cursor->Geometry) && !QrnClose(cursor->Geometry))
        result = result == TBL_OK ? TBL_ERROR : result;
    QrnFree(cursor->Geometry);
    // Once its copy is complete, the attribute file is replaced: its header needs no rewrite.
    if ((packing ? DbfCloseReplaced(cursor->Dbf) : DbfClose(cursor->Dbf)) != DBF_OK)
        result = result == TBL_OK ? TBL_ERROR : result;
    // The files are closed before the renames, which Windows refuses over open files.
    if (packing && !TblFinishPack(cursor->Directory, &paths))
        result = result == TBL_OK ? TBL_ERROR : result;  // the marker has the next open finish it
    PlatFree(cursor->DeleteBits);
    if (result != TBL_OK && cursor->Database != nullptr)
        cursor->Database->CloseFailures++;
    PlatFree(cursor);
    return result;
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
    if (DbfSort(cursor->Dbf, field, descending ? 1 : 0) != DBF_OK)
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
    if (!QrnFlush(cursor->Geometry) || DbfFlush(cursor->Dbf) != DBF_OK)
        return TBL_ERROR;
    cursor->InsertPending = 0;
    return TBL_OK;
}

bool TblSuspendCursor(TableCursor* cursor)
{
    bool ok = cursor->ReadOnly || TblFlush(cursor) == TBL_OK;
    if (QrnIsOpen(cursor->Geometry) && !QrnClose(cursor->Geometry))
        ok = false;
    QrnFree(cursor->Geometry);
    if (DbfClose(cursor->Dbf) != DBF_OK)
        ok = false;
    cursor->Geometry = nullptr;
    cursor->Dbf = nullptr;
    cursor->Suspended = 1;
    TblAbandonDeletes(cursor);
    cursor->InsertPending = 0;
    return ok;
}

bool TblResumeCursor(TableCursor* cursor)
{
    TblPackPaths paths;
    if (!TblBuildPackPaths(cursor->Directory, cursor->TableName, &paths) ||
        !OpenFiles(&paths, cursor->ReadOnly, false, &cursor->Dbf, &cursor->Geometry))
        return false;
    cursor->Suspended = 0;
    cursor->BeforeFirst = 1;
    TblDeferSyncInTransaction(cursor);
    return true;
}
