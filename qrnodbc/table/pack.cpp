// The pack of a table: packed copies beside the files, a marker once they are complete, renames over the files.
//
// Invariant: the marker appears whole (written under a temporary name, flushed, renamed) only once
// the three copies are on disk, and it records the row count and the size of each copy. A pack is
// finished only when every file it would leave in place (a copy not yet renamed, else the file it
// was renamed over) matches the marker, so nothing is renamed from copies of different packs.
#include "table/pack.h"

#include <cstdio>
#include <cstring>

#include "dbase/dbf.h"
#include "platform/platform.h"
#include "quorin/Qrnfile.h"
#include "table/tablepath.h"

namespace {

const char MARKER_MAGIC[] = "QRNODBC pack 2";
const char* const COPY_LABELS[3] = {"PKD", "PKQ", "PKX"};
enum { MARKER_MAX = 160 };

// What the marker says: the rows of the packed table and the bytes of each copy (attribute file,
// geometry file, geometry index).
struct PackFacts {
    long Rows;
    long long Sizes[3];
};

void RemoveCopies(const TblPackPaths* paths)
{
    PlatFileDelete(paths->CopyDbf);
    PlatFileDelete(paths->CopyQrn);
    PlatFileDelete(paths->CopyQrx);
}

// The size of a file and its first 100 bytes (fewer when it is shorter); false when it cannot be read.
bool ReadStart(const char* path, unsigned char* start, uint32_t* startBytes, int64_t* size)
{
    PLAT_FILE file = PlatFileOpen(path, PLAT_ACCESS_READ, PLAT_SHARE_READWRITE, PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
    if (file == nullptr)
        return false;
    *startBytes = 0;
    bool ok = PlatFileSize(file, size) && PlatFileRead(file, start, QRN_HEADER_SIZE, startBytes);
    PlatFileClose(file);
    return ok;
}

int32_t Big32(const unsigned char* p)
{
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | p[3]);
}

// Whether file `which` (0 attribute, 1 geometry, 2 index) at path holds what facts say: its size,
// and a header that agrees with that size and with the row count.
bool MatchesFacts(const char* path, int which, const PackFacts* facts)
{
    unsigned char start[QRN_HEADER_SIZE];
    uint32_t got = 0;
    int64_t size = 0;
    if (!ReadStart(path, start, &got, &size) || size != facts->Sizes[which])
        return false;
    if (which == 0) {
        DbfHeader header;
        if (got < sizeof header)
            return false;
        memcpy(&header, start, sizeof header);
        int64_t dataEnd = header.HeaderLength + static_cast<int64_t>(header.RecordLength) * header.RecordCount;
        return header.RecordCount == static_cast<uint32_t>(facts->Rows) && (size == dataEnd || size == dataEnd + 1);
    }
    if (got < QRN_HEADER_SIZE || 2 * static_cast<int64_t>(Big32(start + 24)) != size)
        return false;
    return which == 1 || size == QRN_HEADER_SIZE + static_cast<int64_t>(QRN_INDEX_ENTRY_SIZE) * facts->Rows;
}

bool FactsOfCopies(const TblPackPaths* paths, long rows, PackFacts* facts)
{
    const char* copies[3] = {paths->CopyDbf, paths->CopyQrn, paths->CopyQrx};
    facts->Rows = rows;
    for (int i = 0; i < 3; ++i) {
        unsigned char start[QRN_HEADER_SIZE];
        uint32_t got = 0;
        int64_t size = 0;
        if (!ReadStart(copies[i], start, &got, &size))
            return false;
        facts->Sizes[i] = size;
    }
    return true;
}

// The marker's text for facts; its length, or 0 when it does not fit.
int MarkerText(const PackFacts* facts, char* text)
{
    int length = snprintf(text, MARKER_MAX, "%s\r\nrows %ld\r\n%s %lld\r\n%s %lld\r\n%s %lld\r\n", MARKER_MAGIC,
                          facts->Rows, COPY_LABELS[0], facts->Sizes[0], COPY_LABELS[1], facts->Sizes[1],
                          COPY_LABELS[2], facts->Sizes[2]);
    return length > 0 && length < MARKER_MAX ? length : 0;
}

bool WriteMarker(const TblPackPaths* paths, const PackFacts* facts)
{
    char text[MARKER_MAX];
    int length = MarkerText(facts, text);
    if (length == 0)
        return false;
    PLAT_FILE file =
        PlatFileOpen(paths->MarkerTemp, PLAT_ACCESS_READWRITE, PLAT_SHARE_NONE, PLAT_CREATE_ALWAYS, PLAT_FLAG_NONE);
    if (file == nullptr)
        return false;
    bool ok = PlatFileWrite(file, text, static_cast<uint32_t>(length)) && PlatFileFlush(file);
    ok = PlatFileClose(file) && ok;
    return ok && PlatFileReplace(paths->MarkerTemp, paths->Marker);
}

// The marker's facts; false when it cannot be read or is not, byte for byte, what WriteMarker
// writes for the facts it gives.
bool ReadMarker(const char* path, PackFacts* facts)
{
    PLAT_FILE file = PlatFileOpen(path, PLAT_ACCESS_READ, PLAT_SHARE_READWRITE, PLAT_OPEN_EXISTING, PLAT_FLAG_NONE);
    if (file == nullptr)
        return false;
    char text[MARKER_MAX + 1] = {};
    uint32_t got = 0;
    bool ok = PlatFileRead(file, text, MARKER_MAX, &got);
    PlatFileClose(file);
    if (!ok || got >= MARKER_MAX || memchr(text, '\0', got) != nullptr)
        return false;
    if (sscanf(text, "QRNODBC pack 2 rows %ld PKD %lld PKQ %lld PKX %lld", &facts->Rows, &facts->Sizes[0],
               &facts->Sizes[1], &facts->Sizes[2]) != 4)
        return false;
    char expected[MARKER_MAX];
    return MarkerText(facts, expected) > 0 && strcmp(expected, text) == 0;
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
           TblBuildPath(directory, tableName, TBL_PACK_MARK_EXT, paths->Marker) &&
           TblBuildPath(directory, tableName, TBL_PACK_MARK_TEMP_EXT, paths->MarkerTemp);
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
    PackFacts facts;
    ok = ok && FactsOfCopies(paths, static_cast<long>(live), &facts) && PlatDirFlush(cursor->Directory) &&
         WriteMarker(paths, &facts) && PlatDirFlush(cursor->Directory);
    if (!ok) {
        PlatFileDelete(paths->Marker);
        PlatFileDelete(paths->MarkerTemp);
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

bool TblPackMatchesMarker(const TblPackPaths* paths)
{
    PackFacts facts;
    if (!ReadMarker(paths->Marker, &facts))
        return false;
    const char* copies[3] = {paths->CopyDbf, paths->CopyQrn, paths->CopyQrx};
    const char* targets[3] = {paths->Dbf, paths->Qrn, paths->Qrx};
    for (int i = 0; i < 3; ++i) {
        // A copy renamed while it is looked at is looked at again as the file it became.
        bool matches = PlatFileExists(copies[i]) && MatchesFacts(copies[i], i, &facts);
        if (!matches && !PlatFileExists(copies[i]))
            matches = MatchesFacts(targets[i], i, &facts);
        if (!matches)
            return false;
    }
    return true;
}

int TblRecoverPackBeforeOpen(DatabaseInfo* database, const char* tableName, const TblPackPaths* paths)
{
    if (!PlatFileExists(paths->Marker))
        return TBL_OK;
    if (!TblPackMatchesMarker(paths)) {
        snprintf(database->Refusal, sizeof database->Refusal,
                 "%s: the marker of an interrupted pack does not match its copies; nothing was renamed", tableName);
        return TBL_ERROR;
    }
    return TblFinishPack(database->Directory, paths) ? TBL_OK : TBL_ERROR;
}

int TblDropPackLeftovers(const TblPackPaths* paths)
{
    if (PlatFileExists(paths->Marker))
        return TBL_ERROR;
    const char* copies[4] = {paths->MarkerTemp, paths->CopyDbf, paths->CopyQrn, paths->CopyQrx};
    for (const char* copy : copies) {
        if (PlatFileExists(copy) && !PlatFileDelete(copy))
            return TBL_ERROR;
    }
    return TBL_OK;
}
