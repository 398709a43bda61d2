// Repair at an open for update of what a crash can leave in a table's files.
#ifndef QRN_TABLE_REPAIR_H
#define QRN_TABLE_REPAIR_H

#include "table/table.h"

struct DbfFileInfo;
struct QrnFileInfo;

// Drops attribute records past the header's count, index entries past the
// index's count, main-file bytes past its last counted record, and the one
// geometry record past the attribute file's count a crash can leave; rewrites
// header lengths that disagree with the files; after a DELETE or pack that did
// not finish (the attribute header says so), marks in the geometry the rows
// the attribute file marks, for the close to pack. Every check is made before
// the first write, and every state a crash inside the repair leaves is one the
// same repair mends. TBL_ERROR, with nothing changed and the reason in the
// database's Refusal, when the geometry file holds fewer records than the
// attribute file, or more than one more, or the end of its data cannot be
// found. With report (the explicit repair), any number of extra geometry
// records is dropped and every row's geometry mark is brought in line.
int TblRepairAtOpen(TableCursor* cursor, TblRepairReport* report);

// Marks in the geometry every row the attribute file marks deleted, and flushes it; the geometry's
// PackPending is set so that its close packs them out.
int TblMarkDeletedGeometry(DbfFileInfo* dbf, QrnFileInfo* geometry);

#endif
