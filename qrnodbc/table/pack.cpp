// The pack of a table: packed copies beside the files, a marker once they are complete, renames over the files.
#include "table/pack.h"

#include <cstring>

#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
#include "table/tablepath.h"

namespace {

const char MARKER_TEXT[] = "QRNODBC pack complete\r\n";

void RemoveCopies(const TblPackPaths* paths)
{
    PlatFileDelete(paths->CopyDbf);
    PlatFileDelete(paths->CopyQrn);
    PlatFileDelete(paths->CopyQrx);
}

bool WriteMarker(const char* path)
{
    PLAT_FILE file = PlatFileOpen(path, PLAT_ACCESS_READWRITE, PLAT_SHARE_NONE, PLAT_CREATE_ALWAYS, PLAT_FLAG_NONE);
    if (file == nullptr)
        return false;
    bool ok = PlatFileWrite(file, MARKER_TEXT, sizeof MARKER_TEXT - 1) && PlatFileFlush(file);
    return PlatFileClose(file) && ok;
}

}  // namespace

bool TblBuildPackPaths(const char* directory, const char* tableName, TblPackPaths* paths)
{
    return TblBuildPath(directory, tableName, ".DBF", paths->Dbf) &&
           TblBuildPath(directory, tableName, ".QRN", paths->Qrn) &&
           TblBuildPath(directory, tableName, ".QRX", paths->Qrx) &&
           TblBuildPath(directory, tableName, TBL_PACK_DBF_EXT, paths->CopyDbf) &&
           TblBuildPath(directory, tableName, TBL_PACK_QRN_EXT, paths->CopyQrn) &&
           TblBuildPath(directory, tableName, TBL_PACK_QRX_EXT, paths->CopyQrx) &&
           TblBuildPath(directory, tableName, TBL_PACK_MARK_EXT, paths->Marker);
}

bool TblWritePack(TableCursor* cursor, const TblPackPaths* paths)
{
    DbfFileInfo* dbf = cursor->Dbf;
    QrnFileInfo* geometry = cursor->Geometry;
    uint32_t count = dbf->Header.RecordCount;
    // Row n is record n of both files; a pack of files out of step would shift rows.
    if (QrnGetNumRecs(geometry) < 0 || static_cast<uint32_t>(QrnGetNumRecs(geometry)) != count)
        return false;
    uint8_t* keep = static_cast<uint8_t*>(PlatAlloc(static_cast<size_t>(count) / 8 + 1));
    if (keep == nullptr)
        return false;
    uint32_t live = 0;
    int32_t packed = -1;
    bool ok = DbfWritePackedCopy(dbf, paths->CopyDbf, keep, &live) == DBF_OK &&
              QrnWritePackedCopy(geometry, paths->CopyQrn, paths->CopyQrx, keep, &packed) &&
              static_cast<uint32_t>(packed) == live;
    PlatFree(keep);
    // The copies, their names included, are complete on disk before the marker says so.
    ok = ok && PlatDirFlush(cursor->Directory) && WriteMarker(paths->Marker) && PlatDirFlush(cursor->Directory);
    if (!ok) {
        PlatFileDelete(paths->Marker);
        RemoveCopies(paths);
    }
    return ok;
}

bool TblFinishPack(const char* directory, const TblPackPaths* paths)
{
    // The attribute file goes last: until it is replaced, an open of it sees the marker.
    const char* copies[3] = {paths->CopyQrx, paths->CopyQrn, paths->CopyDbf};
    const char* targets[3] = {paths->Qrx, paths->Qrn, paths->Dbf};
    for (int i = 0; i < 3; ++i) {
        if (!PlatFileExists(copies[i]))
            continue;  // already in place
        if (!PlatFileReplace(copies[i], targets[i]))
            return false;
    }
    if (!PlatDirFlush(directory))
        return false;
    if (!PlatFileDelete(paths->Marker) && PlatLastFileError() != PLAT_ERR_NOT_FOUND)
        return false;
    return PlatDirFlush(directory);
}

int TblRecoverPackBeforeOpen(const char* directory, const TblPackPaths* paths)
{
    if (!PlatFileExists(paths->Marker))
        return TBL_OK;
    return TblFinishPack(directory, paths) ? TBL_OK : TBL_ERROR;
}

int TblDropPackLeftovers(const TblPackPaths* paths)
{
    if (PlatFileExists(paths->Marker))
        return TBL_ERROR;
    const char* copies[3] = {paths->CopyDbf, paths->CopyQrn, paths->CopyQrx};
    for (const char* copy : copies) {
        if (PlatFileExists(copy) && !PlatFileDelete(copy))
            return TBL_ERROR;
    }
    return TBL_OK;
}
