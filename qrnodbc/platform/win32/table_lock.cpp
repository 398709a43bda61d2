// Table locks between opens of any process: readers share a table, a writer holds it alone.
//
// Byte-range locks of one handle of the table's attribute file, past any data; the system drops
// them with the handle, and so with a process that dies. Waits poll with a growing sleep. (A
// waiting writer holds no handle here, so readers arriving after it are not held back.)
#include "platform/platform.h"

#include <windows.h>

struct PlatTableLockRec {
    HANDLE Handle;
    int Mode;  // PLAT_LOCK_READ or PLAT_LOCK_WRITE
};

namespace {

const DWORD LOCK_HIGH = 0x7FFFFFFF;
const DWORD LOCK_TABLE = 0xFFFFFFC8;

bool SetLock(HANDLE handle, DWORD offset, bool exclusive) {
    OVERLAPPED where = {};
    where.Offset = offset;
    where.OffsetHigh = LOCK_HIGH;
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(handle, flags, 0, 1, 0, &where) != 0;
}

void ClearLock(HANDLE handle, DWORD offset) {
    OVERLAPPED where = {};
    where.Offset = offset;
    where.OffsetHigh = LOCK_HIGH;
    UnlockFileEx(handle, 0, 1, 0, &where);
}

bool Pause(ULONGLONG deadline, DWORD* sleepMs) {
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    ULONGLONG left = deadline - now;
    Sleep(*sleepMs < left ? *sleepMs : DWORD(left));
    if (*sleepMs < 32) *sleepMs *= 2;
    return true;
}

HANDLE OpenForLock(const char* path, int* error) {
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        *error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? PLAT_ERR_NOT_FOUND
                 : code == ERROR_SHARING_VIOLATION                           ? PLAT_ERR_SHARING
                                                                             : PLAT_ERR_OTHER;
    }
    return handle;
}

// One try of the lock in `mode` on handle.
bool TryTake(HANDLE handle, int mode) {
    return SetLock(handle, LOCK_TABLE, mode == PLAT_LOCK_WRITE);
}

}  // namespace

// A handle is open only while it holds the lock, or for one try: an open handle refuses the
// replace of the file that a pack makes, so a waiter polls with a fresh handle each time.
int PlatTableLockTake(const char* path, int mode, int32_t timeoutMs, PLAT_TABLE_LOCK* lock) {
    *lock = nullptr;
    if (!path) return PLAT_ERR_OTHER;
    ULONGLONG deadline = GetTickCount64() + ULONGLONG(timeoutMs > 0 ? timeoutMs : 0);
    PlatTableLockRec* record = static_cast<PlatTableLockRec*>(PlatAlloc(sizeof(PlatTableLockRec)));
    if (!record) return PLAT_ERR_OTHER;
    DWORD sleepMs = 1;
    for (;;) {
        int error = PLAT_ERR_NONE;
        HANDLE handle = OpenForLock(path, &error);
        if (handle == INVALID_HANDLE_VALUE && error != PLAT_ERR_SHARING) {
            PlatFree(record);
            return error;
        }
        if (handle != INVALID_HANDLE_VALUE && TryTake(handle, mode)) {
            record->Handle = handle;
            record->Mode = mode;
            *lock = record;
            return PLAT_ERR_NONE;
        }
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        if (!Pause(deadline, &sleepMs)) {
            PlatFree(record);
            return PLAT_ERR_SHARING;
        }
    }
}

int PlatTableLockChange(PLAT_TABLE_LOCK lock, int mode, int32_t timeoutMs) {
    if (!lock) return PLAT_ERR_OTHER;
    if (lock->Mode == mode) return PLAT_ERR_NONE;
    // A handle cannot hold both kinds on one byte: the old lock goes before the new is taken, and
    // comes back when the new one cannot be had.
    ClearLock(lock->Handle, LOCK_TABLE);
    ULONGLONG deadline = GetTickCount64() + ULONGLONG(timeoutMs > 0 ? timeoutMs : 0);
    DWORD sleepMs = 1;
    for (;;) {
        if (TryTake(lock->Handle, mode)) break;
        if (!Pause(deadline, &sleepMs)) {
            TryTake(lock->Handle, lock->Mode);
            return PLAT_ERR_SHARING;
        }
    }
    lock->Mode = mode;
    return PLAT_ERR_NONE;
}

bool PlatTableLockAllowsReplace() { return false; }

void PlatTableLockRelease(PLAT_TABLE_LOCK lock) {
    if (!lock) return;
    CloseHandle(lock->Handle);
    PlatFree(lock);
}
