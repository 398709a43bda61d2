// The connection's registry of the tables its cursors hold, and the lock each entry holds.
#ifndef QRN_TABLE_SHARE_H
#define QRN_TABLE_SHARE_H

#include "table/table.h"

// Counts one more cursor of the connection on the table whose attribute file is dbfPath, taking
// the table's lock (or making it a write lock for a writer) within the database's timeout. The
// entry's index, or -1: no free entry, or the lock was held by another connection past the timeout
// (then database->LockTimedOut is 1).
int32_t TblShareEnter(DatabaseInfo* database, const char* dbfPath, const char* tableName, int readOnly);
// Counts one cursor fewer. When none is left the lock goes and the entry is free; when the last
// writer went and no pack waits, the lock becomes a read lock again.
void TblShareLeave(DatabaseInfo* database, int32_t index, int readOnly);

// How long an open of the database waits for a table's lock, in milliseconds.
int32_t TblShareWait(const DatabaseInfo* database);
#endif
