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
    // A blank geometry record: the file's type, then zeros.
    int32_t type = QrnGetType(geometry);
    int32_t length = type == 1 ? 20 : 44;
    unsigned char blank[44] = {};
    for (int i = 0; i < 4; ++i)
        blank[i] = static_cast<unsigned char>(static_cast<uint32_t>(type) >> (8 * i));

    int32_t geometryCount = QrnGetNumRecs(geometry);
    int32_t attributeCount = static_cast<int32_t>(dbf->Header.RecordCount);
    if (geometryCount == attributeCount) {
        if (!QrnAppendRecord(geometry, blank, length))
            return TBL_ERROR;
    } else if (geometryCount == attributeCount + 1 && !QrnIsRecordDeleted(geometry, attributeCount)) {
        // An earlier insert appended the geometry record but not the attribute
        // record: the new row takes that record.
    } else {
        return TBL_ERROR;
    }
    if (DbfAppendBlank(dbf) != DBF_OK)
        return TBL_ERROR;
    geometry->CurrentRecNum = attributeCount;
    return TBL_OK;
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
    if (recNum < 0 || recNum >= QrnGetNumRecs(geometry))
        return TBL_ERROR;  // no geometry record for this row
    // A row inserted but not yet written would vanish from the attribute file
    // alone; write it first so that both files mark the same record.
    if (dbf->RecordAppended && DbfFlushRecord(dbf) != DBF_OK)
        return TBL_ERROR;
    if (DbfDeleteRecord(dbf) != DBF_OK)
        return TBL_ERROR;
    if (!QrnDeleteRecord(geometry, recNum))
        return TBL_ERROR;
    return TBL_OK;
}
