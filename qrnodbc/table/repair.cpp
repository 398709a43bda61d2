// Repair at an open for update: what a crash leaves past the committed data of a table's two files.
//
// Invariant: every check is made before the first write, so a refused open changes no byte, and
// the writes go in an order whose every intermediate state the same repair recognises and mends:
// the attribute file's uncounted bytes first, then the geometry pair cut to the count (index
// header, main file, index file, headers), then the geometry marks.
#include "table/repair.h"

#include <cstdarg>
#include <cstdio>

#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"

namespace {

int Refuse(TableCursor* cursor, const char* format, ...)
{
    if (cursor->Database != nullptr) {
        char* text = cursor->Database->Refusal;
        int used = snprintf(text, TBL_REFUSAL_SIZE, "%s: ", cursor->TableName);
        va_list args;
        va_start(args, format);
        if (used > 0 && used < TBL_REFUSAL_SIZE)
            vsnprintf(text + used, static_cast<size_t>(TBL_REFUSAL_SIZE - used), format, args);
        va_end(args);
    }
    // The open found headers out of date; a refused open leaves them as they are.
    cursor->Geometry->Dirty = 0;
    return TBL_ERROR;
}

// The rows deleted in one file only, counted into the report; true when there are any.
bool CountDifferingMarks(DbfFileInfo* dbf, QrnFileInfo* geometry, const uint8_t* live, TblRepairReport* report)
{
    uint32_t count = dbf->Header.RecordCount;
    for (uint32_t i = 0; i < count; ++i) {
        bool rowLive = (live[i >> 3] >> (i & 7)) & 1;
        if (rowLive == QrnIsRecordDeleted(geometry, static_cast<int32_t>(i)))
            ++(rowLive ? report->UnmarkedGeometry : report->MarkedGeometry);
    }
    return report->MarkedGeometry + report->UnmarkedGeometry > 0;
}

// Marks the geometry of the rows the attribute file marks deleted. With report, also counts the
// rows whose marks differ, and leaves the table to be packed only when some do.
int MarkDeleted(DbfFileInfo* dbf, QrnFileInfo* geometry, TblRepairReport* report)
{
    uint32_t count = dbf->Header.RecordCount;
    size_t bytes = static_cast<size_t>(count) / 8 + 1;
    uint8_t* live = static_cast<uint8_t*>(PlatAlloc(bytes));
    if (live == nullptr)
        return TBL_ERROR;
    bool ok = DbfReadLiveBits(dbf, live) == DBF_OK;
    bool differ = ok && (report == nullptr || CountDifferingMarks(dbf, geometry, live, report));
    // The deleted rows are the ones not live.
    for (size_t i = 0; i < bytes; ++i)
        live[i] = static_cast<uint8_t>(~live[i]);
    ok = ok && (!differ || QrnMarkDeleted(geometry, live, static_cast<int32_t>(count)));
    PlatFree(live);
    if (differ)
        geometry->PackPending = 1;
    return ok && QrnFlush(geometry) ? TBL_OK : TBL_ERROR;
}

}  // namespace

int TblMarkDeletedGeometry(DbfFileInfo* dbf, QrnFileInfo* geometry)
{
    return MarkDeleted(dbf, geometry, nullptr);
}

int TblRepairAtOpen(TableCursor* cursor, TblRepairReport* report)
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
    // The geometry is committed first, so it can be ahead of the attribute file but never behind,
    // and by one record at most: each statement commits before the next one writes.
    if (geometryCount < 0 || static_cast<uint32_t>(geometryCount) < attributeCount)
        return Refuse(cursor, "the geometry file holds %ld records, fewer than the %ld of the attribute file",
                      static_cast<long>(geometryCount), static_cast<long>(attributeCount));
    if (report == nullptr && static_cast<uint32_t>(geometryCount) > attributeCount + 1)
        return Refuse(cursor,
                      "the geometry file holds %ld records past the %ld of the attribute file, more than an "
                      "interrupted write leaves; an explicit repair drops them",
                      static_cast<long>(static_cast<uint32_t>(geometryCount) - attributeCount),
                      static_cast<long>(attributeCount));
    if (geometry->Header.FixedRecordLength > 0)
        return Refuse(cursor, "the geometry file has fixed-size records and no index, which are read only");
    int32_t count = static_cast<int32_t>(attributeCount);
    int64_t dataEnd = 0;
    int64_t mainSize = 0;
    int64_t indexSize = 0;
    if (!QrnDataEnd(geometry, count, &dataEnd) || !QrnFileSizes(geometry, &mainSize, &indexSize))
        return Refuse(cursor, "the end of geometry record %ld cannot be found", static_cast<long>(count));
    int64_t dbfSize = 0;
    if (!PlatFileSize(dbf->File, &dbfSize) ||
        dbfSize < dbf->Header.HeaderLength + static_cast<int64_t>(dbf->Header.RecordLength) * attributeCount)
        return Refuse(cursor, "the attribute file holds fewer than the %ld records its header counts",
                      static_cast<long>(attributeCount));
    if (report != nullptr)
        report->ExtraGeometry = geometryCount - count;

    // Checks are done: from here on only uncommitted data is dropped and headers put right.
    if (DbfLowerCount(dbf, attributeCount) != DBF_OK || DbfDropUncounted(dbf) != DBF_OK)
        return TBL_ERROR;
    int64_t indexEnd = QRN_HEADER_SIZE + static_cast<int64_t>(QRN_INDEX_ENTRY_SIZE) * count;
    int64_t headerEnd = 2 * static_cast<int64_t>(static_cast<uint32_t>(geometry->Header.FileLength));
    // The main file keeps exactly its counted records; a header that says otherwise is rewritten.
    if (geometryCount != count || indexSize != indexEnd || mainSize != dataEnd || headerEnd != dataEnd ||
        geometry->Dirty) {
        if (!QrnTruncate(geometry, count, dataEnd) || !QrnFlush(geometry))
            return TBL_ERROR;
    }
    return DbfIsIncomplete(dbf) || report != nullptr ? MarkDeleted(dbf, geometry, report) : TBL_OK;
}
