// Repair at an open for update: what a crash leaves past the committed data of a table's two files.
#include "table/repair.h"

#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"

int TblMarkDeletedGeometry(DbfFileInfo* dbf, QrnFileInfo* geometry)
{
    uint32_t count = dbf->Header.RecordCount;
    size_t bytes = static_cast<size_t>(count) / 8 + 1;
    uint8_t* live = static_cast<uint8_t*>(PlatAlloc(bytes));
    if (live == nullptr)
        return TBL_ERROR;
    bool ok = DbfReadLiveBits(dbf, live) == DBF_OK;
    // The deleted rows are the ones not live.
    for (size_t i = 0; i < bytes; ++i)
        live[i] = static_cast<uint8_t>(~live[i]);
    ok = ok && QrnMarkDeleted(geometry, live, static_cast<int32_t>(count));
    PlatFree(live);
    geometry->PackPending = 1;
    return ok && QrnFlush(geometry) ? TBL_OK : TBL_ERROR;
}

int TblRepairTable(TableCursor* cursor)
{
    DbfFileInfo* dbf = cursor->Dbf;
    QrnFileInfo* geometry = cursor->Geometry;
    int32_t geometryCount = QrnGetNumRecs(geometry);
    uint32_t attributeCount = dbf->Header.RecordCount;
    // A power cut can keep an append's attribute header without its record, after the geometry
    // of its row is on disk: that row was never acknowledged, so the count goes back to the
    // records written.
    if (geometryCount >= 0 && static_cast<uint32_t>(geometryCount) >= attributeCount &&
        DbfWrittenCount(dbf, &attributeCount) != DBF_OK)
        return TBL_ERROR;
    // The geometry is committed first, so it can be ahead of the attribute file but never behind.
    if (geometryCount < 0 || static_cast<uint32_t>(geometryCount) < attributeCount)
        return TBL_ERROR;
    int32_t count = static_cast<int32_t>(attributeCount);
    int64_t dataEnd = 0;
    int64_t mainSize = 0;
    int64_t indexSize = 0;
    if (!QrnDataEnd(geometry, count, &dataEnd) || !QrnFileSizes(geometry, &mainSize, &indexSize))
        return TBL_ERROR;
    // Checks are done: from here on only uncommitted data is dropped.
    if (DbfLowerCount(dbf, attributeCount) != DBF_OK || DbfDropUncounted(dbf) != DBF_OK)
        return TBL_ERROR;
    int64_t indexEnd = QRN_HEADER_SIZE + static_cast<int64_t>(QRN_INDEX_ENTRY_SIZE) * count;
    // With nothing to drop but bytes, the main file keeps what its header counts.
    int64_t headerEnd = 2 * static_cast<int64_t>(static_cast<uint32_t>(geometry->Header.FileLength));
    int64_t mainEnd = geometryCount == count && headerEnd > dataEnd ? headerEnd : dataEnd;
    if (geometryCount != count || indexSize > indexEnd || mainSize > mainEnd || geometry->Dirty) {
        if (!QrnTruncate(geometry, count, mainEnd < mainSize ? mainEnd : mainSize) || !QrnFlush(geometry))
            return TBL_ERROR;
    }
    return DbfIsIncomplete(dbf) ? TblMarkDeletedGeometry(dbf, geometry) : TBL_OK;
}
