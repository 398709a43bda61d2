// Table locks between opens of any process: readers share a table, a writer holds it alone.
//
// Byte-range locks of one handle of the table's attribute file, past any data; the system drops
// them with the handle, and so with a process that dies. A writer that waits first takes the turn
// byte alone; a reader arriving while it is held waits behind the writer. Waits poll with a
// growing sleep.
#include "platform/platform.h"

#include <windows.h>

struct PlatTableLockRec {
    HANDLE Handle;
    int Mode;  // PLAT_LOCK_READ or PLAT_LOCK_WRITE
};

namespace {

const DWORD LOCK_HIGH = 0x7FFFFFFF;
const DWORD LOCK_TABLE = 0xFFFFFFC8;
const DWORD LOCK_TURN = 0xFFFFFFC9;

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

bool Take(HANDLE handle, int mode, ULONGLONG deadline) {
    DWORD sleepMs = 1;
    if (mode == PLAT_LOCK_WRITE) {
        // The turn first, so that readers arriving from now on wait behind this writer.
        while (!SetLock(handle, LOCK_TURN, true))
            if (!Pause(deadline, &sleepMs)) return false;
        bool taken;
        while (!(taken = SetLock(handle, LOCK_TABLE, true)) && Pause(deadline, &sleepMs)) {
        }
        ClearLock(handle, LOCK_TURN);
        return taken;
    }
    for (;;) {
        bool turnFree = SetLock(handle, LOCK_TURN, false);
        if (turnFree) ClearLock(handle, LOCK_TURN);
        if (turnFree && SetLock(handle, LOCK_TABLE, false)) return true;
        if (!Pause(deadline, &sleepMs)) return false;
    }
}

}  // namespace

int PlatTableLockTake(const char* path, int mode, int32_t timeoutMs, PLAT_TABLE_LOCK* lock) {
    *lock = nullptr;
    if (!path) return PLAT_ERR_OTHER;
    ULONGLONG deadline = GetTickCount64() + ULONGLONG(timeoutMs > 0 ? timeoutMs : 0);
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PLAT_ERR_NOT_FOUND
               : error == ERROR_SHARING_VIOLATION                             ? PLAT_ERR_SHARING
                                                                              : PLAT_ERR_OTHER;
    }
    PlatTableLockRec* record = static_cast<PlatTableLockRec*>(PlatAlloc(sizeof(PlatTableLockRec)));
    if (!record) {
        CloseHandle(handle);
        return PLAT_ERR_OTHER;
    }
    if (!Take(handle, mode, deadline)) {
        CloseHandle(handle);
        PlatFree(record);
        return PLAT_ERR_SHARING;
    }
    record->Handle = handle;
    record->Mode = mode;
    *lock = record;
    return PLAT_ERR_NONE;
}

int PlatTableLockChange(PLAT_TABLE_LOCK lock, int mode, int32_t timeoutMs) {
    if (!lock) return PLAT_ERR_OTHER;
    if (lock->Mode == mode) return PLAT_ERR_NONE;
    // A handle cannot hold both kinds on one byte: the old lock goes before the new is taken, and
    // comes back when the new one cannot be had.
    ClearLock(lock->Handle, LOCK_TABLE);
    ULONGLONG deadline = GetTickCount64() + ULONGLONG(timeoutMs > 0 ? timeoutMs : 0);
    if (!Take(lock->Handle, mode, deadline)) {
        Take(lock->Handle, lock->Mode, GetTickCount64() + ULONGLONG(timeoutMs > 0 ? timeoutMs : 0));
        return PLAT_ERR_SHARING;
    }
    lock->Mode = mode;
    return PLAT_ERR_NONE;
}

void PlatTableLockRelease(PLAT_TABLE_LOCK lock) {
    if (!lock) return;
    CloseHandle(lock->Handle);
    PlatFree(lock);
}
