// Table creation's last step, taken when a creation handle is closed, and its temporary files.
#ifndef QRN_TABLE_CREATE_H
#define QRN_TABLE_CREATE_H

#include "table/table.h"

// Once the attribute file has its columns: makes the geometry pair under temporary names,
// flushes all three and renames them into place, the geometry file last with a directory flush
// before and after it. TBL_ERROR on failure (the caller drops what is left).
int TblFinishCreate(TableCursor* handle);

// Removes CREATE TABLE's temporary files of tableName; TBL_OK when none remains.
int TblDropCreateLeftovers(const char* directory, const char* tableName);

#endif
