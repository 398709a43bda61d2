// Files opened with an access and a sharing mode: open, read, write, seek, set end, flush, size, copy, delete, replace.
#include "platform/platform.h"
#include "file_internal.h"
#include "platform/common/held.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Initial-exec: a fixed slot in every thread instead of a block allocated on first use, which the
// leak checker of sanitizer builds can scan after the library is unloaded, and crash.
__attribute__((tls_model("initial-exec"))) thread_local int lastFileError = PLAT_ERR_NONE;

// Stores the code and returns false, so a caller can record the reason and leave in one statement.
// Functions that return a pointer call it for the record alone.
bool Fail(int error) {
    lastFileError = error;
    return false;
}

// Reads errno, so it must run directly after the failing call, before a close or another call can
// overwrite the value.
bool FailErrno() {
    return Fail(PlatErrorFromErrno(errno));
}

}  // namespace

void PlatSetFileError(int error) {
    lastFileError = error;
}

void PlatNoteFileError(int error) {
    lastFileError = error;
}

// Hands out the address of the field, so the caller can set or clear the record's pointer itself.
PlatHeld** PlatHeldSlot(PLAT_FILE file) {
    return &file->Held;
}

namespace {

// Writes all count bytes: at the file position when offset is negative, else at offset.
bool WriteWhole(int fd, const void* buffer, uint32_t count, int64_t offset) {
    // The system may accept fewer bytes than asked, so the loop goes on from where it stopped.
    // With 10 bytes at offset 100 and 4 accepted, the next round puts the remaining 6 at offset
    // 104.
    uint32_t total = 0;
    while (total < count) {
        const char* from = static_cast<const char*>(buffer) + total;
        // write moves the file position along by itself, while pwrite leaves it untouched and
        // needs the advancing offset.
        ssize_t put = offset < 0 ? write(fd, from, count - total)
                                 : pwrite(fd, from, count - total, static_cast<off_t>(offset + total));
        if (put < 0) {
            if (errno == EINTR) continue;
            return FailErrno();
        }
        // Without this exit a write that accepts nothing would repeat for ever.
        if (put == 0) return Fail(PLAT_ERR_OTHER);
        total += static_cast<uint32_t>(put);
    }
    return true;
}

}  // namespace

// Unlike PlatFileWrite it does not write out held bytes first. The file must not be null, and a
// negative offset would write at the file position.
bool PlatRawWriteAt(PLAT_FILE file, int64_t offset, const void* buffer, uint32_t count) {
    if (!(file->Access & PLAT_ACCESS_WRITE)) return Fail(PLAT_ERR_ACCESS);
    return WriteWhole(file->Fd, buffer, count, offset);
}

int PlatLastFileError() {
    return lastFileError;
}

// Several errno values share one code. A path that runs through a non-directory counts as not
// found, and a directory opened for writing counts as an access failure.
int PlatErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return PLAT_ERR_NOT_FOUND;
    case EEXIST:
        return PLAT_ERR_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return PLAT_ERR_ACCESS;
    case ENAMETOOLONG:
        return PLAT_ERR_NAME_TOO_LONG;
    default:
        return PLAT_ERR_OTHER;
    }
}

// Resolves the name, opens or creates the file, then takes the sharing locks, and only then builds
// the record. Each failure after the open closes the descriptor before returning null with the
// reason recorded.
PLAT_FILE PlatFileOpen(const char* path, int access, int share, int disposition, int flags) {
    if (!path || access < PLAT_ACCESS_READ || access > PLAT_ACCESS_READWRITE || share < PLAT_SHARE_NONE ||
        share > PLAT_SHARE_READWRITE || disposition < PLAT_OPEN_EXISTING || disposition > PLAT_OPEN_ALWAYS) {
        Fail(PLAT_ERR_OTHER);
        return nullptr;
    }
    char actual[PLAT_PATH_MAX];
    int error;
    bool exists = false;
    int fd = -1;
    // A second try covers a file that another process creates between the look-up and the create.
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        // Looked up again on each attempt, because the second one must see a file that appeared
        // after the first.
        exists = PlatResolveName(path, actual, sizeof actual, &error);
        if (!exists && error == PLAT_ERR_NAME_TOO_LONG) {
            Fail(error);
            return nullptr;
        }
        if (!exists && disposition == PLAT_OPEN_EXISTING) {
            Fail(PLAT_ERR_NOT_FOUND);
            return nullptr;
        }
        if (exists && disposition == PLAT_CREATE_NEW) {
            Fail(PLAT_ERR_EXISTS);
            return nullptr;
        }
        // Reading is always asked of the system as well: the sharing locks need a readable descriptor.
        int openFlags = (access == PLAT_ACCESS_READ ? O_RDONLY : O_RDWR) | O_NOCTTY;
        if (!(flags & PLAT_FLAG_INHERIT)) openFlags |= O_CLOEXEC;
        // With O_EXCL the create fails with EEXIST when the file has appeared since the look-up,
        // instead of silently opening it.
        if (!exists) openFlags |= O_CREAT | O_EXCL;  // a new file under the name as built
        do {
            fd = open(actual, openFlags, 0666);
        } while (fd < 0 && errno == EINTR);
        // Only that lost race earns another attempt. PLAT_CREATE_NEW is left out, since for it an
        // existing file is the final answer.
        if (fd < 0 && !(errno == EEXIST && !exists && disposition != PLAT_CREATE_NEW)) break;
    }
    if (fd < 0) {
        FailErrno();
        return nullptr;
    }
    struct stat info;
    // A read-only open of a directory succeeds on Linux, so it is turned away here with the code
    // that EISDIR gets for a writing open.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(fd);
        Fail(PLAT_ERR_ACCESS);
        return nullptr;
    }

    // The open does not pass O_TRUNC, because the content must survive when sharing is refused.
    // The cut is left to PlatShareAcquire, and a file just created needs none.
    bool truncate = exists && disposition == PLAT_CREATE_ALWAYS;
    error = PlatShareAcquire(fd, access, share, truncate);
    if (error != PLAT_ERR_NONE) {
        close(fd);
        Fail(error);
        return nullptr;
    }
    if (flags & PLAT_FLAG_SEQUENTIAL) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    PlatFileRec* file = static_cast<PlatFileRec*>(PlatAlloc(sizeof(PlatFileRec)));
    if (!file) {
        close(fd);
        Fail(PLAT_ERR_OTHER);
        return nullptr;
    }
    file->Fd = fd;
    file->Access = access;
    file->Share = share;
    lastFileError = PLAT_ERR_NONE;
    return file;
}

// Held writes need the open descriptor, so they go out first. The descriptor and the record are
// released even when that fails, so the file must not be used again after a false result.
bool PlatFileClose(PLAT_FILE file) {
    if (!file) return Fail(PLAT_ERR_OTHER);
    bool written = PlatHeldWriteOut(file);
    PlatHeldRelease(file);
    int rc = close(file->Fd);
    PlatFree(file);
    if (rc != 0) return FailErrno();
    return written;
}

// Reads until count bytes have arrived or the file ends. With 100 bytes left and 65536 asked for,
// it returns true with 100 in done; at the end of the file it returns true with 0.
bool PlatFileRead(PLAT_FILE file, void* buffer, uint32_t count, uint32_t* done) {
    if (done) *done = 0;
    if (!file || (!buffer && count > 0)) return Fail(PLAT_ERR_OTHER);
    if (!(file->Access & PLAT_ACCESS_READ)) return Fail(PLAT_ERR_ACCESS);
    // Held writes must reach the file first, or the read would return the older content.
    if (!PlatHeldWriteOut(file)) return false;
    uint32_t total = 0;
    while (total < count) {
        ssize_t got = read(file->Fd, static_cast<char*>(buffer) + total, count - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (done) *done = total;
            return FailErrno();
        }
        if (got == 0) break;
        total += static_cast<uint32_t>(got);
    }
    if (done) *done = total;
    return true;
}

bool PlatFileWrite(PLAT_FILE file, const void* buffer, uint32_t count) {
    if (!file || (!buffer && count > 0)) return Fail(PLAT_ERR_OTHER);
    if (!(file->Access & PLAT_ACCESS_WRITE)) return Fail(PLAT_ERR_ACCESS);
    // Earlier held bytes go out before these, which keeps the writes in the order they were made.
    if (!PlatHeldWriteOut(file)) return false;
    return WriteWhole(file->Fd, buffer, count, -1);
}

bool PlatFileSeek(PLAT_FILE file, int64_t offset, int whence, int64_t* newPos) {
    if (!file) return Fail(PLAT_ERR_OTHER);
    int how = whence == PLAT_SEEK_SET ? SEEK_SET : whence == PLAT_SEEK_CUR ? SEEK_CUR : SEEK_END;
    // An unknown whence has been mapped to SEEK_END above, but this check returns before lseek can
    // use it.
    if (whence < PLAT_SEEK_SET || whence > PLAT_SEEK_END) return Fail(PLAT_ERR_OTHER);
    off_t pos = lseek(file->Fd, static_cast<off_t>(offset), how);
    if (pos < 0) return FailErrno();
    if (newPos) *newPos = pos;
    return true;
}

// The current position becomes the length: at position 100 a file of 300 bytes is cut to 100, and
// one of 40 grows to 100 with zeros.
bool PlatFileSetEnd(PLAT_FILE file) {
    if (!file) return Fail(PLAT_ERR_OTHER);
    if (!(file->Access & PLAT_ACCESS_WRITE)) return Fail(PLAT_ERR_ACCESS);
    // Done before fstat, so that the size compared below includes the held bytes.
    if (!PlatHeldWriteOut(file)) return false;
    off_t pos = lseek(file->Fd, 0, SEEK_CUR);
    struct stat info;
    if (pos < 0 || fstat(file->Fd, &info) != 0) return FailErrno();
    // Cutting a file that another open has mapped would fault that reader.
    if (pos < info.st_size && PlatShareOthersMapped(file->Fd)) return Fail(PLAT_ERR_SHARING);
    if (ftruncate(file->Fd, pos) != 0) return FailErrno();
    return true;
}

// Held writes go out first, since fdatasync covers only what the system has been given. EINVAL,
// meaning the descriptor cannot be synced, counts as success.
bool PlatFileFlush(PLAT_FILE file) {
    if (!file) return Fail(PLAT_ERR_OTHER);
    if (!PlatHeldWriteOut(file)) return false;
    // The data and what reading it back needs (the size): the same durability without the times.
    if (fdatasync(file->Fd) != 0 && errno != EINVAL) return FailErrno();
    return true;
}

// Starts writing dirty pages without waiting for them and reports nothing, so it does not replace
// PlatFileFlush. The length 0 means up to the end of the file.
void PlatFileStartFlush(PLAT_FILE file) {
    if (file && PlatHeldWriteOut(file)) sync_file_range(file->Fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool PlatFileSize(PLAT_FILE file, int64_t* size) {
    if (!file || !size) return Fail(PLAT_ERR_OTHER);
    if (!PlatHeldWriteOut(file)) return false;
    struct stat info;
    if (fstat(file->Fd, &info) != 0) return FailErrno();
    *size = info.st_size;
    return true;
}

bool PlatFileCopy(const char* from, const char* to, bool failIfExists) {
    PLAT_FILE source = PlatFileOpen(from, PLAT_ACCESS_READ, PLAT_SHARE_READ, PLAT_OPEN_EXISTING, PLAT_FLAG_SEQUENTIAL);
    if (!source) return false;
    // The destination goes through the sharing rules like any open, so a file
    // another open uses (or has mapped) is refused instead of being cut.
    PLAT_FILE dest = PlatFileOpen(to, PLAT_ACCESS_WRITE, PLAT_SHARE_NONE,
                                  failIfExists ? PLAT_CREATE_NEW : PLAT_CREATE_ALWAYS, PLAT_FLAG_NONE);
    if (!dest) {
        // Saved because closing the source may overwrite the thread's last error.
        int error = lastFileError;
        PlatFileClose(source);
        return Fail(error);
    }
    static const uint32_t CHUNK = 65536;
    char* buffer = static_cast<char*>(PlatAlloc(CHUNK));
    bool ok = buffer != nullptr;
    int error = ok ? PLAT_ERR_NONE : PLAT_ERR_OTHER;
    // Ends on a read of 0 bytes: 150000 bytes pass as 65536, 65536 and 18928, then 0.
    while (ok) {
        uint32_t got = 0;
        if (!PlatFileRead(source, buffer, CHUNK, &got)) {
            ok = false;
        } else if (got == 0) {
            break;
        } else if (!PlatFileWrite(dest, buffer, got)) {
            ok = false;
        }
        if (!ok) error = lastFileError;
    }
    PlatFree(buffer);
    PlatFileClose(source);
    // The close stands first in the condition so that it runs even after a failed copy. Its own
    // failure matters only when nothing failed earlier, so the first error is the one reported.
    if (!PlatFileClose(dest) && ok) {
        ok = false;
        error = lastFileError;
    }
    if (!ok) return Fail(error);
    lastFileError = PLAT_ERR_NONE;
    return true;
}

bool PlatFileDelete(const char* path) {
    if (!path) return Fail(PLAT_ERR_OTHER);
    char actual[PLAT_PATH_MAX];
    int error;
    if (!PlatResolveName(path, actual, sizeof actual, &error)) return Fail(error);
    error = PlatShareDelete(actual);
    if (error != PLAT_ERR_NONE) return Fail(error);
    lastFileError = PLAT_ERR_NONE;
    return true;
}

// Any failure to resolve the name, including one that is too long, reads as false, and the error
// code is dropped.
bool PlatFileExists(const char* path) {
    if (!path) return false;
    char actual[PLAT_PATH_MAX];
    int error;
    return PlatResolveName(path, actual, sizeof actual, &error);
}

bool PlatFileReplace(const char* from, const char* to) {
    if (!from || !to) return Fail(PLAT_ERR_OTHER);
    char source[PLAT_PATH_MAX];
    char target[PLAT_PATH_MAX];
    int error;
    if (!PlatResolveName(from, source, sizeof source, &error)) return Fail(error);
    // A missing target is created under the name as given.
    if (!PlatResolveName(to, target, sizeof target, &error) && error != PLAT_ERR_NOT_FOUND) return Fail(error);
    error = PlatShareReplace(source, target);
    if (error != PLAT_ERR_NONE) return Fail(error);
    lastFileError = PLAT_ERR_NONE;
    return true;
}

// Syncs the directory itself, which makes created, renamed or deleted entries durable; flushing a
// file does not ensure that. An empty name means the current directory.
bool PlatDirFlush(const char* directory) {
    if (!directory) return Fail(PLAT_ERR_OTHER);
    int fd;
    do {
        fd = open(directory[0] ? directory : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return FailErrno();
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    // Kept before close, which may change errno.
    int error = errno;
    close(fd);
    if (!ok) return Fail(PlatErrorFromErrno(error));
    return true;
}
