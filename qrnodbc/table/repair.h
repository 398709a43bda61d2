// Repair at an open for update of what a crash can leave in a table's files.
#ifndef QRN_TABLE_REPAIR_H
#define QRN_TABLE_REPAIR_H

#include "table/table.h"

struct DbfFileInfo;
struct QrnFileInfo;

// Drops attribute records past the header's count, index entries past the
// index's count, main-file bytes past its last counted record, and geometry
// records past the attribute file's count; after a DELETE or pack that did not
// finish (the attribute header says so), marks in the geometry the rows the
// attribute file marks, for the close to pack. TBL_ERROR, with nothing changed,
// when the geometry file holds fewer records than the attribute file or the
// end of its data cannot be found.
int TblRepairTable(TableCursor* cursor);

// Marks in the geometry every row the attribute file marks deleted, and flushes it; the geometry's
// PackPending is set so that its close packs them out.
int TblMarkDeletedGeometry(DbfFileInfo* dbf, QrnFileInfo* geometry);

#endif
