// The room a pack of a table needs: the size of the packed copies it writes beside the table.
#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
#include "table/table.h"

int TblPackSize(TableCursor* cursor, int64_t* bytes)
{
    DbfFileInfo* dbf = cursor->Dbf;
    QrnFileInfo* geometry = cursor->Geometry;
    uint32_t count = dbf->Header.RecordCount;
    if (QrnGetNumRecs(geometry) < 0 || static_cast<uint32_t>(QrnGetNumRecs(geometry)) != count)
        return TBL_ERROR;
    uint8_t* live = static_cast<uint8_t*>(PlatAlloc(static_cast<size_t>(count) / 8 + 1));
    if (live == nullptr)
        return TBL_ERROR;
    if (DbfReadLiveBits(dbf, live) != DBF_OK) {
        PlatFree(live);
        return TBL_ERROR;
    }
    // The copies hold the rows whose attribute record is live, with their geometry records.
    int64_t liveRows = 0;
    int64_t geometryBytes = 0;
    for (uint32_t recNum = 0; recNum < count; ++recNum) {
        if ((live[recNum >> 3] & (1u << (recNum & 7))) == 0)
            continue;
        ++liveRows;
        geometryBytes += QRN_RECORD_HEADER_SIZE + QrnGetRecordLength(geometry, static_cast<int32_t>(recNum));
    }
    PlatFree(live);
    *bytes = static_cast<int64_t>(dbf->Header.HeaderLength) + liveRows * dbf->Header.RecordLength + 1 +
             QRN_HEADER_SIZE + geometryBytes + QRN_HEADER_SIZE + liveRows * QRN_INDEX_ENTRY_SIZE;
    return TBL_OK;
}
