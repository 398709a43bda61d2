// Appending and deleting rows, keeping record n of both files the same row.
#include <cstring>

#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
#include "table/table.h"
#include "table/transaction.h"

int TblInsertRow(TableCursor* cursor)
{
    DbfFileInfo* dbf = cursor->Dbf;
    QrnFileInfo* geometry = cursor->Geometry;
    cursor->InsertPending = 0;
    if (cursor->ReadOnly || dbf->File == nullptr || TblJoinTransaction(cursor) != TBL_OK)
        return TBL_ERROR;
    // A blank geometry record: the file's type, then zeros.
    int32_t type = QrnGetType(geometry);
    int32_t length = type == 1 ? 20 : 44;
    unsigned char blank[44] = {};
    for (int i = 0; i < 4; ++i)
        blank[i] = static_cast<unsigned char>(static_cast<uint32_t>(type) >> (8 * i));

    int32_t attributeCount = static_cast<int32_t>(dbf->Header.RecordCount);
    if (QrnGetNumRecs(geometry) != attributeCount || DbfFlushRecord(dbf) != DBF_OK)
        return TBL_ERROR;
    int64_t indexSize = 0;
    if (DbfGetFileSize(dbf, &cursor->UndoDbfSize) != DBF_OK || !QrnFileSizes(geometry, &cursor->UndoQrnSize, &indexSize))
        return TBL_ERROR;
    static_assert(sizeof cursor->UndoDbfHeader == sizeof dbf->Header, "the whole header is kept");
    memcpy(cursor->UndoDbfHeader, &dbf->Header, sizeof dbf->Header);
    cursor->UndoRecordCount = attributeCount;
    cursor->InsertPending = 1;
    if (!QrnAppendRecord(geometry, blank, length) || DbfAppendBlank(dbf) != DBF_OK) {
        TblAbandonInsert(cursor);
        return TBL_ERROR;
    }
    geometry->CurrentRecNum = attributeCount;
    return TBL_OK;
}

int TblAbandonInsert(TableCursor* cursor)
{
    if (!cursor->InsertPending)
        return TBL_OK;
    cursor->InsertPending = 0;
    DbfHeader header;
    memcpy(&header, cursor->UndoDbfHeader, sizeof header);
    // The attribute file first: its count is what commits a row.
    int result = TBL_OK;
    if (DbfRestore(cursor->Dbf, &header, cursor->UndoDbfSize) != DBF_OK)
        result = TBL_ERROR;
    // Also when the append failed halfway: its record may be in the main file without an entry.
    if (!QrnTruncate(cursor->Geometry, cursor->UndoRecordCount, cursor->UndoQrnSize))
        result = TBL_ERROR;
    return result;
}

int TblUpdateRow(TableCursor*)
{
    return TBL_OK;
}

int TblDropRowChanges(TableCursor* cursor)
{
    return DbfDropRecordChanges(cursor->Dbf) == DBF_OK ? TBL_OK : TBL_ERROR;
}

int TblDeleteRow(TableCursor* cursor)
{
    DbfFileInfo* dbf = cursor->Dbf;
    int32_t recNum = cursor->Geometry->CurrentRecNum;
    if (cursor->ReadOnly || recNum < 0 || recNum >= QrnGetNumRecs(cursor->Geometry) ||
        DbfCurrentRecordNumber(dbf) != recNum || TblIsDeleteNoted(cursor, recNum))
        return TBL_ERROR;  // no current row, no geometry record for it, or deleted already
    if (TblJoinTransaction(cursor) != TBL_OK)
        return TBL_ERROR;
    // Only noted here: the rows are marked when the statement's changes are flushed, so that a
    // statement that fails before then has changed nothing.
    uint32_t count = dbf->Header.RecordCount;
    if (cursor->DeleteBits == nullptr || cursor->DeleteBitsCount < count) {
        uint8_t* bits = static_cast<uint8_t*>(PlatAlloc(static_cast<size_t>(count) / 8 + 1));
        if (bits == nullptr)
            return TBL_ERROR;
        if (cursor->DeleteBits != nullptr)
            memcpy(bits, cursor->DeleteBits, static_cast<size_t>(cursor->DeleteBitsCount) / 8 + 1);
        PlatFree(cursor->DeleteBits);
        cursor->DeleteBits = bits;
        cursor->DeleteBitsCount = count;
    }
    cursor->DeleteBits[recNum >> 3] = static_cast<uint8_t>(cursor->DeleteBits[recNum >> 3] | (1u << (recNum & 7)));
    cursor->DeletesPending = 1;
    return TBL_OK;
}

int TblAbandonDeletes(TableCursor* cursor)
{
    if (cursor->DeleteBits != nullptr)
        memset(cursor->DeleteBits, 0, static_cast<size_t>(cursor->DeleteBitsCount) / 8 + 1);
    cursor->DeletesPending = 0;
    return TBL_OK;
}

int TblMarkDeletedRows(TableCursor* cursor)
{
    DbfFileInfo* dbf = cursor->Dbf;
    if (!cursor->DeletesPending)
        return TBL_OK;
    // Until the pack has taken the rows out, the attribute header says a change is unfinished
    // (flushed before any mark): an open for update after a crash brings the geometry marks in
    // line and packs again.
    if (!DbfIsIncomplete(dbf) && DbfSetIncomplete(dbf, 1) != DBF_OK)
        return TBL_ERROR;
    return DbfMarkDeleted(dbf, cursor->DeleteBits, cursor->DeleteBitsCount) == DBF_OK ? TBL_OK : TBL_ERROR;
}
