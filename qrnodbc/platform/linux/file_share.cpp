// Windows-style sharing between opens of one file, across handles and processes, built on
// open-file-description locks at reserved offsets far past any data.
//
// Every open holds shared locks that announce what it does and what it refuses
// to others: one byte for read access, one for write access, one for "denies
// reading", one for "denies writing", and one while it is mapped. A new open
// tests the bytes that conflict with it (a lock test of write type sees every
// shared lock of another open) and then takes its own. The test and the take run
// under an exclusive whole-descriptor guard (flock, which works whatever the
// descriptor's access mode) so two opens cannot both pass and then conflict.
#include "platform/platform.h"
#include "file_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool PlatLockByte(int fd, off_t offset, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    int rc;
    do {
        rc = fcntl(fd, F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool PlatLockHeldByOther(int fd, off_t offset) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return true;  // cannot tell: assume the worst
    return lock.l_type != F_UNLCK;
}

bool PlatLockGuardOn(int fd) {
    int rc;
    do {
        rc = flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void PlatLockGuardOff(int fd) {
    flock(fd, LOCK_UN);
}

namespace {

const off_t LOCK_BASE = INT64_MAX - 64;
const off_t LOCK_ACCESS_READ = LOCK_BASE + 0;
const off_t LOCK_ACCESS_WRITE = LOCK_BASE + 1;
const off_t LOCK_DENY_READ = LOCK_BASE + 2;
const off_t LOCK_DENY_WRITE = LOCK_BASE + 3;
const off_t LOCK_MAPPED = LOCK_BASE + 4;

bool Conflicts(int fd, int access, int share) {
    if ((access & PLAT_ACCESS_READ) && PlatLockHeldByOther(fd, LOCK_DENY_READ)) return true;
    if ((access & PLAT_ACCESS_WRITE) && PlatLockHeldByOther(fd, LOCK_DENY_WRITE)) return true;
    if (!(share & PLAT_SHARE_READ) && PlatLockHeldByOther(fd, LOCK_ACCESS_READ)) return true;
    if (!(share & PLAT_SHARE_WRITE) && PlatLockHeldByOther(fd, LOCK_ACCESS_WRITE)) return true;
    return false;
}

bool TakeAll(int fd, int access, int share) {
    if ((access & PLAT_ACCESS_READ) && !PlatLockByte(fd, LOCK_ACCESS_READ, F_RDLCK)) return false;
    if ((access & PLAT_ACCESS_WRITE) && !PlatLockByte(fd, LOCK_ACCESS_WRITE, F_RDLCK)) return false;
    if (!(share & PLAT_SHARE_READ) && !PlatLockByte(fd, LOCK_DENY_READ, F_RDLCK)) return false;
    if (!(share & PLAT_SHARE_WRITE) && !PlatLockByte(fd, LOCK_DENY_WRITE, F_RDLCK)) return false;
    return true;
}

}  // namespace

int PlatShareAcquire(int fd, int access, int share, bool truncate) {
    if (!PlatLockGuardOn(fd)) return PLAT_ERR_OTHER;
    int result = PLAT_ERR_NONE;
    if (Conflicts(fd, access, share)) {
        result = PLAT_ERR_SHARING;
    } else if (truncate && PlatLockHeldByOther(fd, LOCK_MAPPED)) {
        result = PLAT_ERR_SHARING;  // cutting a mapped file would fault its reader
    } else if (!TakeAll(fd, access, share)) {
        result = PLAT_ERR_OTHER;
    } else if (truncate && ftruncate(fd, 0) != 0) {
        result = PlatErrorFromErrno(errno);
    }
    PlatLockGuardOff(fd);
    return result;
}

void PlatShareMarkMapped(int fd) {
    PlatLockByte(fd, LOCK_MAPPED, F_RDLCK);
}

bool PlatShareOthersMapped(int fd) {
    return PlatLockHeldByOther(fd, LOCK_MAPPED);
}

namespace {

int UnlinkTarget(const char*, const char* target) { return unlink(target); }
int RenameOntoTarget(const char* from, const char* target) { return rename(from, target); }

// Applies `change` (an unlink or a rename onto `target`) under the guard unless another open holds
// `target`: every open holds an access lock, and none of ours shares deletion or replacement. A
// file that cannot be opened to check is changed directly: an unreadable one is up to the
// directory's permissions, and a missing one (when missingOk) has nothing to share.
int ChangeUnlessHeld(const char* target, bool missingOk, int (*change)(const char*, const char*), const char* from) {
    int fd = open(target, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno != EACCES && !(missingOk && errno == ENOENT)) return PlatErrorFromErrno(errno);
        return change(from, target) == 0 ? PLAT_ERR_NONE : PlatErrorFromErrno(errno);
    }
    int result = PLAT_ERR_NONE;
    if (!PlatLockGuardOn(fd)) {
        result = PLAT_ERR_OTHER;
    } else {
        if (PlatLockHeldByOther(fd, LOCK_ACCESS_READ) || PlatLockHeldByOther(fd, LOCK_ACCESS_WRITE)) {
            result = PLAT_ERR_SHARING;
        } else if (change(from, target) != 0) {
            result = PlatErrorFromErrno(errno);
        }
        PlatLockGuardOff(fd);
    }
    close(fd);
    return result;
}

}  // namespace

int PlatShareDelete(const char* path) {
    return ChangeUnlessHeld(path, false, UnlinkTarget, nullptr);
}

int PlatShareReplace(const char* from, const char* to) {
    return ChangeUnlessHeld(to, true, RenameOntoTarget, from);
}
