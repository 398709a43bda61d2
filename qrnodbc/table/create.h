// Table creation's last step, taken when a creation handle is closed.
#ifndef QRN_TABLE_CREATE_H
#define QRN_TABLE_CREATE_H

#include "table/table.h"

// Makes the geometry file, which makes the table appear, once the attribute file has its
// columns; all three files and the directory are flushed first. TBL_ERROR on failure.
int TblFinishCreate(TableCursor* handle);

#endif
