// The connection's registry of its open tables: one entry, one lock, per table however many
// statements hold it.
#include <cstring>

#include "platform/platform.h"
#include "table/share.h"
#include "table/table.h"

namespace {

void NoteTimedOut(DatabaseInfo* database, const char* tableName)
{
    database->LockTimedOut = 1;
    // Cuts the name to 63 characters, so the terminator still fits in LockedTable.
    size_t length = strnlen(tableName, TBL_NAME_SIZE - 1);
    memcpy(database->LockedTable, tableName, length);
    database->LockedTable[length] = '\0';
}

}  // namespace

// The shorter of the two positive limits wins: a LockTimeout of 5000 with a LockWaitLimit of 2000
// gives 2000, and a limit of 0 leaves 5000. A negative timeout gives 0.
int32_t TblShareWait(const DatabaseInfo* database)
{
    int32_t wait = database->LockTimeout > 0 ? database->LockTimeout : 0;
    if (database->LockWaitLimit > 0 && database->LockWaitLimit < wait)
        wait = database->LockWaitLimit;
    return wait;
}

int32_t TblShareEnter(DatabaseInfo* database, const char* dbfPath, const char* tableName, int readOnly)
{
    database->LockTimedOut = 0;
    int32_t found = -1;
    int32_t free = -1;
    // Entries are freed in any order, so the search goes on past a free one: the path may still be
    // held further along.
    for (int32_t i = 0; i < TBL_SHARES_MAX && found < 0; ++i) {
        TblShare* share = &database->Shares[i];
        if (share->Path[0] == '\0') {
            if (free < 0)
                free = i;
        } else if (PlatCompareNoCase(share->Path, dbfPath) == 0) {
            found = i;
        }
    }
    int mode = readOnly ? PLAT_LOCK_READ : PLAT_LOCK_WRITE;
    if (found < 0) {
        // Tested before the lock is taken, so that the strcpy below fits and no lock is left
        // without an entry.
        if (free < 0 || strlen(dbfPath) >= TBL_MAX_PATH)
            return -1;
        TblShare* share = &database->Shares[free];
        int taken = PlatTableLockTake(dbfPath, mode, TblShareWait(database), &share->Lock);
        if (taken != PLAT_ERR_NONE) {
            if (taken == PLAT_ERR_SHARING)
                NoteTimedOut(database, tableName);
            return -1;
        }
        // Path is set only once the lock is held; until then the entry still counts as free.
        strcpy(share->Path, dbfPath);
        found = free;
    } else if (!readOnly && database->Shares[found].Writers == 0 && !database->Shares[found].Held &&
               PlatTableLockChange(database->Shares[found].Lock, PLAT_LOCK_WRITE, TblShareWait(database)) != PLAT_ERR_NONE) {
        NoteTimedOut(database, tableName);  // other connections read it as well
        return -1;
    }
    TblShare* share = &database->Shares[found];
    share->Users++;
    if (!readOnly)
        share->Writers++;
    return found;
}

// readOnly must be the value given to TblShareEnter, or Writers no longer matches the cursors.
void TblShareLeave(DatabaseInfo* database, int32_t index, int readOnly)
{
    if (index < 0 || index >= TBL_SHARES_MAX)
        return;
    TblShare* share = &database->Shares[index];
    share->Users--;
    if (!readOnly)
        share->Writers--;
    // Tested first, so a held entry keeps its write lock even at zero users.
    if (share->Held) {
        // The transaction's end lets the table go.
    } else if (share->Users <= 0) {
        PlatTableLockRelease(share->Lock);
        // Clearing empties Path, which frees the entry; the lock is released before its handle is
        // wiped.
        memset(share, 0, sizeof *share);
    } else if (share->Writers == 0 && !share->PackPending) {
        PlatTableLockChange(share->Lock, PLAT_LOCK_READ, 0);
    }
}
