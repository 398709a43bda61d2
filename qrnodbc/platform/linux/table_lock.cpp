// Table locks between opens of any process: readers share a table, a writer holds it alone.
//
// Built on shared open-file-description locks of one descriptor of the table's attribute file, at
// offsets past the sharing bytes: one byte held by each reader, one by the writer, one by each
// writer that waits, one by each reader that has waited a while. They go with the descriptor, and so with a process that dies. A new lock
// tests the bytes of the others and takes its own under an exclusive guard (flock, which works
// whatever the descriptor's access mode), as the file sharing does. A reader does not start
// while another open's writer waits (for a while at most), so steady readers cannot starve a
// writer, nor a stream of writers a reader. Waits poll with a growing sleep.
#include "platform/platform.h"
#include "file_internal.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

struct PlatTableLockRec {
    int Fd;
    int Mode;  // PLAT_LOCK_READ or PLAT_LOCK_WRITE
};

namespace {

const off_t LOCK_READER = INT64_MAX - 56;
const off_t LOCK_WRITER = INT64_MAX - 55;
const off_t LOCK_WAITING = INT64_MAX - 54;         // held by each writer that waits
const off_t LOCK_READER_WAITING = INT64_MAX - 53;  // held by each reader that waited DEFER_MS
const int64_t DEFER_MS = 100;

// One try: takes the byte of `mode` when no other open holds what conflicts with it, then drops
// `drop` (the byte of the mode held before, or -1). One that defers also lets those of the other
// mode that announced their wait go first.
bool TryTake(int fd, int mode, off_t drop, bool defer) {
    if (!PlatLockGuardOn(fd)) return false;
    bool free = mode == PLAT_LOCK_WRITE
                    ? !PlatLockHeldByOther(fd, LOCK_READER) && !PlatLockHeldByOther(fd, LOCK_WRITER) &&
                          !(defer && PlatLockHeldByOther(fd, LOCK_READER_WAITING))
                    : !PlatLockHeldByOther(fd, LOCK_WRITER) && !(defer && PlatLockHeldByOther(fd, LOCK_WAITING));
    bool taken = free && PlatLockByte(fd, mode == PLAT_LOCK_WRITE ? LOCK_WRITER : LOCK_READER, F_RDLCK);
    if (taken && drop >= 0) PlatLockByte(fd, drop, F_UNLCK);
    PlatLockGuardOff(fd);
    return taken;
}

int64_t NowMs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// One wait between two tries: false once the deadline has passed.
bool Pause(int64_t deadline, int32_t* sleepMs) {
    int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    int32_t ms = *sleepMs < left ? *sleepMs : int32_t(left);
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
    if (*sleepMs < 32) *sleepMs *= 2;
    return true;
}

// Takes the lock in `mode` for fd, dropping `drop` once it has it, waiting until the deadline.
// A writer announces its wait at once: readers arriving after it let it go first. Either kind
// defers to the other's announced waits for DEFER_MS at most, and a reader that has waited that
// long announces its own, so that a stream of writers cannot starve readers in turn.
// deferUntil ends the deference (DEFER_MS after the wait began, however many files it waited on).
bool Take(int fd, int mode, off_t drop, int64_t deadline, int64_t deferUntil) {
    int32_t sleepMs = 1;
    bool taken = TryTake(fd, mode, drop, true);
    if (taken || deadline <= NowMs()) return taken;
    bool writer = mode == PLAT_LOCK_WRITE;
    bool announced = writer && PlatLockByte(fd, LOCK_WAITING, F_RDLCK);
    for (;;) {
        bool defer = NowMs() < deferUntil;
        if (!writer && !defer && !announced) announced = PlatLockByte(fd, LOCK_READER_WAITING, F_RDLCK);
        if ((taken = TryTake(fd, mode, drop, defer)) || !Pause(deadline, &sleepMs)) break;
    }
    if (announced) PlatLockByte(fd, writer ? LOCK_WAITING : LOCK_READER_WAITING, F_UNLCK);
    return taken;
}

// True when fd is still the file at path: a pack renames a new file over it, whose locks are its own.
bool StillTheFile(int fd, const char* path) {
    struct stat held, named;
    return fstat(fd, &held) == 0 && stat(path, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

int PlatTableLockTake(const char* path, int mode, int32_t timeoutMs, PLAT_TABLE_LOCK* lock) {
    *lock = nullptr;
    char actual[PLAT_PATH_MAX];
    int error = PLAT_ERR_OTHER;
    if (!path || !PlatResolveName(path, actual, sizeof actual, &error)) return error;
    int64_t deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    int64_t deferUntil = NowMs() + DEFER_MS;
    PlatTableLockRec* record = static_cast<PlatTableLockRec*>(PlatAlloc(sizeof(PlatTableLockRec)));
    if (!record) return PLAT_ERR_OTHER;
    // A lock won on a file that was replaced while this waited is taken again on the new file.
    int fd = -1;
    for (int attempt = 0;; ++attempt) {
        do {
            fd = open(actual, O_RDONLY | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            PlatFree(record);
            return PlatErrorFromErrno(errno);
        }
        bool taken = Take(fd, mode, -1, deadline, deferUntil);
        if (taken && StillTheFile(fd, actual)) break;
        close(fd);
        // A file replaced while this waited is tried once more at least, also past the deadline.
        if (!taken || (attempt > 0 && NowMs() >= deadline) || attempt >= 100000) {
            PlatFree(record);
            return PLAT_ERR_SHARING;
        }
    }
    record->Fd = fd;
    record->Mode = mode;
    *lock = record;
    return PLAT_ERR_NONE;
}

int PlatTableLockChange(PLAT_TABLE_LOCK lock, int mode, int32_t timeoutMs) {
    if (!lock) return PLAT_ERR_OTHER;
    if (lock->Mode == mode) return PLAT_ERR_NONE;
    off_t held = lock->Mode == PLAT_LOCK_WRITE ? LOCK_WRITER : LOCK_READER;
    // The writer's own byte does not keep it from reading; a failed change keeps the old lock.
    int64_t now = NowMs();
    if (!Take(lock->Fd, mode, held, now + (timeoutMs > 0 ? timeoutMs : 0), now + DEFER_MS)) return PLAT_ERR_SHARING;
    lock->Mode = mode;
    return PLAT_ERR_NONE;
}

bool PlatTableLockAllowsReplace() { return true; }

void PlatTableLockRelease(PLAT_TABLE_LOCK lock) {
    if (!lock) return;
    close(lock->Fd);  // the descriptor's locks go with it
    PlatFree(lock);
}
