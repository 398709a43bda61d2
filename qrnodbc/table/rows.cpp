// Appending and deleting rows, keeping record n of both files the same row.
#include <cstring>

#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
#include "table/table.h"

int TblInsertRow(TableCursor* cursor)
{
    DbfFileInfo* dbf = cursor->Dbf;
    QrnFileInfo* geometry = cursor->Geometry;
    cursor->InsertPending = 0;
    if (cursor->ReadOnly || dbf->File == nullptr)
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
    if (!PlatFileSize(dbf->File, &cursor->UndoDbfSize) || !QrnFileSizes(geometry, &cursor->UndoQrnSize, &indexSize))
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

int TblDeleteRow(TableCursor* cursor)
{
    DbfFileInfo* dbf = cursor->Dbf;
    int32_t recNum = cursor->Geometry->CurrentRecNum;
    if (recNum < 0 || recNum >= QrnGetNumRecs(cursor->Geometry))
        return TBL_ERROR;  // no geometry record for this row
    // Until the pack has taken the rows out, the attribute header says a change is unfinished
    // (flushed before any mark): an open for update after a crash brings the geometry marks in
    // line and packs again.
    if (!DbfIsIncomplete(dbf) && DbfSetIncomplete(dbf, 1) != DBF_OK)
        return TBL_ERROR;
    // A row inserted but not yet written is written first, so that it is marked where it is.
    if (dbf->RecordAppended && DbfFlushRecord(dbf) != DBF_OK)
        return TBL_ERROR;
    // The geometry records are marked together when the statement's changes are flushed.
    uint32_t count = dbf->Header.RecordCount;
    if (cursor->DeleteBits == nullptr || cursor->DeleteBitsCount < count) {
        PlatFree(cursor->DeleteBits);
        cursor->DeleteBits = static_cast<uint8_t*>(PlatAlloc(static_cast<size_t>(count) / 8 + 1));
        cursor->DeleteBitsCount = cursor->DeleteBits != nullptr ? count : 0;
        if (cursor->DeleteBits == nullptr)
            return TBL_ERROR;
    }
    if (DbfDeleteRecord(dbf) != DBF_OK)
        return TBL_ERROR;
    cursor->DeleteBits[recNum >> 3] = static_cast<uint8_t>(cursor->DeleteBits[recNum >> 3] | (1u << (recNum & 7)));
    cursor->DeletesPending = 1;
    return TBL_OK;
}
