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
    QrnFileInfo* geometry = cursor->Geometry;
    int32_t recNum = geometry->CurrentRecNum;
    if (recNum < 0 || recNum >= QrnGetNumRecs(geometry) || QrnGetRecordOffset(geometry, recNum) < 0)
        return TBL_ERROR;  // no geometry record for this row
    // Until the pack has taken the rows out, the attribute header says a change is unfinished:
    // an open for update after a crash brings the geometry marks in line and packs again.
    if (!DbfIsIncomplete(dbf) && DbfSetIncomplete(dbf, 1) != DBF_OK)
        return TBL_ERROR;
    // The attribute flag decides whether a row is gone, so it reaches the file first.
    if (DbfFlushRecord(dbf) != DBF_OK || DbfDeleteRecord(dbf) != DBF_OK || DbfFlushRecord(dbf) != DBF_OK)
        return TBL_ERROR;
    if (!QrnDeleteRecord(geometry, recNum))
        return TBL_ERROR;
    return TBL_OK;
}
