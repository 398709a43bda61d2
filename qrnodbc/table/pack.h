// The pack of a table's three files through copies beside them, and its recovery when a table is opened.
#ifndef QRN_TABLE_PACK_H
#define QRN_TABLE_PACK_H

#include "table/table.h"

// The paths of a table's files and of its pack's copies and marker.
struct TblPackPaths {
    char Dbf[TBL_MAX_PATH];
    char Qrn[TBL_MAX_PATH];
    char Qrx[TBL_MAX_PATH];
    char CopyDbf[TBL_MAX_PATH];
    char CopyQrn[TBL_MAX_PATH];
    char CopyQrx[TBL_MAX_PATH];
    char Marker[TBL_MAX_PATH];
    char MarkerTemp[TBL_MAX_PATH];
};

bool TblBuildPackPaths(const char* directory, const char* tableName, TblPackPaths* paths);

// Writes the three packed copies and, once all are on disk, the marker, which
// records the packed row count and each copy's size. The table's files are not
// touched. False, with every copy removed, on failure.
bool TblWritePack(TableCursor* cursor, const TblPackPaths* paths);
// Renames the copies that remain over their files (the index, the geometry file,
// the attribute file last), flushes the directory and removes the marker.
bool TblFinishPack(const char* directory, const TblPackPaths* paths);

// Whether the marker says what a marker says, and each file the pack leaves in
// place (the copy not yet renamed, else the file it was renamed over) has the
// size the marker gives and a header that agrees with it and the row count.
bool TblPackMatchesMarker(const TblPackPaths* paths);
// Before a table is opened for update: a pack with its marker is finished when
// it matches the marker; otherwise TBL_ERROR, nothing renamed and the reason in
// the database's Refusal.
int TblRecoverPackBeforeOpen(DatabaseInfo* database, const char* tableName, const TblPackPaths* paths);
// With the table's files open for update (no other writer can be packing):
// removes copies, and a marker being written, that have no marker. TBL_ERROR
// when a marker has appeared.
int TblDropPackLeftovers(const TblPackPaths* paths);

#endif
